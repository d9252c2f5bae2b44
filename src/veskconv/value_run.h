// The value-run kernel of the fast paths: runs of plain values in a data
// block, each after its field's key, copied from the reader's window into
// the writer's reservations in one loop.  The grammar calls it at the top
// of its value loops and goes on token by token where it stops.
#ifndef VESK_CONV_VALUE_RUN_H
#define VESK_CONV_VALUE_RUN_H

#include <cstddef>
#include <cstring>

#include "block16.h"
#include "integer_run.h"
#include "lua_chunk.h"
#include "lua_writer.h"
#include "output.h"
#include "plain_token.h"
#include "reader.h"
#include "schema.h"
#include "tokenizer.h"
#include "tree.h"

// The cursor of a struct or array value: the grammar and the kernel both
// move it.
struct vesk_value_run {
  vesk_def_node *fields;  // a struct's definition, whose children are its fields
  vesk_def_node *field;   // the last field written; null before the first
  int count;              // the fields written
  bool keyed;             // a struct value; the elements of an array have no keys
  // Set by the Lua writer for each run (vesk_lua_begin_run):
  long allowance;    // the values that the run may write before the writer sees one
  bool may_open;     // a key may be written before a nested table
  bool plain_close;  // the table closes with VESK_LUA_VALUE_CLOSE
  // Counted by the run, for the writer:
  long values;    // values written
  long elements;  // values written in an array
  // Checks:
  int level;                // the level of the checks (schema.h): of the fields (0) or of the elements; -1: none
  unsigned element_kinds;   // the kinds that fit the elements of an array (vesk_member_accepts)
};

// How a run ended.
enum vesk_run_end { VESK_RUN_STOPPED, VESK_RUN_CLOSED, VESK_RUN_OPENS_STRUCT, VESK_RUN_OPENS_ARRAY };


// Copies the plain values from the reader's position on: numbers and
// double-quoted strings of up to 16 characters that stand in Lua as they
// are written, each after the key of the next field and followed by ", ".
// The run ends after the closer of the value (written: "},\n"), after the
// opener of a nested struct or array value (with its key: run->field is
// its field), or in front of the first token that the grammar must see: any
// other, a comment, one whose field is missing, one that does not end
// inside the block, one whose kind may not fit its definition (the grammar
// checks it), and the closer of a struct value that lacks fields.
VESK_ALWAYS_INLINE vesk_run_end vesk_copy_value_run(vesk_reader *in, vesk_writer *out, vesk_value_run *run);

// The rest of this header is the kernel's own.  It is inline in the value
// loops of the grammar: a call per run, and the registers it saves, cost a
// tenth of the converter's instructions.

// Whether the plain token t in the window is a short scalar that stands in
// Lua as it is written (value_run.cc).
bool vesk_plain_value_stands(const unsigned char *b, size_t end, vesk_span t);

// The length of a number of one digit, or of two that do not begin with
// 0, when a character that ends a word follows: the most frequent values
// of all, found without the masks of vesk_plain_decimal_at (which takes
// them alike); else 0.
VESK_ALWAYS_INLINE size_t vesk_short_integer_at(const unsigned char *b, size_t p) {
  const unsigned char *cls = vesk_converter_lexicon.cls;
  unsigned first = b[p] - '0', second = b[p + 1] - '0';
  if (first > 9) return 0;
  if (cls[b[p + 1]] & VESK_CC_ENDS_WORD) return 1;
  return second <= 9 && first != 0 && (cls[b[p + 2]] & VESK_CC_ENDS_WORD) ? 2 : 0;
}

// The length of the double-quoted string at p in the window when it is at
// most 16 long, ends inside the window and has nothing to escape; else 0.
// Its closing quote is the first of the 16 bytes after the opening one that
// is a character the Lua writer escapes (the double quote is one).
VESK_ALWAYS_INLINE size_t vesk_short_plain_string_at(const unsigned char *b, size_t p, size_t end) {
  if (b[p] != '"') return 0;
  unsigned stop = vesk_lua_specials16(vesk_load16(b + p + 1));
  size_t k = vesk_first_bit(stop | 0x10000u);
  if (k < 15 && b[p + 1 + k] == '"' && p + 1 + k < end) return k + 2;  // at most 16 with the quotes
  return 0;
}

