// libFuzzer target: the preprocessor's tokenizer over the whole input, with
// the promises of each token checked (keywords, types, text, strings, end
// of input).  The tokenizer never ends the program, so this runs in process.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "isolate.h"
#include "reader.h"
#include "tokenizer.h"
#include "tokenizer_check.h"

namespace {

// ORDER TOKEN TYPES: from TT_BEGIN on.
constexpr std::string_view keywords[] = {"begin", "end",        "header", "def",     "data",
                                         "unit",  "global_def", "record", "include", "define"};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void check_preprocessor_token(const vesk_token *xt) {
  std::string_view text(xt->string, xt->length);
  int keyword = -1;
  for (int i = 0; i < 10; i++)
    if (!xt->quote && text == keywords[i]) keyword = TT_BEGIN + i;
  switch (xt->type) {
    case TT_BACKSLASH: case TT_LEFT_BRACE: case TT_RIGHT_BRACE: case TT_LEFT_BRACKET:
    case TT_RIGHT_BRACKET: case TT_COLON: case TT_GREATER_THAN: case TT_LESS_THAN:
      VESK_FUZZ_CHECK(text.size() == 1 && memchr("\\{}[]:><", text[0], 8));
      break;
    case TT_STRING:
      VESK_FUZZ_CHECK(xt->quote != 0);
      break;
    case TT_SPECIFIER:
      VESK_FUZZ_CHECK(!xt->quote && keyword == -1 && (is_letter(text[0]) || text[0] == '_'));
      for (char c : text.substr(1)) VESK_FUZZ_CHECK(is_letter(c) || is_digit(c) || c == '_');
      break;
    case TT_UNKNOWN:  // begins like a name, holds something else
      VESK_FUZZ_CHECK(!xt->quote && (is_letter(text[0]) || text[0] == '_'));
      break;
    case TT_OTHER:
      VESK_FUZZ_CHECK(!xt->quote && !is_letter(text[0]) && text[0] != '_');
      VESK_FUZZ_CHECK(text.size() > 1 || !memchr("\\{}[]:><", text[0], 8));
      break;
    default:
      VESK_FUZZ_CHECK(xt->type >= TT_BEGIN && xt->type <= TT_DEFINE);
  }
  VESK_FUZZ_CHECK((keyword == -1) == (xt->type < TT_BEGIN || xt->type > TT_DEFINE));
  if (keyword != -1) VESK_FUZZ_CHECK(xt->type == keyword);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *fp = vesk_fuzz_open_input(data, size);
  vesk_reader *in = vesk_new_reader(fp, "fuzz input");
  vesk_token *xt = vesk_create_token();
  // Every character of a text comes from the input, but for the backslash
  // that a double quote or a backslash inside a single-quoted string gets.
  size_t stored = 0, limit = size + std::count(data, data + size, '"') + std::count(data, data + size, '\\');
  int n;
  do {
    n = vesk_get_token(in, xt);
    vesk_fuzz_check_token(xt, n, &stored, limit);
    if (n != -1) check_preprocessor_token(xt);
  } while (n != -1);
  n = vesk_get_token(in, xt);  // the end of input stays the end
  VESK_FUZZ_CHECK(n == -1);
  vesk_fuzz_check_token(xt, n, &stored, limit);
  vesk_destroy_token(xt);
  vesk_free_reader(in);
  fclose(fp);
  return 0;
}
