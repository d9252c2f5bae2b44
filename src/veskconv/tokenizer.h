// The converter's tokenizer: cuts vesk text into the converter's tokens.
#ifndef VESK_CONV_TOKENIZER_H
#define VESK_CONV_TOKENIZER_H

#include <cstddef>
#include <cstring>

#include "block16.h"
#include "config.h"
#include "plain_token.h"
#include "reader.h"
#include "token.h"

// ORDER TOKEN TYPES: the values are part of the interface; none is 0.
enum vesk_token_type : int {
  TT_UNKNOWN = -1,
  TT_BACKSLASH = 1,
  TT_LEFT_BRACE = 2,
  TT_RIGHT_BRACE = 3,
  TT_LEFT_BRACKET = 4,
  TT_RIGHT_BRACKET = 5,
  TT_COLON = 6,
  TT_EQUAL = 7,
  TT_GREATER_THAN = 8,
  TT_LESS_THAN = 9,
  TT_STRING = 10,
  TT_INTEGER = 11,
  TT_FLOAT = 12,
  TT_SPECIFIER = 13,
  TT_COUNT = 14,
};

// Reads the next token into xt; returns the length of its text, or -1 at
// the end of input.
int vesk_get_token(vesk_reader *in, vesk_token *xt);

// The converter's lexical rules.
extern const vesk_lexicon vesk_converter_lexicon;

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

// The type that a token's first character decides: that of a single
// character (always a token of its own) or TT_STRING after the quote that
// every string's text begins with; 0 for a word.
struct vesk_first_char_table {
  signed char type[256];
  constexpr vesk_first_char_table() : type{} {
    for (const char *s = "\\{}[]:=<>"; *s; s++)
      type[static_cast<unsigned char>(*s)] = static_cast<signed char>(vesk_single_char_type(*s));
    type[static_cast<unsigned char>('"')] = TT_STRING;
  }
};
inline constexpr vesk_first_char_table vesk_first_char_types;

// The type of a word: TT_SPECIFIER, TT_INTEGER, TT_FLOAT or TT_UNKNOWN.  An
// exponent letter E of a float becomes e.
int vesk_word_type(vesk_token *xt);

// The type of a word of n characters at s that does not begin with a
// letter or "_": TT_INTEGER, TT_FLOAT or TT_UNKNOWN.  *exponent is the
// position of a float's exponent letter, else n.  `readable' bytes from s
// on may be read (at least n + 1).
vesk_token_type vesk_number_type(const char *s, size_t n, size_t readable, size_t *exponent);

// Whether the digits and points of a word make a plain decimal: an optional
// "-", then 0 or a digit from 1 to 9 and more digits, then maybe a point
// between digits (0 only before it).  body has a bit for each character
// after the sign; digits and points are those characters' masks; zero says
// whether the first character after the sign is 0.  The terms are joined
// with "&", not "&&": one branch, not one per term.
inline bool vesk_plain_decimal_shape(unsigned body, unsigned sign, unsigned digits, unsigned points, bool zero) {
  digits &= body;
  points &= body;
  unsigned first = 1u << sign;  // the bit of the first character of the body
  bool shape = ((points & (points - 1)) == 0) &                    // at most one point
               ((points & ~((digits >> 1) & (digits << 1))) == 0) &  // a digit on either side of it
               ((digits & first) != 0);
  return shape & (!zero | (body == first) | ((points & (first << 1)) != 0));
}

// Whether the n characters at s, 1 to 16 of them with 16 readable, have
// the shape of most numbers in data (see vesk_plain_decimal_shape).  Such a
// word is a number (vesk_number_type) with no exponent; false tells
// nothing.  One test of 16 bytes: the walk over the characters mispredicts
// where integers and floats mix.
inline bool vesk_is_plain_decimal(const char *s, size_t n) {
  vesk_block16 x = vesk_load16(s);
  unsigned digits = vesk_mask16_digits(x), points = vesk_mask16_is(x, '.');
  unsigned sign = s[0] == '-';
  unsigned body = ((1u << n) - 1) & ~sign;  // the characters after the sign
  return ((digits | points) & body) == body && vesk_plain_decimal_shape(body, sign, digits, points, s[sign] == '0');
}

// The length of the plain decimal (see vesk_is_plain_decimal) that begins
// at s and ends at a character that ends a word, 1 to 15; 0 when there is
// none.  Its end is found in the same 16 bytes, without a walk over them:
// the digits before the point and after it are two runs of one mask.
// *integer: it has no point.
inline size_t vesk_plain_decimal_at(const unsigned char *s, bool *integer) {
  unsigned digits = vesk_mask16_digits(vesk_load16(s));
  size_t sign = s[0] == '-';
  size_t whole = vesk_first_bit(~(digits >> sign));  // the digits before a point, at most 16
  size_t n = sign + whole;
  bool point = n < VESK_BLOCK16 - 1 && s[n] == '.';
  size_t fraction = point ? vesk_first_bit(~(digits >> (n + 1))) : 1;  // the digits after it, up to the 16th byte
  if (point) n += 1 + fraction;
  *integer = !point;
  // A digit first, 0 only alone or before the point, a digit after the
  // point, and the word's end inside the 16 bytes.
  bool shape = whole != 0 && fraction != 0 && (s[sign] != '0' || whole == 1);
  return shape && n < VESK_BLOCK16 && (vesk_converter_lexicon.cls[s[n]] & VESK_CC_ENDS_WORD) ? n : 0;
}

inline size_t vesk_plain_decimal_at(const unsigned char *s) {
  bool integer;
  return vesk_plain_decimal_at(s, &integer);
}

