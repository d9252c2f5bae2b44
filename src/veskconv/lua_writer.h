// The converter's Lua writer: everything that knows Lua's syntax.  The
// prologue and the frames of blocks and values, keys, strings and numbers,
// and the one test of whether a string needs an escape.
#ifndef VESK_CONV_LUA_WRITER_H
#define VESK_CONV_LUA_WRITER_H

#include <cstddef>
#include <cstring>
#include <string_view>

#include "block16.h"
#include "config.h"
#include "lua_shape.h"
#include "output.h"
#include "tokenizer.h"
#include "tree.h"

// ---- the chunk ----

// The chunk is written as it is read, and kept under the limits of every
// Lua it is written for (Lua 5.1 to 5.4 and LuaJIT 2.1): the writer knows
// the tables that are open and what the Lua function being written has
// used of each interpreter's limits.  Where the next item would pass one,
// it splits: it closes the open constructors, goes on in a new function
// where a function's limits were the cause, and writes the rest of each
// table that was open as statements on it (see lua_chunk.cc).  Output that
// stays under every limit is written as if there were none.

// Starts a chunk on out: the prologue.  module: the tables are locals,
// and the chunk returns them (vesk2lua --module).
void vesk_lua_begin_chunk(vesk_writer *out, bool module);
// Ends it: what a split left open, and the return of a module.
void vesk_lua_end_chunk(vesk_writer *out);

// Struct and array values nest no deeper, counting the tables of the
// blocks around them (data, and a header or record around that): the
// deepest that all five interpreters load, with room for the C calls
// (require, pcall) of a host that loads the chunk.
constexpr int VESK_LUA_MAX_DEPTH = 180;
// The tables open now, the blocks' among them: vesk_lua_depth
// (lua_chunk.h).

// ---- frames ----

// What stands after a value inside a table constructor.  The writer
// replaces it where a split made the table's items statements.
inline constexpr char VESK_LUA_AFTER_FIELD[] = ", ";
inline constexpr char VESK_LUA_AFTER_VARIABLE[] = ",\n";
inline constexpr char VESK_LUA_VALUE_CLOSE[] = "},\n";

// Every piece below also tells the shape of the chunk (lua_shape.h) what it
// stands for, and the value-run kernel the closers it writes.

// A top-level table: "data = {", then its variables, then "}" and a blank
// line; inside a header or a record, "data = {" opens the data table, and
// the inner close ends it with "} ,".
void vesk_write_lua_block_open(vesk_writer *out, std::string_view name);
void vesk_write_lua_block_close(vesk_writer *out);
void vesk_write_lua_inner_block_close(vesk_writer *out);

// "record", then ["name"] = { for each record block.
void vesk_write_lua_record_prefix(vesk_writer *out);
void vesk_write_lua_record_open(vesk_writer *out, const vesk_token *name);

// A struct value's table, or an array value's: vesk_write_lua_value_open
// (lua_chunk.h).
void vesk_write_lua_value_close(vesk_writer *out);

// The fields of a struct definition whose names are all different need no
// more care; a field named like an earlier one is written after a split,
// as a statement after the table's constructor, so that every Lua keeps
// its value, the last.  Marks the fields of fields once.
void vesk_lua_mark_repeated_fields(vesk_def_node *fields);

// ---- strings ----

// The characters that cannot stand as they are between Lua's double quotes
// (the NUL among them): each is written with an escape.  The one list of
// them, for vesk_lua_string_stands and for the fast paths.
inline constexpr char VESK_LUA_STRING_SPECIALS[] = {'\\', '"', '\n', '\r', '\0'};

// The bits of the 16 bytes of x that are such characters.
inline unsigned vesk_lua_specials16(vesk_block16 x) { return vesk_mask16_any_of(x, VESK_LUA_STRING_SPECIALS); }

struct vesk_lua_special_table {
  bool special[256];
  constexpr vesk_lua_special_table() : special{} {
    for (char c : VESK_LUA_STRING_SPECIALS) special[static_cast<unsigned char>(c)] = true;
  }
};
inline constexpr vesk_lua_special_table vesk_lua_specials;

// Whether the string text of n characters at s (with its two quotes) needs
// no escape between the quotes, so that it stands in Lua as it is.  padded:
// 16 bytes after the opening quote may be read, and a short string is
// tested as one block, without a loop whose exit depends on its length.
inline bool vesk_lua_string_stands(const char *s, size_t n, bool padded) {
  if (vesk_fast_paths && padded && n <= VESK_BLOCK16 + 2)
    return (vesk_lua_specials16(vesk_load16(s + 1)) & ((1u << (n - 2)) - 1)) == 0;
  for (size_t i = 1; i + 1 < n; i++)
    if (vesk_lua_specials.special[static_cast<unsigned char>(s[i])]) return false;
  return true;
}

