#include "tokenizer.h"

namespace {

const vesk_lexicon lexicon = vesk_make_lexicon("\\{}[]:=<>", ";{}[]:=,/\"<>'", false);

int vesk_char_is_digit(char c) { return c >= '0' && c <= '9'; }
int vesk_char_is_sign(char c) { return c == '+' || c == '-'; }
bool vesk_char_is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

vesk_token_type vesk_single_char_type(char c) {
  switch (c) {
    case '\\': return TT_BACKSLASH;
    case '{': return TT_LEFT_BRACE;
    case '}': return TT_RIGHT_BRACE;
    case '[': return TT_LEFT_BRACKET;
    case ']': return TT_RIGHT_BRACKET;
    case ':': return TT_COLON;
    case '=': return TT_EQUAL;
    case '>': return TT_GREATER_THAN;
    case '<': return TT_LESS_THAN;
    default: return TT_UNKNOWN;
  }
}

// 0, a sign and 0, or an optional sign, a digit from 1 to 9 and more digits.
int vesk_analyze_token_type_integer(vesk_token *xt) {
  const char *s = xt->string;
  size_t n = xt->length, p = 0;
  if (p < n && vesk_char_is_sign(s[p])) p++;
  if (p == n) return 0;
  if (s[p] == '0') return p + 1 == n;
  for (; p < n; p++)
    if (!vesk_char_is_digit(s[p])) return 0;
  return 1;
}

// [sign] mantissa [e sign digits*]; the exponent is required when the
// mantissa has no point.  Changes an exponent letter E to e.
bool vesk_analyze_token_type_float(vesk_token *xt) {
  char *s = xt->string;
  size_t n = xt->length, p = 0;
  if (n < 2) return false;
  if (vesk_char_is_sign(s[p])) p++;
  bool point = false;
  if (p < n && s[p] == '0') {
    if (++p == n || s[p] != '.') return false;
    point = true;
    p++;
  } else if (p < n && s[p] >= '1' && s[p] <= '9') {
    while (p < n && vesk_char_is_digit(s[p])) p++;
    if (p < n && s[p] == '.') point = true, p++;
  } else if (p < n && s[p] == '.') {
    point = true;
    p++;
  } else {
    return false;
  }
  if (point)
    while (p < n && vesk_char_is_digit(s[p])) p++;
  size_t exponent = n;
  if (p < n && (s[p] == 'e' || s[p] == 'E')) {
    exponent = p++;
    if (p == n || !vesk_char_is_sign(s[p])) return false;
    p++;
    while (p < n && vesk_char_is_digit(s[p])) p++;
  } else if (!point) {
    return false;
  }
  if (p != n) return false;
  if (exponent < n) s[exponent] = 'e';
  return true;
}

bool vesk_analyze_token_type_identifier(const vesk_token *xt) {
  const char *s = xt->string;
  if (!vesk_char_is_letter(s[0]) && s[0] != '_') return false;
  for (size_t p = 1; p < xt->length; p++)
    if (!vesk_char_is_letter(s[p]) && !vesk_char_is_digit(s[p]) && s[p] != '_') return false;
  return true;
}

}  // namespace

int vesk_get_token(vesk_reader *fp, vesk_token *xt) {
  int n = vesk_scan_token(fp, xt, &lexicon);
  if (n < 0) {
    xt->type = TT_UNKNOWN;
    return -1;
  }
  char c = xt->string[0];
  if (n == 1 && (lexicon.cls[static_cast<unsigned char>(c)] & VESK_CC_SINGLE))
    xt->type = vesk_single_char_type(c);
  else if (xt->quote)
    xt->type = TT_STRING;
  else if (vesk_char_is_letter(c) || c == '_')  // no number begins so
    xt->type = vesk_analyze_token_type_identifier(xt) ? TT_SPECIFIER : TT_UNKNOWN;
  else if (vesk_analyze_token_type_integer(xt))
    xt->type = TT_INTEGER;
  else if (vesk_analyze_token_type_float(xt))
    xt->type = TT_FLOAT;
  else
    xt->type = TT_UNKNOWN;
  return n;
}
