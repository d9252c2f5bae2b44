// The variable-run kernel of the fast paths: the lines `NAME : VALUE' of a
// data block whose value is a plain scalar, each written as the variable's
// key, the value and ",\n" straight from the reader's window into the
// writer's reservations, the variable found by the characters in the
// window.  The grammar calls it at the top of its loop over the variables
// and goes on token by token where it stops.
#ifndef VESK_CONV_VARIABLE_RUN_H
#define VESK_CONV_VARIABLE_RUN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block16.h"
#include "chain_index.h"
#include "flat_value.h"
#include "lua_chunk.h"
#include "lua_writer.h"
#include "output.h"
#include "plain_token.h"
#include "reader.h"
#include "schema.h"
#include "tokenizer.h"
#include "tree.h"
#include "value_run.h"

struct vesk_variable_run {
  vesk_def_node *variable;  // the variable whose struct or array value was opened
  bool taken;               // a variable was taken: the grammar's input fits again
  // Set by the Lua writer (vesk_lua_begin_variable_run), and counted for it:
  long allowance;  // the lines that the run may write before the writer sees one
  long values;     // scalar values written
  long keys;       // keys written, those of opened tables too
  // The struct and array values taken whole (flat_value.h): their counts,
  // how many, and the variable of the last.
  long flat_constants, flat_objects, flat_items, flat_tables;
  vesk_def_node *flat_variable;
  unsigned serial;  // the data block's (vesk_def_node::given)
  // The variable after the one taken last, tried first: the lines of a
  // block mostly follow the order of the definitions.  The grammar keeps
  // it from run to run.
  vesk_def_node *expected;
};



// Copies the variables from the reader's position on while each is a name
// of the block's definitions (the children of variables), a ":" and a
// value that stands in Lua as it is written.  Ends after the key and the
// opener of a struct or array value (VESK_RUN_OPENS_STRUCT or _ARRAY, with
// run->variable), else in front of the first name that the grammar must
// see (VESK_RUN_STOPPED): an unknown one, one whose line is anything else,
// the block's "}", a token that does not end inside the window, a variable
// given before in the block, a value whose kind may not fit its definition
// (the grammar checks those).  A struct or array value of plain scalars is
// taken whole, as the grammar and the value-run kernel would write it, and
// the run goes on after it as a new run would.
VESK_ALWAYS_INLINE vesk_run_end vesk_copy_variable_run(vesk_reader *in, vesk_writer *out, vesk_def_node *variables,
                                                      vesk_variable_run *run);

// The rest of this header is the kernel's own, inline in the grammar's loop.

// Whether the n bytes at a and at b are the same, reading no byte past
// either: a node's name has nothing readable after its terminator.  Eight
// bytes a compare, the first and the last eight overlapping.
VESK_ALWAYS_INLINE bool vesk_same_bytes(const char *a, const char *b, size_t n) {
  if (n >= 8) {
    uint64_t x, y;
    for (size_t i = 0; i + 8 < n; i += 8) {
      memcpy(&x, a + i, 8);
      memcpy(&y, b + i, 8);
      if (x != y) return false;
    }
    memcpy(&x, a + n - 8, 8);
    memcpy(&y, b + n - 8, 8);
    return x == y;
  }
  if (n >= 4) {
    uint32_t x1, y1, x2, y2;
    memcpy(&x1, a, 4);
    memcpy(&y1, b, 4);
    memcpy(&x2, a + n - 4, 4);
    memcpy(&y2, b + n - 4, 4);
    return ((x1 ^ y1) | (x2 ^ y2)) == 0;
  }
  for (size_t i = 0; i < n; i++)
    if (a[i] != b[i]) return false;
  return true;
}

// Whether the node's name is the n characters at s, 8 bytes readable at
// s: a name of up to 8 in one word (the node's padding holds the rest).
VESK_ALWAYS_INLINE bool vesk_same_name(const vesk_def_node *e, const char *s, size_t n) {
  static_assert(VESK_DEF_NAME_PADDING + 1 >= 8, "a name of one character is read in one word");
  if (n - 1 < 8) {
    uint64_t x, y;
    memcpy(&x, e->name, 8);
    memcpy(&y, s, 8);
    return ((x ^ y) << (64 - 8 * n)) == 0;
  }
  return vesk_same_bytes(e->name, s, n);
}

