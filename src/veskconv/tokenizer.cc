#include "tokenizer.h"

namespace {

const vesk_lexicon lexicon = vesk_make_lexicon("\\{}[]:=<>", ";{}[]:=,/\"<>'", false);

int vesk_char_is_digit(char c) { return c >= '0' && c <= '9'; }
int vesk_char_is_sign(char c) { return c == '+' || c == '-'; }

// Past the digits from xt->string[p] on.  The terminator stops the run, and
// the token's buffer holds the 16 bytes that each step reads.
size_t skip_digits(const vesk_token *xt, size_t p) {
  for (; p + 16 <= xt->capacity; p += 16) {
    size_t run = vesk_digit_run(xt->string + p);
    if (run < 16) return p + run;
  }
  while (vesk_char_is_digit(xt->string[p])) p++;
  return p;
}

constexpr vesk_token_type vesk_single_char_type(char c) {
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

// A word that does not begin with a letter or "_", in one pass:
// an integer is 0, a sign and 0, or an optional sign, a digit from 1 to 9
// and more digits; a float is an optional sign, a mantissa (0 and a point;
// digits not beginning with 0, with or without a point; a point alone),
// digits after the point, and an exponent (e or E, a sign that must be
// there, digits) that is required when there is no point, in at least two
// characters.  An exponent letter E becomes e.
vesk_token_type vesk_analyze_token_type_number(vesk_token *xt) {
  char *s = xt->string;
  size_t n = xt->length, p = 0;
  if (vesk_char_is_sign(s[p])) p++;
  if (p == n) return TT_UNKNOWN;
  bool point = false;
  if (s[p] == '0') {
    if (p + 1 == n) return TT_INTEGER;
    if (s[p + 1] != '.') return TT_UNKNOWN;
    point = true;
    p += 2;
  } else if (s[p] >= '1' && s[p] <= '9') {
    p = skip_digits(xt, p);
    if (p == n) return TT_INTEGER;
    if (s[p] == '.') point = true, p++;
  } else if (s[p] == '.') {
    point = true;
    p++;
  } else {
    return TT_UNKNOWN;
  }
  if (point) p = skip_digits(xt, p);
  size_t exponent = n;
  if (p < n && (s[p] == 'e' || s[p] == 'E')) {
    exponent = p++;
    if (p == n || !vesk_char_is_sign(s[p])) return TT_UNKNOWN;
    p = skip_digits(xt, p + 1);
  } else if (!point) {
    return TT_UNKNOWN;
  }
  if (p != n || n < 2) return TT_UNKNOWN;
  if (exponent < n) s[exponent] = 'e';
  return TT_FLOAT;
}

// The type that a token's first character decides: that of a single
// character (always a token of its own) or TT_STRING after the quote that
// every string's text begins with; 0 for a letter or "_" (an identifier,
// or unknown), -1 for the rest (a number, or unknown).
struct first_char_table {
  signed char type[256];
  constexpr first_char_table() : type{} {
    for (int c = 0; c < 256; c++) {
      bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
      type[c] = static_cast<signed char>(letter ? 0 : -1);
    }
    for (const char *s = "\\{}[]:=<>"; *s; s++)
      type[static_cast<unsigned char>(*s)] = static_cast<signed char>(vesk_single_char_type(*s));
    type[static_cast<unsigned char>('"')] = TT_STRING;
  }
};
constexpr first_char_table first_char_types;

void classify(vesk_token *xt) {
  int first = first_char_types.type[static_cast<unsigned char>(xt->string[0])];
  if (first > 0)  // a single character, or a string
    xt->type = first;
  else if (first == 0)
    xt->type = vesk_text_is_identifier(xt->string, xt->length) ? TT_SPECIFIER : TT_UNKNOWN;
  else
    xt->type = vesk_analyze_token_type_number(xt);
}

// The tokens that the plain scan leaves: apart, so that the common path
// keeps few registers to save.
__attribute__((noinline)) int get_token_whole(vesk_reader *fp, vesk_token *xt) {
  int n = vesk_scan_token_slow(fp, xt, &lexicon, 0);
  if (n < 0) {
    xt->type = TT_UNKNOWN;
    return -1;
  }
  classify(xt);
  return n;
}

}  // namespace

int vesk_get_token(vesk_reader *fp, vesk_token *xt) {
  vesk_span t = vesk_scan_plain(fp, &lexicon);
  if (!t.length || t.length >= xt->capacity) return get_token_whole(fp, xt);
  int n = vesk_take_plain(fp, xt, t);
  classify(xt);
  return n;
}
