// The token record of both programs, and the scanning that their
// tokenizers share: white space, comments, separators, strings and bare
// words.  Each program classifies the scanned text by its own token types.
#ifndef VESK_TOKEN_H
#define VESK_TOKEN_H

#include <cstddef>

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
};

struct vesk_lexicon {
  unsigned char cls[256];
  bool single_quote_escapes;  // a backslash escapes the next character in '...'
};

// Builds a lexicon whose single-character tokens and word enders are the
// characters of the two strings (white space always ends a word).
vesk_lexicon vesk_make_lexicon(const char *singles, const char *word_enders, bool single_quote_escapes);

// Scans the next token into xt and returns its length, or -1 at the end of
// input (type -1, empty text).  The text of a string always begins and ends
// with a double quote; classification is left to the caller.
int vesk_scan_token(vesk_reader *in, vesk_token *xt, const vesk_lexicon *lex);

// Makes room for at least n more characters and the terminator.
void vesk_reserve_token(vesk_token *xt, size_t n);

#endif
