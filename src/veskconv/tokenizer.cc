// The converter's tokenizer: its lexicon, the shapes of numbers and the
// types of its tokens.
#include "tokenizer.h"

#include "config.h"
#include "diag.h"
#include "lua_writer.h"
#include "simd_scan.h"

namespace {

int vesk_char_is_digit(char c) { return c >= '0' && c <= '9'; }
int vesk_char_is_sign(char c) { return c == '+' || c == '-'; }

// Past the digits from s[p] on.  The character after the word stops the
// run, and `readable' bytes from s on may be read, 16 at a time.
size_t skip_digits(const char *s, size_t readable, size_t p) {
  for (; vesk_fast_paths && p + VESK_BLOCK16 <= readable; p += VESK_BLOCK16) {
    size_t run = vesk_digit_run(s + p);
    if (run < 16) return p + run;
  }
  while (vesk_char_is_digit(s[p])) p++;
  return p;
}

}  // namespace

// In one pass: an integer is 0, a sign and 0, or an optional sign, a digit
// from 1 to 9 and more digits; a float is an optional sign, a mantissa (0
// and a point; digits not beginning with 0, with or without a point; a
// point alone), digits after the point, and an exponent (e or E, a sign
// that must be there, digits) that is required when there is no point, in
// at least two characters.
vesk_token_type vesk_number_type(const char *s, size_t n, size_t readable, size_t *exponent) {
  size_t p = 0;
  *exponent = n;
  if (vesk_char_is_sign(s[p])) p++;
  if (p == n) return TT_UNKNOWN;
  bool point = false;
  if (s[p] == '0') {
    if (p + 1 == n) return TT_INTEGER;
    if (s[p + 1] != '.') return TT_UNKNOWN;
    point = true;
    p += 2;
  } else if (s[p] >= '1' && s[p] <= '9') {
    p = skip_digits(s, readable, p);
    if (p == n) return TT_INTEGER;
    if (s[p] == '.') point = true, p++;
  } else if (s[p] == '.') {
    point = true;
    p++;
  } else {
    return TT_UNKNOWN;
  }
  if (point) p = skip_digits(s, readable, p);
  size_t e = n;
  if (p < n && (s[p] == 'e' || s[p] == 'E')) {
    e = p++;
    if (p == n || !vesk_char_is_sign(s[p])) return TT_UNKNOWN;
    p = skip_digits(s, readable, p + 1);
  } else if (!point) {
    return TT_UNKNOWN;
  }
  if (p != n || n < 2) return TT_UNKNOWN;
  *exponent = e;
  return TT_FLOAT;
}

namespace {

// A word that does not begin with a letter or "_"; an exponent letter E
// becomes e.
vesk_token_type vesk_analyze_token_type_number(vesk_token *xt) {
  size_t exponent;
  vesk_token_type type = vesk_number_type(xt->string, xt->length, xt->capacity, &exponent);
  if (exponent < xt->length) xt->string[exponent] = 'e';
  return type;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The characters from the backslash at s[i] that a message shows of an
// escape that Lua rejects: the digits of a decimal one, the digits and
// braces of \u{}, the two characters after \x, else the one after the
// backslash.
size_t rejected_span(const char *s, size_t i, size_t end) {
  size_t p = i + 2;
  char c = s[i + 1];
  if (c >= '0' && c <= '9')
    while (p < end && p < i + 4 && s[p] >= '0' && s[p] <= '9') p++;
  else if (c == 'x')
    p = i + 4 < end ? i + 4 : end;  // the two characters that are no pair of hex digits
  else if (c == 'u' && p < end && s[p] == '{') {
    for (p++; p < end && p < i + 16 && is_hex(s[p]); p++) {
    }
    if (p < end && s[p] == '}') p++;
  }
  return p - i;
}

// A warning at each escape of a double-quoted string that Lua does not
// read, and that the string therefore keeps as a backslash and the
// characters after it.  Only the whole scan meets a backslash in a string.
void check_escapes(vesk_reader *in, const vesk_token *xt) {
  const char *s = xt->string;
  size_t end = xt->length - 1;
  const char *first = static_cast<const char *>(memchr(s + 1, '\\', end - 1));
  if (!first) return;
  // The token's place is found at the first warning only: most strings
  // with a backslash hold escapes that Lua reads, and the place costs a
  // count of the lines before it.
  vesk_position start{};
  bool placed = false;
  size_t lines = 0, line_start = 0;  // the column of s[i] is 1 + i - line_start after a line feed
  for (size_t i = 1; i < end; i++) {
    if (vesk_fast_paths) {  // straight to the next line feed or backslash
      i += vesk_scans->find_either(reinterpret_cast<const unsigned char *>(s) + i, end - i, '\n', '\\');
      if (i == end) break;
    }
    if (s[i] == '\n') {
      lines++;
      line_start = i + 1;
      continue;
    }
    if (s[i] != '\\') continue;
    size_t length = vesk_lua_escape_length(s, i, end);
    if (length) {
      for (size_t k = i + 1; k < i + length; k++)
        if (s[k] == '\n') lines++, line_start = k + 1;
      i += length - 1;
      continue;
    }
    if (!placed) start = vesk_token_position(in, xt), placed = true;
    size_t column = (lines ? 1 : start.column) + i - line_start;
    char shown[VESK_MESSAGE_TEXT + 4];
    vesk_warning({start.file, start.line + lines, column},
                 "`%s' is no escape that Lua reads; the string keeps the backslash",
                 vesk_message_text(s + i, rejected_span(s, i, end), shown));
    i++;  // the character after it stands as it is
  }
}

}  // namespace

constinit const vesk_lexicon vesk_converter_lexicon = vesk_make_lexicon("\\{}[]:=<>", ";{}[]:=,/\"<>'", false, false);

int vesk_word_type(vesk_token *xt) {
  if (vesk_identifier_chars.letter[static_cast<unsigned char>(xt->string[0])])  // no number begins so
    return vesk_text_is_identifier(xt->string, xt->length) ? TT_SPECIFIER : TT_UNKNOWN;
  return vesk_analyze_token_type_number(xt);
}

int vesk_get_other_token(vesk_reader *in, vesk_token *xt) {
  int n = vesk_scan_token_slow(in, xt, &vesk_converter_lexicon, 0);
  if (n < 0) {
    xt->type = TT_UNKNOWN;
    return -1;
  }
  int first = vesk_first_char_types.type[static_cast<unsigned char>(xt->string[0])];
  xt->type = first > 0 ? first : vesk_word_type(xt);
  if (xt->quote == '"') check_escapes(in, xt);
  return n;
}

int vesk_get_token(vesk_reader *in, vesk_token *xt) { return vesk_read_token(in, xt); }
