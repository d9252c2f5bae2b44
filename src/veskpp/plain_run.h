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
// Takes the indexed loop below when the SIMD level is AVX2.
void vesk_copy_plain_tokens(vesk_reader *in, vesk_writer *w, vesk_definition_alist *macros);

// The two loops behind it, which write the same bytes: one token at a
// time, and (built for x86, run only where the CPU has AVX2) through an
// index of the token boundaries of 64 bytes at a time.
void vesk_copy_tokens_one_by_one(vesk_reader *in, vesk_writer *w, vesk_definition_alist *macros);
void vesk_copy_indexed_tokens(vesk_reader *in, vesk_writer *w, vesk_definition_alist *macros);

#endif