// The length of a float of a plain decimal's shape followed by an exponent
// (e, its sign, one digit or more) that ends at a character that ends a
// word, 1 to 15, as the writer copies it: the shape of the floats in
// exponent form that the masks of one block find, without the token's scan
// and vesk_number_type; 0 for any other text, which takes those.  A
// mantissa of 0 has a point, and "-0" or "-." does not begin it (a negative
// zero is the writer's to mend).
inline size_t vesk_plain_exponent_at(const unsigned char *s) {
  unsigned digits = vesk_mask16_digits(vesk_load16(s));
  size_t sign = s[0] == '-';
  size_t whole = vesk_first_bit(~(digits >> sign));
  size_t n = sign + whole;
  // The mantissa, then at least "e+" and a digit, inside the block.
  if (whole == 0 || n >= VESK_BLOCK16 - 3 || (s[sign] == '0' && (sign || whole != 1 || s[n] != '.'))) return 0;
  if (s[n] == '.') {
    size_t fraction = vesk_first_bit(~(digits >> (n + 1)));
    if (!fraction) return 0;
    n += 1 + fraction;
  }
  if (n >= VESK_BLOCK16 - 3 || s[n] != 'e' || (s[n + 1] != '+' && s[n + 1] != '-')) return 0;
  size_t power = vesk_first_bit(~(digits >> (n + 2)));
  n += 2 + power;
  return power && n < VESK_BLOCK16 && (vesk_converter_lexicon.cls[s[n]] & VESK_CC_ENDS_WORD) ? n : 0;
}

// vesk_get_token for a token that vesk_scan_plain does not take.
int vesk_get_other_token(vesk_reader *in, vesk_token *xt);

// vesk_get_token for the token that t found, inline: the loops over data
// values read most tokens, and a call per token costs them more than its
// work.
inline int vesk_read_token_at(vesk_reader *in, vesk_token *xt, vesk_span t) {
  if (!t.length || t.length >= xt->capacity) return vesk_get_other_token(in, xt);
  int n = vesk_take_plain(in, xt, t);
  int first = vesk_first_char_types.type[static_cast<unsigned char>(xt->string[0])];
  xt->type = first > 0 ? first : vesk_word_type(xt);
  return n;
}

// vesk_skip_gap_at for the gaps that veskpp writes around the tokens that
// frame the blocks: one space, a line feed, or a space and a line feed,
// before a token that no separator or white space begins, each in one
// test; any other gap takes the general skip.
VESK_ALWAYS_INLINE bool vesk_skip_frame_gap(const unsigned char *b, size_t *at, size_t end, size_t *newlines) {
  const unsigned char *cls = vesk_converter_lexicon.cls;
  size_t p = *at;
  size_t n = b[p] == ' ' ? (b[p + 1] == '\n' ? 2 : 1) : b[p] == '\n' ? 1 : 0;
  if (n && !(cls[b[p + n]] & (VESK_CC_WHITE | VESK_CC_SKIP)) && p + n < end) {
    *at = p + n;
    *newlines += b[p + n - 1] == '\n';
    return true;
  }
  return vesk_skip_gap_at(b, at, end, &vesk_converter_lexicon, newlines);
}

// The fast paths of the tokens that frame the blocks (`record', `data',
// their braces): when the next token is the single character c, or the
// word `word' (a keyword, whose type is TT_SPECIFIER), and ends inside the
// reader's window, it is read into xt as vesk_get_token reads it, without
// the general scan and the tests of its class; else nothing is read and
// the caller reads the token itself.  Always false when the fast paths
// are off.
VESK_ALWAYS_INLINE bool vesk_take_single(vesk_reader *in, vesk_token *xt, char c) {
  if (!vesk_fast_paths) return false;
  vesk_read_window w = vesk_reader_window(in);
  size_t p = w.pos, newlines = 0;
  if (!vesk_skip_frame_gap(w.text, &p, w.end, &newlines) || w.text[p] != c) return false;
  xt->string[0] = c;
  xt->string[1] = '\0';
  xt->length = 1;
  xt->newlines = static_cast<int>(newlines);
  xt->quote = 0;
  xt->offset = vesk_reader_offset(in, p);
  xt->type = vesk_first_char_types.type[static_cast<unsigned char>(c)];
  vesk_reader_seek(in, p + 1);
  return true;
}

template <size_t N>
VESK_ALWAYS_INLINE bool vesk_take_word(vesk_reader *in, vesk_token *xt, const char (&word)[N]) {
  static_assert(N > 1 && N <= VESK_BLOCK16, "a keyword of at most 15 characters");
  if (!vesk_fast_paths) return false;
  vesk_read_window w = vesk_reader_window(in);
  size_t p = w.pos, newlines = 0, n = N - 1;
  if (!vesk_skip_frame_gap(w.text, &p, w.end, &newlines) || memcmp(w.text + p, word, n) != 0 ||
      !(vesk_converter_lexicon.cls[w.text[p + n]] & VESK_CC_ENDS_WORD) || p + n >= w.end)
    return false;
  memcpy(xt->string, word, N);  // the capacity is far larger
  xt->length = n;
  xt->newlines = static_cast<int>(newlines);
  xt->quote = 0;
  xt->offset = vesk_reader_offset(in, p);
  xt->type = TT_SPECIFIER;
  vesk_reader_seek(in, p + n);
  return true;
}

inline int vesk_read_token(vesk_reader *in, vesk_token *xt) {
  if (!vesk_fast_paths) return vesk_get_other_token(in, xt);
  return vesk_read_token_at(in, xt, vesk_scan_plain(in, &vesk_converter_lexicon));
}

#endif