// The first child of parent named by the n characters at name (no NUL
// among them, 8 bytes readable), as vesk_find_def_node_by_name finds it,
// or null.
VESK_ALWAYS_INLINE vesk_def_node *vesk_find_variable(vesk_def_node *parent, const char *name, size_t n) {
  if (!parent->index) {  // a short chain is walked here; a longer one gets its index there
    vesk_def_node *e = parent->child;
    for (int steps = 0; e && steps < VESK_SHORT_WALK; e = e->next, steps++)
      if (e->name_length == n && vesk_same_name(e, name, n)) return e;
    if (!e) return nullptr;
    return vesk_find_in_chain(&parent->index, parent->child, name, n);
  }
  vesk_chain_index<vesk_def_node> *ix = vesk_current_index(&parent->index, parent->child);
  size_t mask = ix->slot_count - 1, h = vesk_hash_bytes(name, n);
  for (size_t i = h & mask; ix->slots[i].entry; i = (i + 1) & mask) {
    vesk_def_node *e = ix->slots[i].entry;
    if (ix->slots[i].hash == h && e->name_length == n && vesk_same_name(e, name, n)) return e;
  }
  return nullptr;
}

// Whether the plain double-quoted string t, longer than 16, holds nothing
// that Lua needs escaped (a plain string has no backslash and no quote
// inside), 16 characters a test; the window's slack holds the last block.
inline bool vesk_long_string_stands(const unsigned char *b, vesk_span t) {
  size_t inside = t.length - 2;
  const unsigned char *s = b + t.start + 1;
  for (size_t i = 0; i < inside; i += VESK_BLOCK16) {
    unsigned special = vesk_lua_specials16(vesk_load16(s + i));
    if (inside - i < VESK_BLOCK16) special &= (1u << (inside - i)) - 1;
    if (special) return false;
  }
  return true;
}

// The escapes that the Lua writer copies as they are: every Lua reads them
// alike, and the tokenizer warns of none (see write_escape).
struct vesk_copied_escape_table {
  bool copied[256];
  constexpr vesk_copied_escape_table() : copied{} {
    for (const char *c = "abfnrtv\\\"'"; *c; c++) copied[static_cast<unsigned char>(*c)] = true;
  }
};
inline constexpr vesk_copied_escape_table vesk_copied_escapes;

// The length of the double-quoted string at p, of any length, whose
// backslashes each begin such an escape and which holds no other character
// that the writer escapes (a line break, a NUL), ending inside the window;
// else 0.  16 characters a test up to each backslash.
inline size_t vesk_escaped_string_at(const unsigned char *b, size_t p, size_t end) {
  static_assert(!vesk_copied_escapes.copied[VESK_READER_SENTINEL], "an escape cut by the window's end is left");
  size_t i = p + 1;
  while (i < end) {
    unsigned special = vesk_lua_specials16(vesk_load16(b + i));
    if (!special) {
      i += VESK_BLOCK16;
      continue;
    }
    i += vesk_first_bit(special);
    if (i >= end) break;
    if (b[i] == '"') return i + 1 - p;
    if (b[i] != '\\' || !vesk_copied_escapes.copied[b[i + 1]]) break;  // b[i + 1] is at most the sentinel
    i += 2;
  }
  return 0;
}

// The length of the plain value at p that stands in Lua as it is written,
// the shapes of most values first (see the value-run kernel); 0 for any
// other token.  Strings may be of any length.  *kind: the value's kind as
// vesk_plain_value_kind tells it, for the shapes of most values, whose
// tests found it; else 0 (the text tells it).
VESK_ALWAYS_INLINE size_t vesk_standing_value_at(const unsigned char *b, size_t p, size_t end, unsigned *kind) {
  if (size_t n = vesk_short_plain_string_at(b, p, end)) {
    *kind = VESK_GIVES_STRING;
    return n;
  }
  bool integer;
  if (size_t n = vesk_plain_decimal_at(b + p, &integer); n && p + n < end) {
    *kind = integer ? vesk_number_kinds.kind[n - (b[p] == '-')] : VESK_GIVES_NUMBER;
    return n;
  }
  if (size_t n = vesk_plain_exponent_at(b + p); n && p + n < end) {
    *kind = VESK_GIVES_NUMBER;
    return n;
  }
  vesk_span t = vesk_plain_token_at(b, p, end, &vesk_converter_lexicon, 0);
  if (t.length > VESK_BLOCK16 && b[p] == '"') return vesk_long_string_stands(b, t) ? t.length : 0;
  return vesk_plain_value_stands(b, end, t) ? t.length : 0;
}

