// The shape of the Lua chunk being written: the tables open in it, what the
// Lua function being written has used of each interpreter's limits, and the
// splits that keep every function under them (see lua_writer.h).
//
// A split closes every open constructor, innermost first, and goes on
// with each table that was open as statements on it.  The local t holds
// the table that the next statement is about (t = data.items[7].stats),
// items with keys become assignments (t.hp = 5), and the elements of an
// array go into a new constructor c that a loop then appends
// (c = { ... } for i = 1, #c do t[40000 + i] = c[i] end).  A split made
// because a function is full first ends it and opens the next:
// ;(function() local t, c ... end)().  Statements run after the
// constructors they follow, so a key given twice is written as a statement
// the second time, and every Lua keeps the value given last.
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <libiberty/libiberty.h>

#include "lua_writer.h"
#include "lua_chunk.h"

namespace {

// The limits, found by loading generated chunks in each interpreter:
// - Lua 5.1: 262143 constants in a function ("constant table overflow");
//   at most 248 registers in use ("function or expression too complex");
//   200 syntax levels ("chunk has too many syntax levels").
// - Lua 5.2 and 5.3: constants are no bound; registers as in 5.1 (5.3:
//   254); 200 syntax levels ("too many C levels").
// - Lua 5.4: 33554431 constants; 254 registers ("function or expression
//   needs too many registers"); syntax levels take C stack: 195 levels of
//   tables counting the block's load from a main chunk, one less for each
//   C call around the load ("C stack overflow").
// - LuaJIT 2.1: 65536 object constants (strings, table templates,
//   functions) and 65536 number constants in a function ("function at line
//   N has more than 65536 constants"); 196 levels of tables.  A
//   constructor's constant keys and values go into its template and count
//   for nothing; a table element at index 32768 or later takes a number
//   constant for its index, as does an element that is no constant.
// - All: a constructor keeps up to 50 list items in registers before it
//   stores them (LFIELDS_PER_FLUSH), and each open constructor holds one.
//   A function declares at most 32767 locals in all ("too many local
//   variables"; LuaJIT 65476), a numeric for loop four of them.
// The bounds below keep a margin under the smallest of each.
constexpr long MAX_CONSTANTS = 262143 - 256;
constexpr long MAX_OBJECTS = 65536 - 256;
constexpr long MAX_NUMBERS = 65536 - 256;
constexpr int MAX_REGISTERS = VESK_LUA_MAX_REGISTERS;
constexpr long SHORT_INDEX = VESK_LUA_SHORT_INDEX;
// Room that an open table keeps: its pending items and one nested table.
constexpr int TABLE_ROOM = VESK_LUA_TABLE_ROOM;
// What one item costs at most, besides the way to its table.
constexpr long ITEM_COST = 8;
constexpr long MAX_LOCAL_NAMES = 32767 - 256;
constexpr long LOOP_LOCALS = 4;  // for i = ...: the loop's three and i

// The key of the data table in a header or a record.
constexpr char INNER_KEY[] = "data = ";

using level = vesk_lua_level;
using chunk = vesk_lua_chunk;
constexpr vesk_lua_level_kind BLOCK = VESK_LUA_BLOCK, INNER_BLOCK = VESK_LUA_INNER_BLOCK, VALUE = VESK_LUA_VALUE;

chunk &ch = vesk_lua_chunk_state;
unsigned next_stamp = 1;  // keys of every run and function apart, also across runs

level &top() { return ch.levels[ch.depth]; }

void write(std::string_view s) { vesk_write(ch.out, s); }

// A literal: its length is known, and the copy is inlined.
template <size_t N>
void write(const char (&s)[N]) {
  vesk_write(ch.out, s);
}

// In decimal, without the C library's printf: a run that writes no message
// then never touches the pages of its code.
void write_number(long n) {
  char text[24];
  char *end = std::to_chars(text, text + sizeof text, n).ptr;
  vesk_write(ch.out, text, static_cast<size_t>(end - text));
}

// ---- the function being written ----

void count_items_left(void) {
  long left = MAX_CONSTANTS - ch.constants;
  if (MAX_OBJECTS - ch.objects < left) left = MAX_OBJECTS - ch.objects;
  if (MAX_NUMBERS - ch.numbers < left) left = MAX_NUMBERS - ch.numbers;
  ch.items_left = left / 2 - ITEM_COST;  // an item takes two at most
}


void start_counts(void) {
  ch.constants = ch.objects = ch.numbers = 0;
  ch.local_names = 2;  // t and c
  count_items_left();
  ch.stamp = next_stamp++;
  // A function's locals are t and c; the main chunk's a module's tables too.
  ch.base_registers = ch.in_function ? 2 : (ch.module ? 3 : 0) + (ch.locals ? 2 : 0);
}

// Ends the function being written, if one is, and opens the next.
void next_function(void) {
  if (ch.in_function) write("end)()\n");
  write(";(function()\nlocal t, c\n");  // the ";" keeps "(" from calling what stands before
  ch.in_function = true;
  ch.locals = true;
  start_counts();
}

bool fits(long constants, long objects, long numbers) {
  return ch.constants + constants <= MAX_CONSTANTS && ch.objects + objects <= MAX_OBJECTS &&
         ch.numbers + numbers <= MAX_NUMBERS;
}

void use(long constants, long objects, long numbers) {
  ch.constants += constants;
  ch.objects += objects;
  ch.numbers += numbers;
  count_items_left();
}


// ---- the way to a table ----

// The key text without its " = ", as an index: .name or ["name"].
void write_index(const char *key, size_t key_length) {
  if (key[0] != '[') write(".");
  vesk_write(ch.out, key, key_length - 3);
}

void write_root(void) {
  if (ch.record_root) {
    write("record[");
    vesk_write_lua_string(ch.out, ch.record_name);
    write("]");
  } else {
    write(ch.root);
  }
}

// What the statement t = ... for the table of level d costs at most.
long way_cost(int d) { return 2L * d + 2; }

// t becomes the table of level d.
void navigate(int d) {
  if (ch.t_level == d) return;
  write("t = ");
  write_root();
  use(1, 1, 0);
  for (int i = 1; i < d; i++) {
    const level &l = ch.levels[i];
    if (l.keyed) {
      write_index(l.key, l.key_length);
      use(1, 1, 0);
    } else {
      write("[");
      write_number(l.count);
      write("]");
      use(1, 0, 1);
    }
  }
  write("\n");
  ch.t_level = d;
}

// What the kernels may do at level d: take its items while they are items
// of a constructor, write a key before a nested table while one fits, and
// close it while its closer is the plain one.
void set_run_flags(int d) {
  level &l = ch.levels[d];
  const level *parent = d > 1 ? &ch.levels[d - 1] : nullptr;
  l.runs = !l.statement || l.continuation;
  l.may_open = !l.keyed || l.registers + 1 + TABLE_ROOM <= MAX_REGISTERS;
  l.plain_close = !l.statement && l.kind == VALUE && !(parent && parent->statement && !parent->continuation);
}

// ---- closing ----

// The merge of an array's continuation into its table (t holds it).
void end_continuation(level &l) {
  write("}\nfor i = 1, #c do t[");
  write_number(l.base);
  write(" + i] = c[i] end\n");
  use(2, 0, 2);
  ch.local_names += LOOP_LOCALS;
  l.continuation = false;
  l.runs = false;
}

// The text that closes the constructor of level d.
VESK_ALWAYS_INLINE void write_closer(int d) {
  const level &l = ch.levels[d];
  const level *parent = d > 1 ? &ch.levels[d - 1] : nullptr;
  bool statement_value = parent && parent->statement && !parent->continuation;
  switch (l.kind) {
    case BLOCK: write("}\n\n"); break;
    case INNER_BLOCK:
      if (statement_value)
        write("}\n\n");
      else
        write("} ,\n\n");
      break;
    case VALUE:
      if (statement_value)
        write("}\n");
      else
        write(VESK_LUA_VALUE_CLOSE);
      break;
  }
}

// Closes the open constructors and makes every open table's items
// statements; in a new function when this one is full.
void split(bool new_function) {
  for (int d = ch.depth; d >= 1; d--) {
    level &l = ch.levels[d];
    if (l.statement) {
      if (l.continuation) end_continuation(l);
      break;  // the levels outside were split before
    }
    write_closer(d);
  }
  for (int d = 1; d <= ch.depth; d++) {
    ch.levels[d].statement = true;
    set_run_flags(d);
  }
  ch.t_level = 0;
  if (new_function) {
    next_function();
  } else if (!ch.locals) {
    write("local t, c\n");
    ch.locals = true;
    ch.base_registers += 2;
  }
}

int registers_at_item(const level &l) { return vesk_lua_registers_at_item(l); }

// ---- items ----

// Begins the next item of the innermost table, a key's or an element's:
// splits first where the item might pass a limit, and writes what a split
// table needs before it.  table: the item is (or, for a key, may be) a
// nested table.
VESK_ALWAYS_INLINE void begin_item(bool table, bool repeated) {
  level &l = top();
  bool room = registers_at_item(l) + 1 + (table ? TABLE_ROOM : 0) <= MAX_REGISTERS;
  bool way = !l.statement || ch.t_level == ch.depth;
  long cost = ITEM_COST + (way ? 0 : way_cost(ch.depth));
  if (!fits(cost, cost, cost))
    split(true);
  else if (!room || (repeated && !l.statement))
    split(false);
  if (l.statement) {
    if (!l.keyed && !l.continuation) {
      if (ch.local_names + LOOP_LOCALS > MAX_LOCAL_NAMES) split(true);  // the loop that follows must fit
      navigate(ch.depth);
      write("c = { ");
      l.continuation = true;
      l.base = l.count;
      l.registers = ch.base_registers + 1;
      set_run_flags(ch.depth);
      use(0, 1, 0);
    } else if (l.keyed) {
      navigate(ch.depth);
      write("t");
    }
  }
  ch.item_registers = registers_at_item(l);
  l.count++;
  if (!l.keyed && (l.count - l.base > SHORT_INDEX) && table) use(0, 0, 1);
}

// A nested table, the item begun last (or a block).
VESK_ALWAYS_INLINE void push(vesk_lua_level_kind kind, bool keyed) {
  if (ch.depth == VESK_LUA_MAX_DEPTH) abort();  // the grammar ends the run before
  vesk_lua_push(kind, keyed, (ch.depth ? ch.item_registers : ch.base_registers) + 1, nullptr);
}

// Drops the tables above level d that were left open (a value cut short).
void drop_to(int d) {
  if (ch.depth > d) ch.depth = d;
  if (ch.t_level > d) ch.t_level = 0;
}

// Closes the innermost table at its end.
VESK_ALWAYS_INLINE void close_top(void) {
  level &l = top();
  if (!l.statement)
    write_closer(ch.depth);
  else if (l.continuation)
    end_continuation(l);
  else if (l.kind != VALUE)
    write("\n");
  if (ch.t_level == ch.depth) ch.t_level = 0;
  ch.depth--;
}

void set_key(level &l, const char *key, size_t key_length) {
  l.key = key;
  l.key_length = key_length;
}

// The key of a name, as the constructors write it, kept for the way.
void keep_name_key(std::string_view name) {
  size_t need = name.size() + 8;
  if (need > ch.name_key_capacity) {
    free(ch.name_key);
    ch.name_key_capacity = need * 2;
    ch.name_key = static_cast<char *>(xcalloc(ch.name_key_capacity, 1));
  }
  size_t n = vesk_lua_key_text(name, ch.name_key);
  set_key(top(), ch.name_key, n);
}

// Clears the state for the next chunk.  The levels above the first are
// left as they are: vesk_lua_push sets each one as it opens it, and
// clearing them all would touch pages that a small chunk never uses.
void clear_chunk(void) {
  free(ch.name_key);
  vesk_destroy_token(ch.record_name);
  constexpr size_t head = offsetof(chunk, levels) + sizeof(level), tail = offsetof(chunk, levels) + sizeof ch.levels;
  memset(static_cast<void *>(&ch), 0, head);
  memset(reinterpret_cast<char *>(&ch) + tail, 0, sizeof(chunk) - tail);
}

}  // namespace

