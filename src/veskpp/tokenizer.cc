#include "tokenizer.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <libiberty/libiberty.h>

namespace {

const vesk_lexicon lexicon = vesk_make_lexicon("\\{}[]:<>", ";{}[]:,/\"<>'", true);

// ORDER KEYWORDS: the same order as their token types, from TT_BEGIN on.
constexpr std::string_view keywords[] = {"begin", "end",        "header", "def",     "data",
                                         "unit",  "global_def", "record", "include", "define"};

bool vesk_char_is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool vesk_char_is_digit(char c) { return c >= '0' && c <= '9'; }

vesk_token_type vesk_single_char_type(char c) {
  switch (c) {
    case '\\': return TT_BACKSLASH;
    case '{': return TT_LEFT_BRACE;
    case '}': return TT_RIGHT_BRACE;
    case '[': return TT_LEFT_BRACKET;
    case ']': return TT_RIGHT_BRACKET;
    case ':': return TT_COLON;
    case '>': return TT_GREATER_THAN;
    case '<': return TT_LESS_THAN;
    default: return TT_UNKNOWN;
  }
}

// A single-quoted string now stands between double quotes: a double quote
// inside it gets a backslash, so that it stays one string downstream.
void escape_inner_double_quotes(vesk_token *xt) {
  size_t quotes = 0;
  for (size_t i = 1; i + 1 < xt->length; i++) {
    if (xt->string[i] == '\\')
      i++;
    else if (xt->string[i] == '"')
      quotes++;
  }
  if (!quotes) return;
  size_t n = xt->length;
  char *text = static_cast<char *>(xcalloc(n + 1, 1));
  memcpy(text, xt->string, n);
  vesk_reserve_token(xt, quotes);
  size_t to = 0;
  xt->string[to++] = text[0];
  for (size_t i = 1; i + 1 < n; i++) {
    if (text[i] == '\\') {
      xt->string[to++] = text[i++];
    } else if (text[i] == '"') {
      xt->string[to++] = '\\';
    }
    xt->string[to++] = text[i];
  }
  xt->string[to++] = text[n - 1];
  xt->string[to] = '\0';
  xt->length = to;
  free(text);
}

vesk_token_type classify_word(const vesk_token *xt) {
  std::string_view s(xt->string, xt->length);
  switch (s[0]) {
    case 'b': case 'd': case 'e': case 'g': case 'h': case 'i': case 'r': case 'u':
      for (size_t i = 0; i < sizeof keywords / sizeof keywords[0]; i++)
        if (s == keywords[i]) return static_cast<vesk_token_type>(TT_BEGIN + i);
  }
  if (!vesk_char_is_letter(s[0]) && s[0] != '_') return TT_OTHER;
  for (size_t p = 1; p < s.size(); p++)
    if (!vesk_char_is_letter(s[p]) && !vesk_char_is_digit(s[p]) && s[p] != '_') return TT_UNKNOWN;
  return TT_SPECIFIER;
}

}  // namespace

int vesk_get_token(vesk_reader *fp, vesk_token *xt) {
  int n = vesk_scan_token(fp, xt, &lexicon);
  if (n < 0) {
    xt->type = TT_UNKNOWN;
    return -1;
  }
  char c = xt->string[0];
  if (n == 1 && (lexicon.cls[static_cast<unsigned char>(c)] & VESK_CC_SINGLE)) {
    xt->type = vesk_single_char_type(c);
  } else if (xt->quote) {
    xt->type = TT_STRING;
    if (xt->quote == '\'') {
      escape_inner_double_quotes(xt);
      n = xt->length > INT_MAX ? INT_MAX : static_cast<int>(xt->length);
    }
  } else {
    xt->type = classify_word(xt);
  }
  return n;
}
