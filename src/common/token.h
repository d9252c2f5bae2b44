// The token record of both programs, and the scanning that their
// tokenizers share: white space, comments, separators, strings and bare
// words.  Each program classifies the scanned text by its own token types.
#ifndef VESK_TOKEN_H
#define VESK_TOKEN_H

#include <cstddef>
#include <cstring>

#include "reader.h"

struct vesk_token {
  int type;          // the program's vesk_token_type; -1 (TT_UNKNOWN) after the end of input
  char *string;      // the token's text, NUL-terminated; grows as a token needs
  int newlines;      // line feeds passed over before the token
  size_t length;     // characters in string
  size_t capacity;   // bytes allocated for string
  char quote;        // the quote a string was written with in the input, else 0
};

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

// Builds a lexicon whose single-character tokens and word enders are the
// characters of the two strings (white space always ends a word).
vesk_lexicon vesk_make_lexicon(const char *singles, const char *word_enders, bool single_quote_escapes);

// The whole scan, from the current position, with the line feeds counted
// so far.
int vesk_scan_token_slow(vesk_reader *in, vesk_token *xt, const vesk_lexicon *lex, size_t newlines);

// Scans the next token into xt and returns its length, or -1 at the end of
// input (type -1, empty text).  The text of a string always begins and ends
// with a double quote; classification is left to the caller.  Inline, for
// the common tokens: a single character or a short word, after white space,
// inside the block.
inline int vesk_scan_token(vesk_reader *in, vesk_token *xt, const vesk_lexicon *lex) {
  const unsigned char *cls = lex->cls, *b = in->buffer;
  size_t p = in->pos, end = in->end, newlines = 0;
  while (cls[b[p]] & VESK_CC_WHITE) newlines += b[p++] == '\n';  // the sentinel stops it
  in->pos = p;
  unsigned char c = b[p];
  if (p < end && (cls[c] & VESK_CC_SINGLE)) {
    xt->newlines = static_cast<int>(newlines);  // at most a block's worth
    xt->quote = 0;
    xt->string[0] = static_cast<char>(c);
    xt->string[1] = '\0';
    xt->length = 1;
    in->pos = p + 1;
    return 1;
  }
  if (p < end && (cls[c] & VESK_CC_WORD_START)) {
    size_t start = p++;
    while (!(cls[b[p]] & VESK_CC_ENDS_WORD)) p++;  // the sentinel stops it
    if (p < end && p - start <= 16) {
      xt->newlines = static_cast<int>(newlines);
      xt->quote = 0;
      memcpy(xt->string, b + start, 16);  // the token's buffer and the reader's slack hold 16
      xt->length = p - start;
      xt->string[xt->length] = '\0';
      in->pos = p;
      return static_cast<int>(xt->length);
    }
  }
  if (p < end && c == '"') {  // a double-quoted string without escapes
    size_t start = p++;
    while (p < end && b[p] != '"' && b[p] != '\\') p++;
    if (p < end && b[p] == '"' && p - start < 16) {
      xt->newlines = static_cast<int>(newlines);
      xt->quote = '"';
      memcpy(xt->string, b + start, 16);
      xt->length = p + 1 - start;
      xt->string[xt->length] = '\0';
      in->pos = p + 1;
      return static_cast<int>(xt->length);
    }
  }
  return vesk_scan_token_slow(in, xt, lex, newlines);
}

// Makes room for at least n more characters and the terminator.
void vesk_reserve_token(vesk_token *xt, size_t n);

#endif
