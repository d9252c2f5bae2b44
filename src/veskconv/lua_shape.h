// The shape of the Lua chunk written so far: how many table constructors
// are open, and whether a key or the name of a record waits for what
// completes it.  The Lua writer tells it every piece it writes, so that
// output that would not load is found on every path that writes it, and
// the run fails with a located error.
#ifndef VESK_CONV_LUA_SHAPE_H
#define VESK_CONV_LUA_SHAPE_H

#include <cstddef>

#include "diag.h"

enum vesk_lua_waiting { VESK_LUA_NOTHING, VESK_LUA_KEY, VESK_LUA_RECORD_NAME };

struct vesk_lua_shape_state {
  size_t depth;           // table constructors open
  vesk_lua_waiting wait;  // what the last piece left waiting for its completion
  bool broken;            // the chunk cannot load any more (reported once)
  bool explained;         // an error at the input that caused it has been written
};

// One chunk is written per run.
extern vesk_lua_shape_state vesk_lua_shape;

// A piece that does not fit what stands before it: unless its cause was
// reported, an error at the token read last.  The shape is then broken.
void vesk_lua_shape_break(const char *what);

inline void vesk_lua_shape_reset(void) { vesk_lua_shape = {0, VESK_LUA_NOTHING, false, false}; }

// What the pieces left waiting, for the message of a piece that does not fit.
inline const char *vesk_lua_shape_waiting(void) {
  switch (vesk_lua_shape.wait) {
    case VESK_LUA_KEY: return "a key has no value";
    case VESK_LUA_RECORD_NAME: return "`record' has no name after it";
    default: return "a table is left open";
  }
}

// "NAME = {" of a block's table: a statement, or a field of a header's or
// record's table.
inline void vesk_lua_shape_block_open(void) {
  if (vesk_lua_shape.depth > 1 || vesk_lua_shape.wait != VESK_LUA_NOTHING) vesk_lua_shape_break(vesk_lua_shape_waiting());
  vesk_lua_shape.depth++;
  vesk_lua_shape.wait = VESK_LUA_NOTHING;
}

// The "}" that ends a block's table at the top level (levels: 1), or
// inside a header's or record's table (2).
inline void vesk_lua_shape_block_close(size_t level) {
  if (vesk_lua_shape.depth != level || vesk_lua_shape.wait != VESK_LUA_NOTHING) vesk_lua_shape_break(vesk_lua_shape_waiting());
  vesk_lua_shape.depth = level - 1;
  vesk_lua_shape.wait = VESK_LUA_NOTHING;
}

// "record", then "[NAME] = {".
inline void vesk_lua_shape_record_prefix(void) {
  if (vesk_lua_shape.depth || vesk_lua_shape.wait != VESK_LUA_NOTHING) vesk_lua_shape_break(vesk_lua_shape_waiting());
  vesk_lua_shape.wait = VESK_LUA_RECORD_NAME;
}
inline void vesk_lua_shape_record_open(void) {
  if (vesk_lua_shape.depth || vesk_lua_shape.wait != VESK_LUA_RECORD_NAME)
    vesk_lua_shape_break("a record's name stands without `record'");
  vesk_lua_shape.depth = 1;
  vesk_lua_shape.wait = VESK_LUA_NOTHING;
}

// "NAME = " of a variable or field.
inline void vesk_lua_shape_key(void) {
  if (!vesk_lua_shape.depth || vesk_lua_shape.wait != VESK_LUA_NOTHING)
    vesk_lua_shape_break(vesk_lua_shape.depth ? vesk_lua_shape_waiting() : "a key stands outside a table");
  vesk_lua_shape.wait = VESK_LUA_KEY;
}

// A scalar value (after its key, or an element), or the "{ " of a struct
// or array value.
inline void vesk_lua_shape_value(bool opens) {
  if (!vesk_lua_shape.depth || vesk_lua_shape.wait == VESK_LUA_RECORD_NAME)
    vesk_lua_shape_break("a value stands outside a table");
  vesk_lua_shape.depth += opens;
  vesk_lua_shape.wait = VESK_LUA_NOTHING;
}

// The "}," that ends a struct or array value.
inline void vesk_lua_shape_value_close(void) {
  if (vesk_lua_shape.depth < 2 || vesk_lua_shape.wait != VESK_LUA_NOTHING)
    vesk_lua_shape_break(vesk_lua_shape.depth < 2 ? "a value's `}' would end a block's table" : vesk_lua_shape_waiting());
  if (vesk_lua_shape.depth) vesk_lua_shape.depth--;
  vesk_lua_shape.wait = VESK_LUA_NOTHING;
}

// A struct or array value's "{ " and "}," at once, after its key: where
// both fit they leave the depth as it was.
inline void vesk_lua_shape_value_whole(void) {
  if (vesk_lua_shape.depth && vesk_lua_shape.wait != VESK_LUA_RECORD_NAME) {
    vesk_lua_shape.wait = VESK_LUA_NOTHING;
    return;
  }
  vesk_lua_shape_value(true);
  vesk_lua_shape_value_close();
}

// The chunk ends: nothing may be open or waiting.
inline void vesk_lua_shape_end(void) {
  if (vesk_lua_shape.depth || vesk_lua_shape.wait != VESK_LUA_NOTHING) vesk_lua_shape_break(vesk_lua_shape_waiting());
}

// The input that leaves what was written unfinished (a key whose value is
// missing, a value cut short): a located error, and the run fails; the
// shape that breaks because of it needs no message of its own.
void vesk_lua_unfinished(vesk_position at, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
