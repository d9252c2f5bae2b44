// libFuzzer target: the converter's tokenizer over the whole input, with
// the promises of each token checked (types, text, strings, numbers, end of
// input).  The tokenizer never ends the program, so this runs in process.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "isolate.h"
#include "reader.h"
#include "tokenizer.h"
#include "tokenizer_check.h"

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void check_converter_token(const vesk_token *xt) {
  const char *s = xt->string;
  size_t n = xt->length;
  switch (xt->type) {
    case TT_BACKSLASH: case TT_LEFT_BRACE: case TT_RIGHT_BRACE: case TT_LEFT_BRACKET:
    case TT_RIGHT_BRACKET: case TT_COLON: case TT_EQUAL: case TT_GREATER_THAN: case TT_LESS_THAN:
      VESK_FUZZ_CHECK(n == 1 && memchr("\\{}[]:=><", s[0], 9));
      break;
    case TT_STRING:
      VESK_FUZZ_CHECK(xt->quote != 0);
      break;
    case TT_INTEGER:
      VESK_FUZZ_CHECK(!xt->quote);
      for (size_t i = 0; i < n; i++) VESK_FUZZ_CHECK(is_digit(s[i]) || (i == 0 && (s[0] == '+' || s[0] == '-')));
      break;
    case TT_FLOAT:
      VESK_FUZZ_CHECK(!xt->quote && n >= 2);
      for (size_t i = 0; i < n; i++)
        VESK_FUZZ_CHECK(is_digit(s[i]) || s[i] == '.' || s[i] == 'e' || s[i] == '+' || s[i] == '-');
      break;
    case TT_SPECIFIER:
      VESK_FUZZ_CHECK(!xt->quote && (is_letter(s[0]) || s[0] == '_'));
      for (size_t i = 1; i < n; i++) VESK_FUZZ_CHECK(is_letter(s[i]) || is_digit(s[i]) || s[i] == '_');
      break;
    case TT_UNKNOWN:
      VESK_FUZZ_CHECK(!xt->quote);
      break;
    default:
      VESK_FUZZ_CHECK(!"a token type of the converter");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *fp = vesk_fuzz_open_input(data, size);
  vesk_reader *in = vesk_new_reader(fp, "fuzz input");
  vesk_token *xt = vesk_create_token();
  size_t stored = 0, limit = size;  // every character of a text comes from the input
  int n;
  do {
    n = vesk_get_token(in, xt);
    vesk_fuzz_check_token(xt, n, &stored, limit);
    if (n != -1) check_converter_token(xt);
  } while (n != -1);
  n = vesk_get_token(in, xt);  // the end of input stays the end
  VESK_FUZZ_CHECK(n == -1);
  vesk_fuzz_check_token(xt, n, &stored, limit);
  vesk_destroy_token(xt);
  vesk_free_reader(in);
  fclose(fp);
  return 0;
}