// Copies a key made by vesk_make_lua_key to a reservation of the writer:
// up to 32 characters as blocks of 16, which both the key's padding and
// the writer's block allow (VESK_COPY_PADDING); a call of memcpy costs
// more than the copy of a name.
VESK_ALWAYS_INLINE void vesk_copy_key(char *to, const char *key, size_t n) {
  if (n <= VESK_BLOCK16) {
    memcpy(to, key, VESK_BLOCK16);
  } else if (n <= 2 * VESK_BLOCK16) {
    memcpy(to, key, VESK_BLOCK16);
    memcpy(to + VESK_BLOCK16, key + VESK_BLOCK16, VESK_BLOCK16);
  } else {
    memcpy(to, key, n);
  }
}

// The lengths of the integers without sign, point or leading zero that
// fit the kinds `fits' with no test of their value: bit n for n digits
// (1 to 15; see vesk_number_kinds).
// A table of the four kinds that tell them, looked up in place of four tests.
struct vesk_integer_length_table {
  static_assert(VESK_GIVES_INT4 == 2 && VESK_GIVES_INT9 == 4 && VESK_GIVES_INT16 == 8 && VESK_GIVES_NUMBER == 16,
                "the four kinds are the bits 1 to 4");
  unsigned short lengths[16];
  constexpr vesk_integer_length_table() : lengths{} {
    for (unsigned i = 0; i < 16; i++)
      lengths[i] = static_cast<unsigned short>(((i & 8) ? 0xfffeu : 0) | ((i & 1) ? 0x1eu : 0) | ((i & 2) ? 0x3e0u : 0) |
                                               ((i & 4) ? 0xfc00u : 0));
  }
};
inline constexpr vesk_integer_length_table vesk_integer_length_of;

VESK_ALWAYS_INLINE unsigned vesk_integer_lengths(unsigned fits) { return vesk_integer_length_of.lengths[(fits >> 1) & 15]; }

// The elements of an array from p on while each is such an integer of one
// of the lengths, followed by one space and no other white space (the
// shape of most arrays of numbers), each written with ", " after it: the
// digits and the end of each are found in one block of 16, and a value
// costs none of the general loop's tests of its class.  Stops in front of
// anything else, which the general loop then takes or leaves; *written
// counts the values, up to left.
VESK_ALWAYS_INLINE void vesk_copy_integer_run(const unsigned char *b, size_t *at, size_t end, vesk_write_cursor *out,
                                              long *written, long left, unsigned lengths) {
  const unsigned char *cls = vesk_converter_lexicon.cls;
  size_t p = *at;
  long n_written = *written;
  const unsigned zero_lengths = lengths & 2u;  // a leading 0 stands alone
  char *to = out->at;
  while (n_written < left) {
    vesk_block16 x = vesk_load16(b + p);
    size_t n = vesk_run16(vesk_mask16_digits(x));
    unsigned fitting = b[p] == '0' ? zero_lengths : lengths;
    unsigned char after = b[p + n];
    if (!((fitting >> n) & 1) || p + n >= end) break;
    if (after != ' ' && !(cls[after] & VESK_CC_ENDS_WORD)) break;
    if (static_cast<size_t>(out->limit - to) < VESK_BLOCK16 + sizeof VESK_LUA_AFTER_FIELD - 1) break;
    memcpy(to, b + p, VESK_BLOCK16);  // at most 15
    to += n;
    memcpy(to, VESK_LUA_AFTER_FIELD, sizeof VESK_LUA_AFTER_FIELD - 1);
    to += sizeof VESK_LUA_AFTER_FIELD - 1;
    p += n;
    n_written++;
    if (after != ' ' || (cls[b[p + 1]] & VESK_CC_WHITE)) break;  // the general loop skips the gap
    p++;
  }
  vesk_writer_commit(out, to);
  *at = p;
  *written = n_written;
}