// ---- the chunk ----

void vesk_lua_begin_chunk(vesk_writer *out, bool module) {
  clear_chunk();
  ch.out = out;
  ch.module = module;
  ch.record_name = vesk_create_token();
  start_counts();
  write(module ? "-- generated by vesk2lua\n\nlocal record, data, header = {}\n\n"
               : "-- generated by vesk2lua\n\nrecord = {}\n\n");
  vesk_lua_shape_reset();
}

void vesk_lua_end_chunk(vesk_writer *out) {
  (void)out;
  drop_to(0);
  if (ch.in_function) write("end)()\n");
  if (ch.module) write("return { record = record, data = data, header = header }\n");
  clear_chunk();
}


// ---- frames ----

void vesk_write_lua_block_open(vesk_writer *, std::string_view name) {
  vesk_lua_shape_block_open();
  if (ch.depth == 0) {  // a block at the top level
    if (!fits(ITEM_COST, ITEM_COST, ITEM_COST)) next_function();
    write(name);
    write(" = {\n");
    push(BLOCK, true);
    ch.root = name == "header" ? "header" : "data";
    ch.record_root = false;
    use(1, 1, 0);
    return;
  }
  // The data table of a header or a record.
  drop_to(1);
  set_key(top(), INNER_KEY, sizeof INNER_KEY - 1);
  level &l = top();
  if (vesk_fast_paths && !l.statement && l.keyed && fits(ITEM_COST, ITEM_COST, ITEM_COST) &&
      l.registers + 1 + TABLE_ROOM <= MAX_REGISTERS) {
    // The item as begin_item begins it in a constructor with room: no
    // split, no way to write.
    ch.item_registers = l.registers;
    l.count++;
  } else {
    begin_item(true, false);
  }
  use(1, 1, 0);
  if (top().statement) write(".");
  vesk_write_cursor c = vesk_writer_cursor(ch.out);
  char *to;
  size_t n = name.size();
  if (vesk_fast_paths && n - 4 <= 4 && (to = vesk_writer_reserve(&c, n + 5))) {
    // "data" or "header": two words of 4, the second overlapping the first,
    // in place of a call of memcpy for a length it does not know.
    memcpy(to, name.data(), 4);
    memcpy(to + n - 4, name.data() + n - 4, 4);
    memcpy(to + name.size(), " = {\n", 5);
    vesk_writer_commit(&c, to + name.size() + 5);
    vesk_writer_sync(&c);
  } else {
    write(name);
    write(" = {\n");
  }
  push(INNER_BLOCK, true);
}

