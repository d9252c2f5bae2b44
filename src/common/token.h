// The token record of both programs, and the scanning that their
// tokenizers share: white space, comments, separators, strings and bare
// words.  Each program classifies the scanned text by its own token types.
#ifndef VESK_TOKEN_H
#define VESK_TOKEN_H

#include <cstddef>
#include <cstring>

#include "buffer.h"
#include "reader.h"

// The bytes of a text that a message shows at most (vesk_message_text).
constexpr size_t VESK_MESSAGE_TEXT = 60;

struct vesk_token {
  int type;          // the program's vesk_token_type; -1 (TT_UNKNOWN) after the end of input
  char *string;      // the token's text, NUL-terminated; grows as a token needs
  int newlines;      // line feeds passed over before the token
  size_t length;     // characters in string
  size_t capacity;   // bytes allocated for string
  char quote;        // the quote a string was written with in the input, else 0 (after the end
                     // of input: the quote of a string that it cut off)
  size_t offset;     // input offset of its first character (of the end, after the end of input)
};

// The token as a message names it: its text in quotes, cut when long, or
// after the end (at_end) the end of input, or the string that it cut off
// (whose place the token then holds).
struct vesk_token_name {
  char text[VESK_MESSAGE_TEXT + 8];
};
vesk_token_name vesk_describe_token(const vesk_token *xt, bool at_end);

// The n bytes at s as a message shows them, on one line: line feeds,
// carriage returns and tabs as \n, \r and \t, other control bytes, bytes
// that are no UTF-8 and invisible characters (a byte order mark, a
// zero-width space) as \xHH; cut with "..." after VESK_MESSAGE_TEXT
// bytes.  to has room for VESK_MESSAGE_TEXT + 4; returns to.
char *vesk_message_text(const char *s, size_t n, char *to);
// A file name as messages show it: escaped as vesk_message_text does, never
// cut; its text is held in buffer.
const char *vesk_message_name(const char *s, vesk_text *buffer);

// The token's place: file, line and column (see vesk_reader_position).
inline vesk_position vesk_token_position(vesk_reader *in, const vesk_token *xt) {
  return vesk_reader_position(in, xt->offset);
}

// A token's buffer grows for a longer text; most are short, and a buffer
// cleared in full costs a run on a small file a page fault for each 4 KB.
constexpr size_t VESK_TOKEN_INITIAL = 256;
// A token's text is copied as a block of 16 when it is short.
static_assert(VESK_TOKEN_INITIAL > VESK_BLOCK16, "a token's buffer holds a block of 16 and a terminator");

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
};

struct vesk_lexicon {
  unsigned char cls[256];
  bool single_quote_escapes;  // a backslash escapes the next character in '...'
  // The input ends inside a comment or a string: the text after its
  // opening is lost, an error (else a warning) at the opening.
  bool unterminated_is_error;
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
// characters of the two strings (white space always ends a word).  Made
// when the programs are compiled (constinit): a run does not build it.
constexpr vesk_lexicon vesk_make_lexicon(const char *singles, const char *word_enders, bool single_quote_escapes,
                                         bool unterminated_is_error) {
  constexpr char word_start_not[] = ";,\"'/";  // no bare word begins with these, nor with NUL
  vesk_lexicon lex = {};
  for (int c = 0; c < 256; c++)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') lex.cls[c] = VESK_CC_WHITE | VESK_CC_ENDS_WORD;
  for (const char *s = singles; *s; s++) lex.cls[static_cast<unsigned char>(*s)] |= VESK_CC_SINGLE;
  for (const char *s = word_enders; *s; s++) lex.cls[static_cast<unsigned char>(*s)] |= VESK_CC_ENDS_WORD;
  lex.cls[VESK_READER_SENTINEL] |= VESK_CC_ENDS_WORD;
  for (int c = 0; c < 256; c++) {
    bool excluded = c == 0 || c == VESK_READER_SENTINEL;
    for (const char *s = word_start_not; *s; s++) excluded |= c == static_cast<unsigned char>(*s);
    if (!(lex.cls[c] & (VESK_CC_WHITE | VESK_CC_SINGLE)) && !excluded) lex.cls[c] |= VESK_CC_WORD_START;
  }
  for (const char *s = ";,/"; *s; s++) lex.cls[static_cast<unsigned char>(*s)] |= VESK_CC_SKIP;
  lex.single_quote_escapes = single_quote_escapes;
  lex.unterminated_is_error = unterminated_is_error;
  return lex;
}

// The whole scan, from the current position, with the line feeds counted
// so far.
int vesk_scan_token_slow(vesk_reader *in, vesk_token *xt, const vesk_lexicon *lex, size_t newlines);

// Makes room for at least n more characters and the terminator.
void vesk_reserve_token(vesk_token *xt, size_t n);

#endif
