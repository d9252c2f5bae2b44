// The token record of both programs, and the scanning that their
// tokenizers share: white space, comments, separators, strings and bare
// words.  Each program classifies the scanned text by its own token types.
#ifndef VESK_TOKEN_H
#define VESK_TOKEN_H

#include <cstddef>
#include <cstring>

#include "reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct vesk_token {
  int type;          // the program's vesk_token_type; -1 (TT_UNKNOWN) after the end of input
  char *string;      // the token's text, NUL-terminated; grows as a token needs
  int newlines;      // line feeds passed over before the token
  size_t length;     // characters in string
  size_t capacity;   // bytes allocated for string
  char quote;        // the quote a string was written with in the input, else 0
  size_t offset;     // input offset of its first character (of the end, after the end of input)
};

// The token's place: file, line and column (see vesk_reader_position).
inline vesk_position vesk_token_position(vesk_reader *in, const vesk_token *xt) {
  return vesk_reader_position(in, xt->offset);
}

constexpr size_t VESK_TOKEN_INITIAL = 4096;

vesk_token *vesk_create_token(void);
void vesk_destroy_token(vesk_token *xt);
int vesk_char_is_white_space(char c);

// Character classes of one program's lexical rules.
enum : unsigned char {
  VESK_CC_WHITE = 1,      // skipped between tokens
  VESK_CC_SINGLE = 2,     // a token of its own
  VESK_CC_ENDS_WORD = 4,  // ends a bare word, and is given back
  VESK_CC_WORD_START = 8, // begins a bare word (no slash: it may open a comment)
  VESK_CC_SKIP = 16,      // a separator, or a slash that may open a comment
  VESK_CC_STRING_STOP = 32, // ends the plain run of a double-quoted string (with the sentinel)
};

struct vesk_lexicon {
  unsigned char cls[256];
  bool single_quote_escapes;  // a backslash escapes the next character in '...'
};

// Letters, digits and "_": the characters of an identifier after its first.
struct vesk_identifier_table {
  bool letter[256], rest[256];
  constexpr vesk_identifier_table() : letter{}, rest{} {
    for (int c = 0; c < 256; c++) {
      letter[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
      rest[c] = letter[c] || (c >= '0' && c <= '9');
    }
  }
};
inline constexpr vesk_identifier_table vesk_identifier_chars;

// A letter or "_", then letters, digits and "_", whatever the locale.
inline bool vesk_text_is_identifier(const char *s, size_t n) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
  if (!vesk_identifier_chars.letter[u[0]]) return false;
  for (size_t p = 1; p < n; p++)
    if (!vesk_identifier_chars.rest[u[p]]) return false;
  return true;
}

// The number of leading decimal digits of s, at most 16; reads 16 bytes.
// Sixteen at a time where SSE2 is at hand: a loop of one digit at a time
// mispredicts its exit once per number, and numbers have every length.
inline size_t vesk_digit_run(const char *s) {
#if defined(__SSE2__)
  __m128i t = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s)), _mm_set1_epi8('0'));
  unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(9)), t)));
  return static_cast<size_t>(__builtin_ctz(~digits));  // bit 16 of ~digits is set
#else
  size_t n = 0;
  while (n < 16 && s[n] >= '0' && s[n] <= '9') n++;
  return n;
#endif
}

// The number of leading letters, digits and "_" of s, at most 16; reads 16
// bytes.  Sixteen at a time where SSE2 is at hand, as vesk_digit_run.
inline size_t vesk_identifier_run(const unsigned char *s) {
#if defined(__SSE2__)
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
  __m128i letter = _mm_sub_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));  // A-Z fold onto a-z
  __m128i digit = _mm_sub_epi8(x, _mm_set1_epi8('0'));
  __m128i rest = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(25)), letter),
                                           _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit)),
                              _mm_cmpeq_epi8(x, _mm_set1_epi8('_')));
  unsigned run = static_cast<unsigned>(_mm_movemask_epi8(rest));
  return static_cast<size_t>(__builtin_ctz(~run));  // bit 16 of ~run is set
#else
  size_t n = 0;
  while (n < 16 && vesk_identifier_chars.rest[s[n]]) n++;
  return n;
#endif
}

// Builds a lexicon whose single-character tokens and word enders are the
// characters of the two strings (white space always ends a word).
vesk_lexicon vesk_make_lexicon(const char *singles, const char *word_enders, bool single_quote_escapes);

// The whole scan, from the current position, with the line feeds counted
// so far.
int vesk_scan_token_slow(vesk_reader *in, vesk_token *xt, const vesk_lexicon *lex, size_t newlines);

// Where a plain token stands in the reader's block: a single character, a
// bare word, or a double-quoted string without backslashes, with the white
// space, separators and comments before it.  length is 0 when the next
// token is no such token, or does not end inside the block.
struct vesk_span {
  size_t start, length, newlines;
};

