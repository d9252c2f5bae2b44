// The preprocessor's tokenizer: its lexicon, keywords and classification.
#include "tokenizer.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <libiberty/libiberty.h>

constinit const vesk_lexicon vesk_preprocessor_lexicon = vesk_make_lexicon("\\{}[]:<>", ";{}[]:,/\"<>'", true, true);

namespace {

const vesk_lexicon &lexicon = vesk_preprocessor_lexicon;

// ORDER KEYWORDS: the same order as their token types, from TT_BEGIN on.
constexpr std::string_view keywords[] = {"begin", "end",        "header", "def",     "data",
                                         "unit",  "global_def", "record", "include", "define"};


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

// A single-quoted string now stands between double quotes, where the
// converter reads backslash escapes: it is rewritten so that the converter
// reads the characters that it reads between single quotes, where a
// backslash is an ordinary character.  Each backslash is doubled and each
// double quote escaped; only the escaped single quote, which a converter
// alone cannot read, keeps its meaning here: the quote itself.
void escape_single_quoted(vesk_token *xt) {
  size_t n = xt->length, added = 0;
  for (size_t i = 1; i + 1 < n; i++) {
    if (xt->string[i] == '\\' && xt->string[i + 1] == '\'' && i + 2 < n)
      i++;  // one character less, never more
    else if (xt->string[i] == '\\' || xt->string[i] == '"')
      added++;
  }
  if (!added && !memchr(xt->string + 1, '\\', n - 1)) return;
  char *text = static_cast<char *>(xcalloc(n + 1, 1));
  memcpy(text, xt->string, n);
  vesk_reserve_token(xt, added);
  size_t to = 0;
  xt->string[to++] = '"';
  for (size_t i = 1; i + 1 < n; i++) {
    char c = text[i];
    if (c == '\\' && text[i + 1] == '\'' && i + 2 < n) {
      xt->string[to++] = text[++i];
      continue;
    }
    if (c == '\\' || c == '"') xt->string[to++] = '\\';
    xt->string[to++] = c;
  }
  xt->string[to++] = '"';
  xt->string[to] = '\0';
  xt->length = to;
  free(text);
}

// The keyword the word spells, or 0.
int keyword_type(std::string_view s) {
  for (size_t i = 0; i < sizeof keywords / sizeof keywords[0]; i++)
    if (s == keywords[i]) return TT_BEGIN + static_cast<int>(i);
  return 0;
}

}  // namespace

vesk_token_type vesk_classify_word(std::string_view s) {
  // Only words of a keyword's length and first letter are compared.
  bool maybe_keyword = false;
  switch (s.size()) {
    case 3: maybe_keyword = s[0] == 'e' || s[0] == 'd'; break;
    case 4: maybe_keyword = s[0] == 'd' || s[0] == 'u'; break;
    case 5: maybe_keyword = s[0] == 'b'; break;
    case 6: maybe_keyword = s[0] == 'h' || s[0] == 'r' || s[0] == 'd'; break;
    case 7: maybe_keyword = s[0] == 'i'; break;
    case 10: maybe_keyword = s[0] == 'g'; break;
  }
  if (maybe_keyword)
    if (int type = keyword_type(s)) return static_cast<vesk_token_type>(type);
  if (!vesk_identifier_chars.letter[static_cast<unsigned char>(s[0])]) return TT_OTHER;
  return vesk_text_is_identifier(s.data(), s.size()) ? TT_SPECIFIER : TT_UNKNOWN;
}

int vesk_get_token(vesk_reader *in, vesk_token *xt) {
  int n = vesk_scan_token(in, xt, &lexicon);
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
      escape_single_quoted(xt);
      n = xt->length > INT_MAX ? INT_MAX : static_cast<int>(xt->length);
    }
  } else {
    xt->type = vesk_classify_word(std::string_view(xt->string, xt->length));
  }
  return n;
}
