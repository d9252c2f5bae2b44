// The preprocessor's tokenizer: cuts vesk sources into the preprocessor's
// tokens, with its directive keywords and no numbers.
#ifndef VESK_PP_TOKENIZER_H
#define VESK_PP_TOKENIZER_H

#include "alist.h"
#include "output.h"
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
int vesk_get_token(vesk_reader *fp, vesk_token *xt);

// Writes the tokens ahead that the preprocessor passes on unchanged, each
// after its line feeds and followed by a blank, straight from the reader's
// block to the writer's, as far as they go inside the block; a backslash
// with the name of a macro in the table right after it goes out as its
// definition.  Stops in front of any other backslash, a "<", a
// single-quoted string or any other token that needs vesk_get_token.
void vesk_copy_plain_tokens(vesk_reader *fp, vesk_writer *out, vesk_definition_alist *macros);

#endif
