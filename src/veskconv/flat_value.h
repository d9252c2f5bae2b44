// The flat-value kernel of the fast paths: a struct or array value whose
// items are all plain scalars, copied whole by the variable-run kernel
// after its variable's key, with the Lua writer's counts of it told once
// for the value in place of its own run.  Out of line, so that the loop
// over the lines keeps its registers.
#ifndef VESK_CONV_FLAT_VALUE_H
#define VESK_CONV_FLAT_VALUE_H

#include <cstddef>

#include "tree.h"

// What a flat value took and wrote.
struct vesk_flat_value {
  size_t end;                   // the reader's position after its closer
  char *to;                     // the writer's position after its "},\n"
  long constants, objects, items;  // what it used of the function's limits (lua_chunk.h)
};

// Copies the value whose opener ("{" or "[") is at b[p], a value of the
// variable v, into `to' as "{ ", its items and "},\n", the way the value-run
// kernel writes them after the writer opened the value's table; limit: the
// end of the writer's block.  items_left: the items that surely fit in the
// function before the table opens.  True when the whole value was taken:
// the value's table opens and closes in the constructor with room to spare,
// each item is a number or a string that stands in Lua as it is written
// and fits its definition (checked: the checks are on), every field of a
// struct has its value, and every token ends inside the window (end).
// False for anything else, with nothing of the Lua writer's or the reader's
// state changed: the caller then opens the value as it always does.
bool vesk_copy_flat_value(const unsigned char *b, size_t p, size_t end, char *to, const char *limit,
                          vesk_def_node *v, bool checked, long items_left, vesk_flat_value *r);

#endif