// The loop, with the window and the cursor in locals, which the stores of
// the text cannot alias.  Keyed: each value after its field's key.
template <bool Keyed>
VESK_ALWAYS_INLINE vesk_run_end vesk_copy_run(vesk_reader *in, vesk_writer *w, vesk_value_run *run) {
  const unsigned char *cls = vesk_converter_lexicon.cls;
  vesk_read_window window = vesk_reader_window(in);
  const unsigned char *b = window.text;
  size_t p = window.pos, end = window.end;
  vesk_write_cursor out = vesk_writer_cursor(w);
  vesk_def_node *const *next = nullptr;
  int counted = 0;
  vesk_def_node *last = nullptr;  // counted and last: run->count and run->field, kept in registers
  if constexpr (Keyed)
    next = run->field ? &run->field->next : &run->fields->child, counted = run->count, last = run->field;
  long left = run->allowance, written = 0;  // the keys were counted with their table
  // What fits: the elements' kinds, once; each field's, as it comes.
  // A value whose checks are off (level -1) takes anything.
  const unsigned any = run->level < 0 ? VESK_GIVES_ANY : 0;
  unsigned fits = Keyed ? VESK_GIVES_ANY : run->element_kinds;
  const unsigned lengths = Keyed ? 0 : vesk_integer_lengths(fits);
  vesk_run_end result = VESK_RUN_STOPPED;
  for (;;) {
    // White space and separators say nothing here; a comment goes to the grammar.
    for (;;) {
      if (b[p] == ' ' && !(cls[b[p + 1]] & VESK_CC_WHITE))  // the most frequent gap, in one test
        p++;
      else
        while (cls[b[p]] & VESK_CC_WHITE) p++;  // the sentinel stops it
      if (!(cls[b[p]] & VESK_CC_SKIP) || b[p] == '/' || p >= end) break;
      p++;
    }
    if (p >= end || written == left) break;
    unsigned char c = b[p];
    if constexpr (!Keyed) {
      if (static_cast<unsigned>(c - '0') <= 9 && lengths) {
        long before = written;
        vesk_copy_integer_blocks_for(lengths, vesk_integer_blocks_wide(), b, &p, end, &out, &written, left);
        if (static_cast<unsigned>(b[p] - '0') <= 9)  // else the element loop stops at once
          vesk_copy_integer_run(b, &p, end, &out, &written, left, lengths);
        if (written != before) continue;  // the gap, or the value it stopped at, goes the general way
      }
    }
    if (c == (Keyed ? '}' : ']')) {  // the closer of this value
      if (!run->plain_close) break;
      if (Keyed && !any && *next) break;  // a field is missing
      char *to = vesk_writer_reserve(&out, sizeof VESK_LUA_VALUE_CLOSE - 1);
      memcpy(to, VESK_LUA_VALUE_CLOSE, sizeof VESK_LUA_VALUE_CLOSE - 1);
      vesk_writer_commit(&out, to + sizeof VESK_LUA_VALUE_CLOSE - 1);
      vesk_lua_shape_value_close();
      p++;
      result = VESK_RUN_CLOSED;
      break;
    }
    vesk_def_node *f = nullptr;
    const char *key = nullptr;
    size_t key_length = 0;
    if constexpr (Keyed) {
      f = *next;
      if (!f || f->repeated) break;  // the grammar reports a missing field, the writer splits before a repeated one
      fits = f->accepts | any;
    }
    // Whether the value's kind fits, tested where the kind is found.
    size_t n = vesk_short_plain_string_at(b, p, end);
    bool fit = fits & VESK_GIVES_STRING;
    if (!n) {
      if (c == '{' || c == '[') {
        if (!run->may_open) break;
        n = 1;  // a key, then the nested value goes its own way
        fit = fits & (c == '{' ? VESK_GIVES_STRUCT : VESK_GIVES_ARRAY);
      } else if (c == '-' && (b[p + 1] == '0' || b[p + 1] == '.')) {
        break;  // maybe a negative zero, which the writer mends
      } else {
        bool integer = true;
        n = vesk_short_integer_at(b, p);
        if (!n) n = vesk_plain_decimal_at(b + p, &integer);  // the shape of most numbers, found in one block
        if (!n) {  // a float such as 3.75e+2
          n = vesk_plain_exponent_at(b + p);
          integer = false;
        }
        if (!n || p + n >= end) {
          // Any other plain token that stands as it is written.
          vesk_span t = vesk_plain_token_at(b, p, end, &vesk_converter_lexicon, 0);
          if (!vesk_plain_value_stands(b, end, t)) break;
          n = t.length;
          fit = fits & vesk_plain_value_kind(b + p, n);
        } else {
          fit = (fits & VESK_GIVES_NUMBER) || (integer && (fits & vesk_number_kinds.kind[n]));
        }
      }
    }
    if (!fit) {
      // A select's choice, an integer near its type's bounds, or a misfit
      // that the grammar reports.
      vesk_def_node *d = Keyed ? f : run->fields;
      if (!((fits & VESK_TAKES_CHOICES) && vesk_short_choice_fits(d, b + p, n)) &&
          !vesk_plain_value_fits(d, Keyed ? 0 : run->level, b + p, n))
        break;
    }
    if constexpr (Keyed) {
      key = vesk_lua_key(f);
      key_length = f->key_length;
    }
    // The key, then a value of at most 16 and ", ", or nothing after the key of an opener.
    char *to = vesk_writer_reserve(&out, key_length + VESK_BLOCK16 + sizeof VESK_LUA_AFTER_FIELD - 1);
    if (!to) break;
    if constexpr (Keyed) {
      vesk_copy_key(to, key, key_length);
      to += key_length;
      last = f;
      next = &f->next;
      counted++;
    }
    if (n == 1 && (c == '{' || c == '[')) {
      vesk_writer_commit(&out, to);
      p++;
      result = c == '{' ? VESK_RUN_OPENS_STRUCT : VESK_RUN_OPENS_ARRAY;
      break;
    }
    memcpy(to, b + p, VESK_BLOCK16);  // at most 16
    to += n;
    memcpy(to, VESK_LUA_AFTER_FIELD, sizeof VESK_LUA_AFTER_FIELD - 1);
    vesk_writer_commit(&out, to + sizeof VESK_LUA_AFTER_FIELD - 1);
    p += n;
    written++;
  }
  vesk_reader_seek(in, p);
  vesk_writer_sync(&out);
  if constexpr (Keyed) run->count = counted, run->field = last;
  run->values = written;
  run->elements = Keyed ? 0 : written;
  return result;
}

