// The converter's tokenizer: cuts vesk text into the converter's tokens.
#ifndef VESK_CONV_TOKENIZER_H
#define VESK_CONV_TOKENIZER_H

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
int vesk_get_token(vesk_reader *fp, vesk_token *xt);

#endif
