// The flat-value kernel of the fast paths: a struct or array value whose
// items are all plain scalars, opened, copied and closed in one step after
// the variable-run kernel wrote its variable's key, with the Lua writer's
// counts of it told once for the value.  The grammar tries it where that
// kernel stops after an opener, before it opens the value itself.
#ifndef VESK_CONV_FLAT_VALUE_H
#define VESK_CONV_FLAT_VALUE_H

#include <cstddef>

#include "block16.h"
#include "output.h"
#include "reader.h"
#include "tree.h"

// An array whose closer is not among this many bytes from its opener goes
// the value-run kernel's way, whose integer loops take long runs of
// elements faster.
constexpr size_t VESK_FLAT_ARRAY = 3 * VESK_BLOCK16;

// Takes the value of the variable v whose opener ("{" or "[") the reader
// has just passed, as vesk_write_lua_value_open, the value-run kernel and
// the closer would write it: "{ ", its items and "},\n".  True when the
// whole value was taken: its table opens and closes in the constructor
// with room to spare, each item is a number or a string that stands in Lua
// as it is written and fits its definition (checked: the checks are on),
// every field of a struct has its value, and every token ends inside the
// reader's window.  False for anything else, with nothing written and
// nothing of the reader's or the Lua writer's state changed: the grammar
// then opens the value as it always does.
bool vesk_copy_flat_value(vesk_reader *in, vesk_writer *out, vesk_def_node *v, bool checked);

// Whether a "]" stands among the VESK_FLAT_ARRAY bytes after the opener,
// inside the window: the test of an array before the call.
inline bool vesk_flat_array_ahead(const vesk_reader *in) {
  vesk_read_window w = vesk_reader_window(in);
  const unsigned char *s = w.text + w.pos;
  if (w.end - w.pos < VESK_FLAT_ARRAY) return false;
  return (vesk_mask16_is(vesk_load16(s), ']') | vesk_mask16_is(vesk_load16(s + VESK_BLOCK16), ']') |
          vesk_mask16_is(vesk_load16(s + 2 * VESK_BLOCK16), ']')) != 0;
}

#endif