// Whether the line's name at b[q] is v's, v an identifier that is the
// first of its name among its siblings, ending inside the window.
VESK_ALWAYS_INLINE bool vesk_variable_here(const vesk_def_node *v, const unsigned char *b, size_t q, size_t end) {
  return v && v->identifier_name && !v->repeated && v->name_length < end - q &&
         vesk_same_name(v, reinterpret_cast<const char *>(b + q), v->name_length) &&
         (vesk_converter_lexicon.cls[b[q + v->name_length]] & VESK_CC_ENDS_WORD);
}

// The low n bytes of a word, for n of 0 to 8.
struct vesk_low_bytes_table {
  uint64_t mask[9];
  constexpr vesk_low_bytes_table() : mask{} {
    for (int n = 1; n <= 8; n++) mask[n] = ~0ULL >> (64 - 8 * n);
  }
};
inline constexpr vesk_low_bytes_table vesk_low_bytes;

// Whether the line at b[q] begins with "NAME : " of v as veskpp writes it,
// v an identifier of up to 5 characters that is the first of its name
// among its siblings (else its line head is 0), the whole of it inside the
// window: one compare of a word (the window's slack holds it).
VESK_ALWAYS_INLINE bool vesk_line_head_here(const vesk_def_node *v, const unsigned char *b, size_t q, size_t end) {
  uint64_t x;
  memcpy(&x, b + q, 8);
  return v->line_head && v->name_length + 3 < end - q &&
         ((x ^ v->line_head) & vesk_low_bytes.mask[v->name_length + 3]) == 0;
}

