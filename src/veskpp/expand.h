// The expansion of a macro reference: its definition and a blank, written
// by the copy loop of plain runs and by the whole way alike.
#ifndef VESK_PP_EXPAND_H
#define VESK_PP_EXPAND_H

#include <cstddef>
#include <cstring>

#include "alist.h"
#include "block16.h"
#include "config.h"
#include "output.h"

// Writes newlines line feeds, then the definition and a blank, into a
// reservation of the cursor.  The definition is copied in blocks, which its
// padding allows: most in one block of 32, without a loop whose exit
// varies.  False, with nothing written, when it needs more than a block.
VESK_ALWAYS_INLINE bool vesk_expand_macro_at(vesk_write_cursor *out, const vesk_definition_alist *macro,
                                             size_t newlines) {
  size_t n = macro->definition_length;
  char *to = vesk_writer_reserve(out, newlines + n + 1);
  if (!to) return false;
  if (newlines > 1)
    memset(to, '\n', newlines);
  else
    to[0] = '\n';  // overwritten by the definition when there is no line feed
  to += newlines;
  if (n <= 2 * VESK_BLOCK16)
    memcpy(to, macro->definition, 2 * VESK_BLOCK16);
  else
    for (size_t i = 0; i < n; i += VESK_BLOCK16) memcpy(to + i, macro->definition + i, VESK_BLOCK16);
  to[n] = ' ';
  vesk_writer_commit(out, to + n + 1);
  return true;
}

// The expansion of a reference that the whole way has read.
inline void vesk_expand_macro(vesk_writer *out, const vesk_definition_alist *macro) {
  if (vesk_fast_paths) {
    vesk_write_cursor c = vesk_writer_cursor(out);
    if (vesk_expand_macro_at(&c, macro, 0)) {
      vesk_writer_sync(&c);
      return;
    }
  }
  vesk_write(out, macro->definition, macro->definition_length);
  vesk_write_char(out, ' ');
}

#endif