// Skips the white space, separators and comments from *at on, adding their
// line feeds to *newlines_at: true when a token begins at *at in the block,
// false when the gap runs to its end or needs the whole scan.
__attribute__((always_inline)) inline bool vesk_skip_gap_at(const unsigned char *b, size_t *at, size_t end,
                                                           const vesk_lexicon *lex, size_t *newlines_at) {
  const unsigned char *cls = lex->cls;
  size_t p = *at, newlines = *newlines_at;
  for (;;) {  // white space, separators and comments
    if (b[p] == ' ' && !(cls[b[p + 1]] & VESK_CC_WHITE))  // the most frequent gap, in one test
      p++;
    else
      while (cls[b[p]] & VESK_CC_WHITE) newlines += b[p++] == '\n';  // the sentinel stops it
    if (p >= end) return false;
    if (!(cls[b[p]] & VESK_CC_SKIP)) break;
    if (b[p] != '/') {  // ";" or ",": the count starts again after a separator
      newlines = 0;
      p++;
      continue;
    }
    if (b[p + 1] == '/') {  // the line feed ending a line comment is counted
      if (b[p + 2] == '#') return false;  // maybe a line marker: the whole scan reads it
      const void *lf = memchr(b + p + 2, '\n', end - (p + 2));  // the sentinel is no slash: p + 2 <= end
      if (!lf) return false;
      p = static_cast<size_t>(static_cast<const unsigned char *>(lf) - b) + 1;
      newlines++;
      continue;
    }
    if (b[p + 1] != '*') return false;  // the slash begins a word
    size_t q = p + 2;
    for (;;) {  // the first "*/" after the opening ends a block comment
      const void *star = q < end ? memchr(b + q, '*', end - q) : nullptr;
      if (!star) return false;
      q = static_cast<size_t>(static_cast<const unsigned char *>(star) - b) + 1;
      if (q < end && b[q] == '/') break;
    }
    for (size_t i = p + 2; i < q; i++) newlines += b[i] == '\n';
    p = q + 1;
  }
  *at = p;
  *newlines_at = newlines;
  return true;
}

// The plain token that begins at start (see vesk_scan_plain_at).
__attribute__((always_inline)) inline vesk_span vesk_plain_token_at(const unsigned char *b, size_t start, size_t end,
                                                                   const vesk_lexicon *lex, size_t newlines) {
  const unsigned char *cls = lex->cls;
  size_t p = start;
  unsigned char c = b[p];
  if (cls[c] & VESK_CC_SINGLE) return {start, 1, newlines};
  if (cls[c] & VESK_CC_WORD_START) {
    p++;
    while (!(cls[b[p]] & VESK_CC_ENDS_WORD)) p++;  // the sentinel stops it
    if (p >= end) return {start, 0, 0};            // the word may go on in the next block
    return {start, p - start, newlines};
  }
  if (c != '"') return {start, 0, 0};
#if defined(__SSE2__)
  // Sixteen characters at a time: strings are longer than words, and a walk
  // over them mispredicts its exit once per string.
  for (p++;; p += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + p));  // the reader's slack holds 16
    __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))),
                                 _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(VESK_READER_SENTINEL))));
    unsigned m = static_cast<unsigned>(_mm_movemask_epi8(stops));
    for (; m; m &= m - 1) {
      size_t q = p + static_cast<size_t>(__builtin_ctz(m));
      if (q >= end || b[q] != VESK_READER_SENTINEL) break;  // the sentinel stops it
    }
    if (m) {
      p += static_cast<size_t>(__builtin_ctz(m));
      break;
    }
  }
#else
  for (p++;; p++) {
    while (!(cls[b[p]] & VESK_CC_STRING_STOP)) p++;  // the sentinel stops it
    if (p >= end || b[p] != VESK_READER_SENTINEL) break;
  }
#endif
  if (p >= end || b[p] != '"') return {start, 0, 0};
  return {start, p + 1 - start, newlines};
}

// Finds the next plain token from the current position without moving it:
// the caller takes the text from the buffer and sets in->pos to
// start + length, or leaves the whole scan to vesk_scan_token_slow.  The
// form with the buffer, the position and the end lets a loop keep them in
// registers.
__attribute__((always_inline)) inline vesk_span vesk_scan_plain_at(const unsigned char *b, size_t p, size_t end,
                                                                  const vesk_lexicon *lex) {
  size_t newlines = 0;
  if (!vesk_skip_gap_at(b, &p, end, lex, &newlines)) return {p, 0, 0};
  return vesk_plain_token_at(b, p, end, lex, newlines);
}

inline vesk_span vesk_scan_plain(const vesk_reader *in, const vesk_lexicon *lex) {
  return vesk_scan_plain_at(in->buffer, in->pos, in->end, lex);
}

// Copies the plain token that t found into xt and moves past it; it must
// fit (t.length < xt->capacity).  Returns its length.
inline int vesk_take_plain(vesk_reader *in, vesk_token *xt, vesk_span t) {
  const unsigned char *text = in->buffer + t.start;
  if (t.length <= 16)
    memcpy(xt->string, text, 16);  // the token's buffer and the reader's slack hold 16
  else
    memcpy(xt->string, text, t.length);
  xt->string[t.length] = '\0';
  xt->length = t.length;
  xt->newlines = static_cast<int>(t.newlines);  // at most a block's worth
  xt->quote = text[0] == '"' ? '"' : 0;
  xt->offset = vesk_reader_offset(in, t.start);
  in->pos = t.start + t.length;
  return static_cast<int>(t.length);
}

// Scans the next token into xt and returns its length, or -1 at the end of
// input (type -1, empty text).  The text of a string always begins and ends
// with a double quote; classification is left to the caller.  Inline, for
// the plain tokens inside the block.
inline int vesk_scan_token(vesk_reader *in, vesk_token *xt, const vesk_lexicon *lex) {
  vesk_span t = vesk_scan_plain(in, lex);
  if (t.length && t.length < xt->capacity) return vesk_take_plain(in, xt, t);
  return vesk_scan_token_slow(in, xt, lex, 0);
}

// Makes room for at least n more characters and the terminator.
void vesk_reserve_token(vesk_token *xt, size_t n);

#endif