VESK_ALWAYS_INLINE vesk_run_end vesk_copy_variable_run(vesk_reader *in, vesk_writer *w, vesk_def_node *variables,
                                                      vesk_variable_run *run) {
  const vesk_lexicon *lex = &vesk_converter_lexicon;
  vesk_read_window window = vesk_reader_window(in);
  const unsigned char *b = window.text;
  size_t p = window.pos, end = window.end, newlines = 0;  // line feeds say nothing here
  vesk_write_cursor out = vesk_writer_cursor(w);
  vesk_run_end result = VESK_RUN_STOPPED;
  // left: the lines that the run may write; after a value taken whole, as
  // many more as a run begun there would.
  long left = run->allowance, written = 0, keys = 0;
  // The run's fields that each line reads or sets, in locals: the stores of
  // the text may alias the run, and would reload them.
  const unsigned serial = run->serial;
  vesk_def_node *expected = run->expected;
  long flat_constants = 0, flat_objects = 0, flat_items = 0, flat_tables = 0;
  const bool checked = vesk_value_checks;
  const unsigned any = checked ? 0 : VESK_GIVES_ANY;  // a variable whose checks are off takes any kind
  // The lines in an inner loop; a value that may be flat leaves it, and the
  // outer loop takes the value and goes back to the lines, so that the call
  // stays out of the inner loop's registers.
  for (;;) {
    size_t flat_at = 0;
    char *key_end = nullptr;
    vesk_def_node *flat_of = nullptr;
    bool key_told = false;  // the shape was told the key of the value that may be flat
    for (;;) {
      // The whole line is read before anything of it is written.
      size_t q = p;
      if (written == left) break;
      q += memcmp(b + q, " \n", 2) == 0 ? 2 : 0;  // the end of a line as veskpp writes it, in one test of two bytes
      vesk_def_node *v = expected;
      bool head = v && vesk_line_head_here(v, b, q, end);  // the name and " : " of the next definition
      if (!head && !(vesk_identifier_chars.letter[b[q]] && q < end) &&  // a name right there: no gap to skip
          (!vesk_skip_gap_at(b, &q, end, lex, &newlines) || !vesk_identifier_chars.letter[b[q]]))
        break;
      size_t name = q, name_end;
      const char *name_text = reinterpret_cast<const char *>(b + name);
      // The variable after the last one, or the one after it (a line left
      // out), is matched in place when its name is an identifier: its
      // bytes, then a character that ends a word (never one of an
      // identifier), are where the scan would end.  The first of its name
      // only: a later one is not what a lookup finds.
      if (head || vesk_variable_here(v, b, q, end) || (v && vesk_variable_here(v = v->next, b, q, end))) {
        name_end = q + v->name_length;
      } else {
        v = expected;
        name_end = q + 1;
        for (size_t r = VESK_BLOCK16; r == VESK_BLOCK16; name_end += r) r = vesk_identifier_run(b + name_end);  // the sentinel stops it
        if (!(lex->cls[b[name_end]] & VESK_CC_ENDS_WORD) || name_end >= end) break;
        size_t name_length = name_end - name;
        if (!v || v->name_length != name_length || v->repeated || !vesk_same_name(v, name_text, name_length))
          v = vesk_find_variable(variables, name_text, name_length);
      }
      if (!v || v->given == serial) break;  // the grammar reports it
      if ((head || (b[name_end] == ' ' && b[name_end + 1] == ':' && b[name_end + 2] == ' ' && name_end + 3 < end)) &&
          !(lex->cls[b[name_end + 3]] & (VESK_CC_WHITE | VESK_CC_SKIP))) {
        q = name_end + 3;  // " : " before the value, as veskpp writes it, in one test
      } else {
        q = name_end;
        if (!vesk_skip_gap_at(b, &q, end, lex, &newlines) || b[q] != ':') break;
        q++;
        if (!vesk_skip_gap_at(b, &q, end, lex, &newlines)) break;
      }
      unsigned char c = b[q];
      bool opens = c == '{' || c == '[';
      if (c == '-' && (b[q + 1] == '0' || b[q + 1] == '.')) break;  // maybe a negative zero, which the writer mends
      unsigned exact = 0;  // the value's kind where its shape told it
      size_t n = opens ? 1 : vesk_standing_value_at(b, q, end, &exact);
      if (!n) {
        // A string with escapes stands as it is where any string fits (a
        // select's choices are the grammar's to compare).
        if (c != '"' || !((v->accepts | any) & VESK_GIVES_STRING)) break;
        n = vesk_escaped_string_at(b, q, end);
        if (!n) break;
      }
      // The kind that the test of its shape found, else the first
      // character's: a number so told may be an integer, told apart by its
      // text only where its variable takes no other number.
      if (unsigned fits = v->accepts | any, kind = exact ? exact : vesk_first_char_kinds.kind[c]; !(fits & kind)) {
        if (exact || kind != VESK_GIVES_NUMBER || !(fits & vesk_plain_value_kind(b + q, n)))
          if (!((fits & VESK_TAKES_CHOICES) && vesk_short_choice_fits(v, b + q, n)) && !vesk_plain_value_fits(v, 0, b + q, n))
            break;
      }
      const char *key = vesk_lua_key(v);  // sets key_length the first time
      size_t key_length = v->key_length;
      // The key, then the value and ",\n", or nothing after the key of an opener.
      char *to = out.at;
      if (__builtin_expect(key_length + n + 2 > static_cast<size_t>(out.limit - to), 0)) {  // a flush first
        to = vesk_writer_reserve(&out, key_length + n + 2);
        if (!to) break;
      }
      vesk_copy_key(to, key, key_length);
      to += key_length;
      // The shape of the output is told the first line's key and value, and
      // the key of an opener that goes on as an open table: the lines
      // between, and the values taken whole, leave it as the first left it.
      bool told = ++keys == 1;
      if (told) vesk_lua_shape_key();
      expected = v->next;
      v->given = serial;
      p = q + n;
      if (opens) {
        // A struct value, an array of structs (a "{" after the one space)
        // and a short array may be flat: the outer loop tries to take them
        // whole.  A longer array goes the value-run kernel's way, whose
        // integer loops take long runs of elements faster.
        if (c == '{' || b[q + 2] == '{' || vesk_flat_array_ahead(b, q, end)) {
          flat_at = q;
          key_end = to;
          flat_of = v;
          key_told = told;
          break;
        }
        if (!told) vesk_lua_shape_key();
        vesk_writer_commit(&out, to);
        run->variable = v;
        result = c == '{' ? VESK_RUN_OPENS_STRUCT : VESK_RUN_OPENS_ARRAY;
        break;
      }
      if (n <= VESK_BLOCK16)
        memcpy(to, b + q, VESK_BLOCK16);  // the window's slack holds them
      else
        memcpy(to, b + q, n);
      to += n;
      to[0] = ',';
      to[1] = '\n';
      vesk_writer_commit(&out, to + 2);
      if (written++ == 0) vesk_lua_shape_value(false);
    }
    if (__builtin_expect(!flat_of, 1)) break;  // the lines end the run more often than a value that may be flat
    // The items left: what a run begun after the key would be allowed.
    long items_left = run->allowance - written - keys - flat_items;
    vesk_flat_value flat;
    auto copy_flat = b[flat_at] == '{' ? vesk_copy_flat_struct : vesk_copy_flat_array;
    if (copy_flat(b, flat_at, end, key_end, out.limit, flat_of, checked, items_left, &flat)) {
      if (key_told) vesk_lua_shape_value_whole();
      vesk_writer_commit(&out, flat.to);
      p = flat.end;
      flat_constants += flat.constants;
      flat_objects += flat.objects;
      flat_items += flat.items;
      flat_tables++;
      run->flat_variable = flat_of;
      if (items_left - flat.items <= 0) break;  // the writer takes the next line
      left = written + (items_left - flat.items);
      continue;
    }
    if (!key_told) vesk_lua_shape_key();
    vesk_writer_commit(&out, key_end);
    run->variable = flat_of;
    result = b[flat_at] == '{' ? VESK_RUN_OPENS_STRUCT : VESK_RUN_OPENS_ARRAY;
    break;
  }
  vesk_reader_seek(in, p);
  vesk_writer_sync(&out);
  run->values = written;
  run->keys = keys;
  if (keys) run->taken = true;  // each variable taken wrote its key
  run->expected = expected;
  run->flat_constants = flat_constants;
  run->flat_objects = flat_objects;
  run->flat_items = flat_items;
  run->flat_tables = flat_tables;
  return result;
}

