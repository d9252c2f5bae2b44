// The Lua writer's state of the chunk being written (lua_chunk.cc): the
// open tables and what the Lua function being written has used of the
// interpreters' limits.  Here for the kernels, whose hooks before and
// after each run are inline.
#ifndef VESK_CONV_LUA_CHUNK_H
#define VESK_CONV_LUA_CHUNK_H

#include <cstddef>

#include "lua_writer.h"
#include "token.h"
#include "tree.h"

// Lua's constructors store their list items every 50 (LFIELDS_PER_FLUSH):
// until then each holds a register.
constexpr long VESK_LUA_FLUSH = 50;
// Registers that a function may have in use (Lua 5.1 fails past 248), and
// the room that an open table keeps: its pending items and one nested table.
constexpr int VESK_LUA_MAX_REGISTERS = 240;
constexpr int VESK_LUA_TABLE_ROOM = VESK_LUA_FLUSH + 2;
// LuaJIT's indices up to this take no constant.
constexpr long VESK_LUA_SHORT_INDEX = 32767;

enum vesk_lua_level_kind { VESK_LUA_BLOCK, VESK_LUA_INNER_BLOCK, VESK_LUA_VALUE };

// An open table.
struct vesk_lua_level {
  vesk_lua_level_kind kind;
  bool keyed;         // items have keys: a block or a struct value
  bool statement;     // a split closed its constructor: its items are statements
  bool continuation;  // an array's elements go into c = { ... } now
  long count;         // items begun; for an array, the index of the last
  long base;          // elements before the continuation
  int registers;      // registers in use with this table, its pending items aside
  // The key of the open item, as written in a constructor ("name = " or
  // ["name"] = ): the way from this table to the next one.
  const char *key;
  size_t key_length;
  vesk_def_node *fields;  // a struct value's definition: its keys are counted with the table,
  bool keys_each;         // or, for a wide one, each as it is written
  // What the kernels may do here: take its items (they are a
  // constructor's), write a key before a nested table (one fits), close it
  // (with the plain closer).
  bool runs, may_open, plain_close;
};

struct vesk_lua_chunk {
  vesk_writer *out;
  bool module;
  bool in_function;  // a function after the main chunk is open
  bool locals;       // t and c are declared in the function being written
  int depth;
  int t_level;                                    // the level whose table t holds, else 0
  long constants, objects, numbers;               // used by the function being written
  long items_left;                                // items that surely fit in it
  long local_names;                               // its declarations of locals
  int base_registers;                             // its locals'
  int item_registers;                             // in use before the item begun last
  unsigned stamp;                                 // keys written in it carry it
  // The way to levels[1]: "data", "header", or record[NAME].
  const char *root;
  vesk_token *record_name;
  bool record_root;
  // The key of the variable being written in a block (the grammar's name
  // buffer is not kept).
  char *name_key;
  size_t name_key_capacity;
  // Last, so that a run that opens few touches one page of the whole.
  vesk_lua_level levels[VESK_LUA_MAX_DEPTH + 1];  // levels[1] is a block's table; levels[0] takes no runs
};

// One chunk is written per run.
extern vesk_lua_chunk vesk_lua_chunk_state;

inline int vesk_lua_depth(void) { return vesk_lua_chunk_state.depth; }

// The grammar is done with the value whose table was the level-th open:
// if it was cut short, its tables are dropped unclosed.
void vesk_lua_drop_value(int level);
inline void vesk_lua_value_ended(int level) {
  if (vesk_lua_chunk_state.depth >= level) vesk_lua_drop_value(level);
}

// A struct of more fields than this has its keys counted each time.
constexpr size_t VESK_LUA_FIELDS_AT_ONCE = 1024;

// The keys of the fields of the struct value just opened, counted for the
// function once; those of a wide one are counted as they are written.
inline void vesk_lua_count_fields(vesk_def_node *fields) {
  vesk_lua_chunk &ch = vesk_lua_chunk_state;
  if (fields->field_count > VESK_LUA_FIELDS_AT_ONCE) {
    ch.levels[ch.depth].keys_each = true;
    return;
  }
  if (fields->fields_stamp == ch.stamp) return;
  fields->fields_stamp = ch.stamp;
  long n = static_cast<long>(fields->field_count);
  ch.constants += n;
  ch.objects += n;
  ch.items_left -= n;
}

// Registers that the next item of level l finds in use.
inline int vesk_lua_registers_at_item(const vesk_lua_level &l) {
  if (l.statement && !l.continuation) return vesk_lua_chunk_state.base_registers + 1;
  return l.registers + static_cast<int>(l.keyed ? 0 : (l.count - l.base) % VESK_LUA_FLUSH);
}

// After a run that wrote spent values and keys, new_keys of them keys new
// to the function: the counts.
inline void vesk_lua_count_run(long spent, long new_keys) {
  vesk_lua_chunk &ch = vesk_lua_chunk_state;
  ch.constants += spent;
  ch.objects += new_keys;
  ch.items_left -= spent;
}

