// The preprocessor's tokenizer: cuts vesk sources into the preprocessor's
// tokens, with its directive keywords and no numbers.
#ifndef VESK_PP_TOKENIZER_H
#define VESK_PP_TOKENIZER_H

#include <string_view>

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
  TT_GREATER_THAN = 7,
  TT_LESS_THAN = 8,
  TT_BEGIN = 9,
  TT_END = 10,
  TT_HEADER = 11,
  TT_DEF = 12,
  TT_DATA = 13,
  TT_UNIT = 14,
  TT_GLOBAL_DEF = 15,
  TT_RECORD = 16,
  TT_INCLUDE = 17,
  TT_DEFINE = 18,
  TT_STRING = 19,
  TT_SPECIFIER = 20,
  TT_OTHER = 21,
  TT_COUNT = 22,
};

// Reads the next token into xt; returns the length of its text, or -1 at
// the end of input.
int vesk_get_token(vesk_reader *in, vesk_token *xt);

// The preprocessor's lexical rules.
extern const vesk_lexicon vesk_preprocessor_lexicon;

// The type of a bare word: a keyword's, TT_SPECIFIER for an identifier,
// TT_OTHER for a word that does not begin with a letter or "_", else
// TT_UNKNOWN.
vesk_token_type vesk_classify_word(std::string_view s);

#endif