// Whether a run may go at the Lua writer's position, and if so its
// limits; then what it wrote, counted.
inline bool vesk_lua_begin_variable_run(vesk_variable_run *run) {
  const vesk_lua_chunk &ch = vesk_lua_chunk_state;
  if (ch.depth == 0 || ch.levels[ch.depth].statement || ch.items_left <= 0) return false;  // statements go the whole way
  run->allowance = ch.items_left;
  return true;
}

inline void vesk_lua_end_variable_run(vesk_variable_run *run, vesk_run_end result) {
  vesk_lua_chunk &ch = vesk_lua_chunk_state;
  vesk_lua_count_run(run->values + run->keys, run->keys);
  if (run->flat_tables) {  // as each value's table left them: opened as an item of the block, and closed
    vesk_lua_level &l = ch.levels[ch.depth];
    ch.constants += run->flat_constants;
    ch.objects += run->flat_objects;
    ch.items_left -= run->flat_items;
    l.key = run->flat_variable->key;
    l.key_length = run->flat_variable->key_length;
    ch.item_registers = vesk_lua_registers_at_item(l);
    l.count += run->flat_tables;
  }
  if (result == VESK_RUN_OPENS_STRUCT || result == VESK_RUN_OPENS_ARRAY) {
    vesk_lua_level &l = ch.levels[ch.depth];
    l.key = run->variable->key;
    l.key_length = run->variable->key_length;
    ch.item_registers = vesk_lua_registers_at_item(l);
    l.count++;
  }
}

#endif
