// The flat-value kernel of the fast paths: a struct or array value whose
// items are all plain scalars, opened, copied and closed in one step by
// the variable-run kernel after its variable's key, with the Lua writer's
// counts of it told once for the value.  Out of line, and called only
// where a value may be flat, so that the loop over the lines keeps its
// registers.
#ifndef VESK_CONV_FLAT_VALUE_H
#define VESK_CONV_FLAT_VALUE_H

#include <cstddef>

#include "block16.h"
#include "tree.h"

// An array whose closer is not among this many bytes from its opener goes
// the value-run kernel's way, whose integer loops take long runs of
// elements faster.
constexpr size_t VESK_FLAT_ARRAY = 2 * VESK_BLOCK16;

// What a flat value took and wrote.
struct vesk_flat_value {
  size_t end;                      // the reader's position after its closer
  char *to;                        // the writer's position after its "},\n"
  long constants, objects, items;  // what it used of the function's limits (lua_chunk.h)
};

// Copies the value whose opener ("{" or "[") is at b[p], the value of the
// variable v, into `to' as vesk_write_lua_value_open, the value-run kernel
// and the closer would write it: "{ ", its items and "},\n"; limit: the end
// of the writer's block; items_left: the items that surely fit in the
// function before the table opens.  True when the whole value was taken:
// its table opens and closes in the constructor with room to spare, each
// item is a number or a string that stands in Lua as it is written, or in
// an array a struct value of such items, each fits its definition
// (checked: the checks are on, and then every field of a struct has its
// value), and every token ends inside the window (end).
// False for anything else, with nothing of the Lua writer's state changed:
// the caller then opens the value as it always does.  A struct value (b[p]
// is "{") and an array value ("[") each in a function of its own, so that
// the struct's loop keeps in registers what the array's loop, with its
// elements' tables, needs more of.
bool vesk_copy_flat_struct(const unsigned char *b, size_t p, size_t end, char *to, const char *limit,
                           vesk_def_node *v, bool checked, long items_left, vesk_flat_value *r);
bool vesk_copy_flat_array(const unsigned char *b, size_t p, size_t end, char *to, const char *limit,
                          vesk_def_node *v, bool checked, long items_left, vesk_flat_value *r);

// Whether a "]" stands among the VESK_FLAT_ARRAY bytes after the opener at
// b[p], inside the window: the test of an array before the call.
inline bool vesk_flat_array_ahead(const unsigned char *b, size_t p, size_t end) {
  const unsigned char *s = b + p + 1;
  if (end - p < VESK_FLAT_ARRAY + 1) return false;
  return (vesk_mask16_is(vesk_load16(s), ']') | vesk_mask16_is(vesk_load16(s + VESK_BLOCK16), ']')) != 0;
}

#endif