inline bool vesk_lua_string_stands(const vesk_token *xt) {
  return vesk_lua_string_stands(xt->string, xt->length, xt->capacity > VESK_BLOCK16);  // at least the two quotes
}

// A string token as a Lua string that every Lua reads alike.  In a
// double-quoted string an escape that Lua 5.4 reads keeps its meaning, in
// a form that Lua 5.1 reads too (a character's decimal escape for \x, \u{}
// and the rest), and one that Lua 5.4 rejects is written as the backslash
// and the characters after it.  Single-quoted ones take the backslash and
// the double quote literally.
void vesk_write_lua_string(vesk_writer *out, const vesk_token *xt);

// The length of the escape at s[i], a backslash in a double-quoted string
// whose closing quote is s[end], as Lua 5.4 reads it (at least 2); 0 when
// Lua 5.4 rejects it and vesk_write_lua_string keeps the backslash as a
// character.
size_t vesk_lua_escape_length(const char *s, size_t i, size_t end);

// The bytes of the Lua string that vesk_write_lua_string makes of the
// string token xt, without its quotes, at to, which holds xt->length
// bytes (no escape gives more bytes than its text has); returns how many.
size_t vesk_lua_string_bytes(const vesk_token *xt, char *to);

// ---- numbers ----

// Lua 5.3 and later read "-9223372036854775808" as the negation of a
// number too large for an integer, a float; the integer is written as an
// expression of the same value that every Lua folds into one constant (an
// integer where Lua has them, the same double where it has not).
constexpr char VESK_LEAST_INTEGER[] = "-9223372036854775808";
constexpr char VESK_LEAST_INTEGER_LUA[] = "(-9223372036854775807-1)";
constexpr size_t VESK_LEAST_INTEGER_LENGTH = sizeof VESK_LEAST_INTEGER - 1;

// Whether a number of n characters at s is written as it stands: no "+" in
// front, a digit after a leading point (s[n] may be read), no sign at the
// end, no "-" before a zero or a point, which may begin a negative zero,
// and not the 20 characters of the least 64-bit integer.  Otherwise
// vesk_write_lua_number mends it.
inline bool vesk_lua_number_stands(const char *s, size_t n) {
  char last = s[n - 1];
  return s[0] != '+' && !(s[0] == '.' && (s[1] < '0' || s[1] > '9')) && !(s[0] == '-' && (s[1] == '0' || s[1] == '.')) &&
         last != '+' && last != '-' && !(n == VESK_LEAST_INTEGER_LENGTH && s[0] == '-' && s[1] == '9');
}

// A number token as Lua reads it with the value written.  Returns whether
// it is written as an expression, not a constant: a negative zero is, as
// Lua 5.1 takes 0 and -0 in one function for one constant.
bool vesk_write_lua_number(vesk_writer *out, const vesk_token *xt);

// ---- keys ----

// The key of a name as a constructor writes it, "name = ", or ["name"] =
// for a name that Lua reserves, into to (room for the name and 7 more):
// returns its length.
size_t vesk_lua_key_text(std::string_view name, char *to);

// A field's key, as vesk_lua_key_text makes it, kept in the node: made on
// first use, with VESK_COPY_PADDING readable bytes after it.
const char *vesk_make_lua_key(vesk_def_node *field);

inline const char *vesk_lua_key(vesk_def_node *field) { return __builtin_expect(field->key != nullptr, 1) ? field->key : vesk_make_lua_key(field); }

// The key of the next item: a variable of a block (the name written) or a
// field of a struct value.  Its value follows.
void vesk_write_lua_key(vesk_writer *out, std::string_view name);
void vesk_write_lua_key(vesk_writer *out, vesk_def_node *field);

// ---- values ----

// A string or number token as the next element of an array, or after its
// key, followed by after (VESK_LUA_AFTER_FIELD or VESK_LUA_AFTER_VARIABLE).
void vesk_lua_scalar(vesk_writer *out, const vesk_token *xt, const char *after, size_t after_length);

template <size_t N>
inline void vesk_write_lua_scalar(vesk_writer *out, const vesk_token *xt, const char (&after)[N]) {
  vesk_lua_scalar(out, xt, after, N - 1);
}

#endif