void vesk_write_lua_block_close(vesk_writer *) {
  vesk_lua_shape_block_close(1);
  if (ch.depth == 0) {  // "record" without its name
    write("}\n\n");
    return;
  }
  drop_to(1);
  close_top();
}

void vesk_write_lua_inner_block_close(vesk_writer *) {
  vesk_lua_shape_block_close(2);
  drop_to(2);
  if (ch.depth == 2) close_top();
}

void vesk_write_lua_record_prefix(vesk_writer *) {
  drop_to(0);
  if (!fits(ITEM_COST, ITEM_COST, ITEM_COST)) next_function();
  write("record");
  vesk_lua_shape_record_prefix();
}

// The record's name, kept for the way to its tables after a split.
namespace {
inline void keep_record_name(const vesk_token *name) {
  vesk_token *copy = ch.record_name;
  copy->length = 0;
  if (name->length < VESK_BLOCK16 && name->capacity > VESK_BLOCK16 && copy->capacity > VESK_BLOCK16) {  // one block
    memcpy(copy->string, name->string, VESK_BLOCK16);
  } else {
    vesk_reserve_token(copy, name->length + 1);
    memcpy(copy->string, name->string, name->length);
  }
  copy->string[name->length] = '\0';
  copy->length = name->length;
  copy->quote = name->quote;
}
}  // namespace