VESK_ALWAYS_INLINE vesk_run_end vesk_copy_value_run(vesk_reader *in, vesk_writer *out, vesk_value_run *run) {
  return run->keyed ? vesk_copy_run<true>(in, out, run) : vesk_copy_run<false>(in, out, run);
}


// Whether a run may go at the Lua writer's position, and if so its
// limits; then what it wrote, counted.
inline bool vesk_lua_begin_run(vesk_value_run *run) {
  const vesk_lua_chunk &ch = vesk_lua_chunk_state;
  const vesk_lua_level &l = ch.levels[ch.depth];
  if (!l.runs || ch.items_left <= 0) return false;  // statements go the whole way
  run->allowance = ch.items_left;
  run->may_open = l.may_open;
  run->plain_close = l.plain_close;
  return true;
}

inline void vesk_lua_end_run(vesk_value_run *run, vesk_run_end result) {
  vesk_lua_chunk &ch = vesk_lua_chunk_state;
  vesk_lua_level &l = ch.levels[ch.depth];
  long keys = l.keys_each ? run->values + (result == VESK_RUN_OPENS_STRUCT || result == VESK_RUN_OPENS_ARRAY) : 0;
  vesk_lua_count_run(run->values + keys, keys);
  if (!l.keyed) {
    l.count += run->elements;
  } else if (run->field) {
    l.key = run->field->key;
    l.key_length = run->field->key_length;
  }
  if (result == VESK_RUN_CLOSED)
    ch.depth--;  // a constructor's, written by the run
  else if (result != VESK_RUN_STOPPED && l.keyed)
    ch.item_registers = l.registers;  // an array's element begins its item when its table opens
}

#endif
