// The preprocessor's fast path: the copy loop of plain runs, the tokens
// that go out as they came in, straight from the reader's window into the
// writer's reservations.
#ifndef VESK_PP_PLAIN_RUN_H
#define VESK_PP_PLAIN_RUN_H

#include "alist.h"
#include "output.h"
#include "reader.h"

// Writes the tokens ahead that the preprocessor passes on unchanged, each
// after its line feeds and followed by a blank, as far as they go inside
// the block; a backslash with the name of a macro in the table right after
// it goes out as the macro's expansion, and an angle-bracket pair of two
// plain tokens as the second.  Stops in front of any other backslash or
// "<", a single-quoted string or any other token that needs vesk_get_token.
void vesk_copy_plain_tokens(vesk_reader *in, vesk_writer *out, vesk_definition_alist *macros);

#endif