void vesk_write_lua_record_open(vesk_writer *, const vesk_token *name) {
  keep_record_name(name);
  vesk_write_cursor c = vesk_writer_cursor(ch.out);
  char *to;
  if (vesk_fast_paths && name->length <= VESK_BLOCK16 && name->capacity > VESK_BLOCK16 && vesk_lua_string_stands(name) &&
      (to = vesk_writer_reserve(&c, name->length + 7))) {  // a name that stands as it is, in one reservation
    to[0] = '[';
    memcpy(to + 1, name->string, VESK_BLOCK16);
    memcpy(to + 1 + name->length, "] = {\n", 6);
    vesk_writer_commit(&c, to + 7 + name->length);
    vesk_writer_sync(&c);
  } else {
    write("[");
    vesk_write_lua_string(ch.out, name);
    write("] = {\n");
  }
  vesk_lua_shape_record_open();
  push(BLOCK, true);
  ch.record_root = true;
  use(1, 1, 0);
}

void vesk_write_lua_record_frame(vesk_writer *, const vesk_token *name) {
  // The state first, while no store of text may have changed it: the
  // prefix drops the tables of a value cut short (drop_to(0)), and the
  // depth is known.
  ch.depth = 0;
  if (ch.t_level > 0) ch.t_level = 0;
  vesk_lua_shape.depth = 2;
  vesk_lua_shape.wait = VESK_LUA_NOTHING;
  // The record's table, with the data table as its first item begun...
  push(BLOCK, true);
  ch.record_root = true;
  level &r = top();
  set_key(r, INNER_KEY, sizeof INNER_KEY - 1);
  ch.item_registers = r.registers;
  r.count++;
  // ... and the data table, each with its key's constant and object.
  ch.constants += 2;
  ch.objects += 2;
  count_items_left();
  push(INNER_BLOCK, true);
  keep_record_name(name);
  size_t n = name->length;
  vesk_write_cursor c = vesk_writer_cursor(ch.out);
  char *to = c.at;  // the room is known (vesk_lua_record_frame_fits)
  memcpy(to, "record[", 7);
  memcpy(to + 7, name->string, VESK_BLOCK16);
  memcpy(to + 7 + n, "] = {\ndata = {\n", 15);
  vesk_writer_commit(&c, to + 7 + n + 15);
  vesk_writer_sync(&c);
}