// Opens the table of a value as the item begun last (or a block's), with
// the registers in use before it.
inline void vesk_lua_push(vesk_lua_level_kind kind, bool keyed, int registers, vesk_def_node *fields) {
  vesk_lua_chunk &ch = vesk_lua_chunk_state;
  const vesk_lua_level &parent = ch.levels[ch.depth];
  vesk_lua_level &l = ch.levels[++ch.depth];
  l.kind = kind;
  l.keyed = keyed;
  l.statement = l.continuation = false;
  l.count = l.base = 0;
  l.registers = registers;  // key: set by the item that opens a table in it
  l.fields = fields;
  l.keys_each = false;
  l.runs = true;
  l.may_open = !keyed || registers + 1 + VESK_LUA_TABLE_ROOM <= VESK_LUA_MAX_REGISTERS;
  l.plain_close = kind == VESK_LUA_VALUE && !(parent.statement && !parent.continuation);
  ch.objects++;  // the table's template
  ch.items_left--;
}

// ---- a record's frame in one piece ----

// The longest text that vesk_write_lua_record_frame writes: "record",
// ["NAME"] = { for a name of 16 characters with its quotes, "data = {".
constexpr size_t VESK_LUA_RECORD_FRAME = 6 + 1 + VESK_BLOCK16 + 6 + 9;

// Whether the next record, with a data table first in it, may be opened by
// vesk_write_lua_record_frame: at the top level with nothing open or
// waiting (a closer may have left tables of a value cut short, which the
// prefix drops), with room in the function being written for both tables
// and room in the writer's block for the whole text, so that nothing is
// split, broken or handed to the stream.
inline bool vesk_lua_record_frame_fits(const vesk_writer *out) {
  const vesk_lua_chunk &ch = vesk_lua_chunk_state;
  return vesk_fast_paths && vesk_lua_shape.depth == 0 && vesk_lua_shape.wait == VESK_LUA_NOTHING &&
         ch.items_left > 0 && ch.base_registers + 2 + VESK_LUA_TABLE_ROOM <= VESK_LUA_MAX_REGISTERS &&
         out->used + VESK_LUA_RECORD_FRAME + VESK_COPY_PADDING <= VESK_WRITER_BLOCK;
}

// Where vesk_lua_record_frame_fits: record["NAME"] = { and data = { at once,
// the chunk's state and the shape left as vesk_write_lua_record_prefix,
// vesk_write_lua_record_open and vesk_write_lua_block_open(out, "data")
// leave them.  The name is a string token of at most 16 characters with
// nothing to escape, and with more than 16 readable bytes.
void vesk_write_lua_record_frame(vesk_writer *out, const vesk_token *name);

// Whether the record's data table and the record's own may be closed by
// vesk_write_lua_record_frame_close: the two are the open tables, neither
// split into statements, and nothing waits.
inline bool vesk_lua_record_frame_closes(void) {
  const vesk_lua_chunk &ch = vesk_lua_chunk_state;
  return vesk_lua_shape.depth == 2 && vesk_lua_shape.wait == VESK_LUA_NOTHING && ch.depth == 2 &&
         !ch.levels[1].statement && !ch.levels[2].statement;
}

// Where vesk_lua_record_frame_closes: "} ," and "}", as
// vesk_write_lua_inner_block_close and vesk_write_lua_block_close write
// them one after the other.
void vesk_write_lua_record_frame_close(vesk_writer *out);

void vesk_lua_value_open_slow(vesk_writer *out, vesk_def_node *fields);

// A struct value's table (fields: its definition) or an array value's
// (null), as an element of the array being written or after the key just
// written.  Most open inside a constructor with room to spare: those are
// written here.
inline void vesk_write_lua_value_open(vesk_writer *out, vesk_def_node *fields) {
  vesk_lua_chunk &ch = vesk_lua_chunk_state;
  vesk_lua_level &p = ch.levels[ch.depth];
  if (ch.depth && !p.statement && ch.items_left > 0 && (!fields || fields->fields_marked)) {
    int registers = ch.item_registers;
    if (!p.keyed) {
      registers = vesk_lua_registers_at_item(p);
      if (registers + 1 + VESK_LUA_TABLE_ROOM > VESK_LUA_MAX_REGISTERS || p.count - p.base >= VESK_LUA_SHORT_INDEX)
        return vesk_lua_value_open_slow(out, fields);
      ch.item_registers = registers;
      p.count++;
    }
    vesk_write(out, "{ ");
    vesk_lua_shape_value(true);
    vesk_lua_push(VESK_LUA_VALUE, fields != nullptr, registers + 1, fields);
    if (fields) vesk_lua_count_fields(fields);
    return;
  }
  vesk_lua_value_open_slow(out, fields);
}

#endif