void vesk_write_lua_record_frame_close(vesk_writer *) {
  vesk_write(ch.out, "} ,\n\n}\n\n");
  vesk_lua_shape.depth = 0;
  vesk_lua_shape.wait = VESK_LUA_NOTHING;
  ch.depth = 0;
  ch.t_level = 0;
}

// ---- values ----

void vesk_lua_value_open_slow(vesk_writer *, vesk_def_node *fields) {
  if (!top().keyed) begin_item(true, false);
  write("{ ");
  vesk_lua_shape_value(true);
  if (fields && !fields->fields_marked) vesk_lua_mark_repeated_fields(fields);
  push(VALUE, fields != nullptr);
  top().fields = fields;
  if (fields) vesk_lua_count_fields(fields);
}

void vesk_write_lua_value_close(vesk_writer *) {
  vesk_lua_shape_value_close();
  if (ch.depth > 0 && top().kind == VALUE) close_top();
}

void vesk_lua_drop_value(int level) { drop_to(level - 1); }

void vesk_lua_mark_repeated_fields(vesk_def_node *fields) {
  fields->fields_marked = true;
  fields->field_count = 0;
  // The opener, each field's key, a value of at most 16 and the separator,
  // and the closer.
  size_t room = 2 + sizeof VESK_LUA_VALUE_CLOSE - 1;
  for (vesk_def_node *f = fields->child; f; f = f->next) {
    vesk_set_def_repeated(f, vesk_find_def_node_by_name(fields, f->name) != f);
    fields->field_count++;
    vesk_lua_key(f);
    room += f->key_length + VESK_BLOCK16 + sizeof VESK_LUA_AFTER_FIELD - 1;
  }
  fields->fields_room = room;
}

void vesk_write_lua_key(vesk_writer *, vesk_def_node *field) {
  const char *key = vesk_lua_key(field);
  begin_item(true, field->repeated && top().kind == VALUE);
  if (top().fields && !top().keys_each)
    vesk_lua_count_fields(top().fields);  // as the kernel counts them: with the table, once a function
  else
    use(1, 1, 0);
  set_key(top(), key, field->key_length);
  if (top().statement) {
    write_index(key, field->key_length);
    write(" = ");
  } else {
    vesk_write_padded(ch.out, key, field->key_length);
  }
  vesk_lua_shape_key();
}

void vesk_write_lua_key(vesk_writer *, std::string_view name) {
  if (ch.depth == 0) return;  // the grammar writes keys in blocks only
  keep_name_key(name);
  begin_item(true, false);
  use(1, 1, 0);  // a name's key, each time, as the variable kernel counts it
  const level &l = top();
  if (l.statement) {
    write_index(l.key, l.key_length);
    write(" = ");
  } else {
    vesk_write(ch.out, l.key, l.key_length);
  }
  vesk_lua_shape_key();
}

void vesk_lua_scalar(vesk_writer *, const vesk_token *xt, const char *after, size_t after_length) {
  vesk_lua_shape_value(false);
  if (ch.depth > 0 && !top().keyed) begin_item(false, false);
  bool statement = ch.depth > 0 && top().statement && !top().continuation;
  use(1, statement ? 1 : 0, statement ? 1 : 0);
  if (xt->type == TT_STRING)
    vesk_write_lua_string(ch.out, xt);
  else if (vesk_write_lua_number(ch.out, xt))
    use(2, 0, 2);  // an expression, no constant: LuaJIT stores it as an element of its own
  if (statement)
    write("\n");
  else
    vesk_write(ch.out, after, after_length);
}

// ---- the kernels ----

// The state is 12 KB, of which a run touches the fields and the first levels.
// GCC on x86-64 puts it in the section that the linker places after all the
// other variables (.lbss, zero-filled as .bss is), so that the small
// variables of the program share the page of the fields, where they would
// otherwise follow the levels and take pages of their own.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
[[gnu::section(".lbss")]]
#endif
vesk_lua_chunk vesk_lua_chunk_state;
