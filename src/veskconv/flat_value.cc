// The flat-value kernel (see flat_value.h): the value loop of the value-run
// kernel for a value that opens and closes in one go, with nothing nested.
#include "flat_value.h"

#include <cstddef>
#include <cstring>

#include "block16.h"
#include "lua_chunk.h"
#include "lua_writer.h"
#include "plain_token.h"
#include "schema.h"
#include "tokenizer.h"
#include "value_run.h"

namespace {

// An array of more elements than this goes the value-run kernel's way,
// whose integer loops take long runs of elements faster than this loop.
constexpr long MOST_ELEMENTS = 24;

// The room that one item needs before it is written: its key, a value of
// at most 16, the separator and the closer.
constexpr size_t ITEM_ROOM = VESK_BLOCK16 + sizeof VESK_LUA_AFTER_FIELD - 1 + sizeof VESK_LUA_VALUE_CLOSE - 1;

// What a table's items used of the function's limits: items in all, and
// of them the tables of struct elements and their keys new to the function.
struct flat_use {
  long items, tables, keys;
};

// The loop: the same tests, in the same order, as vesk_copy_run of the
// value-run kernel, which would take this value after its table opens;
// anything that kernel stops at ends this one without a result.  left: the
// items that that run may write; a struct element of an array opens as
// vesk_write_lua_value_open opens it, and the run after it may write what
// is left then, so that the items of the table, its elements' included,
// stay below `left' all along.  registers: the array's, before its items.
template <bool Keyed, bool Checked>
VESK_ALWAYS_INLINE bool copy_flat(const unsigned char *b, size_t p, size_t end, char *to, const char *limit, vesk_def_node *v,
               long left, int registers, size_t *at, char **written_to, flat_use *use) {
  const unsigned char *cls = vesk_converter_lexicon.cls;
  vesk_def_node *next = Keyed ? v->child : nullptr;
  const unsigned any = Checked ? 0 : VESK_GIVES_ANY;
  unsigned fits = Keyed ? VESK_GIVES_ANY : vesk_member_accepts(v, Checked ? 1 : -1);
  const unsigned lengths = Keyed ? 0 : vesk_integer_lengths(fits);
  long written = 0, elements = 0;
  bool stamped = false;  // an element's table counted the keys of the fields
  // The caller's reservation may end right after the key: each element of
  // an array tests the room that it needs, the opener and the closer
  // included; a struct tests the room of all its fields at once (their keys
  // are made as they are marked, see vesk_lua_mark_repeated_fields).
  if (limit - to < static_cast<ptrdiff_t>(Keyed ? v->fields_room : ITEM_ROOM + 2)) return false;
  // A struct writes an item a field, and is taken only with fewer fields
  // than `left' (when some are missing, the checks being off, the grammar
  // may take it): its loop then needs no count of what is left.
  if (Keyed && left <= static_cast<long>(v->field_count)) return false;
  memcpy(to, "{ ", 2);
  to += 2;
  p++;  // the opener
  for (;;) {
    if (__builtin_expect(b[p] == ' ' && !(cls[b[p + 1]] & (VESK_CC_WHITE | VESK_CC_SKIP)), 1))
      p++;  // one space before the item, as veskpp writes it, in one test
    else
      for (;;) {
        if (b[p] == ' ' && !(cls[b[p + 1]] & VESK_CC_WHITE))
          p++;
        else
          while (cls[b[p]] & VESK_CC_WHITE) p++;  // the sentinel stops it
        if (!(cls[b[p]] & VESK_CC_SKIP) || b[p] == '/' || p >= end) break;
        p++;
      }
    if (p >= end || (!Keyed && (written >= left || elements > MOST_ELEMENTS))) return false;
    unsigned char c = b[p];
    if constexpr (!Keyed) {
      if (static_cast<unsigned>(c - '0') <= 9 && lengths) {
        vesk_write_cursor cursor{nullptr, to, limit - (sizeof VESK_LUA_VALUE_CLOSE - 1)};  // room for the closer
        long before = written;
        vesk_copy_integer_run(b, &p, end, &cursor, &written, left, lengths);
        to = cursor.at;
        elements += written - before;
        if (written != before) continue;
      }
      if (c == '{') {  // a struct element: its table, its fields and its closer
        const vesk_lua_chunk &ch = vesk_lua_chunk_state;
        int at_item = registers + static_cast<int>(elements % VESK_LUA_FLUSH);
        if (!(fits & VESK_GIVES_STRUCT) || !v->fields_marked || v->field_count > VESK_LUA_FIELDS_AT_ONCE ||
            at_item + 1 + VESK_LUA_TABLE_ROOM > VESK_LUA_MAX_REGISTERS)
          return false;
        long keys = !stamped && v->fields_stamp != ch.stamp ? static_cast<long>(v->field_count) : 0;
        flat_use inner{};
        if (left - written - 1 - keys <= 0 ||
            !copy_flat<true, Checked>(b, p, end, to, limit, v, left - written - 1 - keys, 0, &p, &to, &inner))
          return false;
        stamped = true;
        written += 1 + keys + inner.items;
        use->tables++;
        use->keys += keys;
        elements++;
        continue;
      }
    }
    if (c == (Keyed ? '}' : ']')) {
      if (Keyed && Checked && next) return false;  // a field is missing: the grammar reports it
      memcpy(to, VESK_LUA_VALUE_CLOSE, sizeof VESK_LUA_VALUE_CLOSE - 1);
      if (!Keyed && stamped) v->fields_stamp = vesk_lua_chunk_state.stamp;
      *at = p + 1;
      *written_to = to + sizeof VESK_LUA_VALUE_CLOSE - 1;
      use->items = written;
      return true;
    }
    vesk_def_node *f = nullptr;
    if constexpr (Keyed) {
      f = next;
      if (!f || f->repeated) return false;
      fits = f->accepts | any;
    }
    // A digit first takes none of the tests of a string, an opener or a
    // negative zero.
    bool digit = static_cast<unsigned>(c - '0') <= 9;
    size_t n = digit ? 0 : vesk_short_plain_string_at(b, p, end);
    bool fit = fits & VESK_GIVES_STRING;
    if (!n) {
      if (!digit && (c == '{' || c == '[' || (c == '-' && (b[p + 1] == '0' || b[p + 1] == '.')))) return false;
      bool integer = true;
      // Short integers first in arrays; a struct's fields are mostly longer
      // numbers, which the masks of the decimal take at once.
      n = Keyed ? 0 : vesk_short_integer_at(b, p);
      if (!n) n = vesk_plain_decimal_at(b + p, &integer);
      if (__builtin_expect(!n || p + n >= end, 0)) {
        size_t m = n ? 0 : vesk_plain_exponent_at(b + p);  // a float such as 3.75e+2
        if (m && p + m < end) {
          n = m;
          fit = fits & VESK_GIVES_NUMBER;
        } else {
          vesk_span t = vesk_plain_token_at(b, p, end, &vesk_converter_lexicon, 0);
          if (!vesk_plain_value_stands(b, end, t)) return false;
          n = t.length;
          fit = fits & vesk_plain_value_kind(b + p, n);
        }
      } else {
        fit = (fits & VESK_GIVES_NUMBER) || (integer && (fits & vesk_number_kinds.kind[n]));
      }
    }
    if (__builtin_expect(!fit, 0)) {
      vesk_def_node *d = Keyed ? f : v;
      if (!((fits & VESK_TAKES_CHOICES) && vesk_short_choice_fits(d, b + p, n)) &&
          !vesk_plain_value_fits(d, Keyed ? 0 : (Checked ? 1 : -1), b + p, n))
        return false;
    }
    if constexpr (Keyed) {
      vesk_copy_key(to, f->key, f->key_length);
      to += f->key_length;
      next = f->next;
    } else if (limit - to < static_cast<ptrdiff_t>(ITEM_ROOM)) {
      return false;
    }
    memcpy(to, b + p, VESK_BLOCK16);  // at most 16
    to += n;
    memcpy(to, VESK_LUA_AFTER_FIELD, sizeof VESK_LUA_AFTER_FIELD - 1);
    to += sizeof VESK_LUA_AFTER_FIELD - 1;
    p += n;
    written++;
    elements++;
  }
}

template <bool Keyed>
bool copy_flat_value(const unsigned char *b, size_t p, size_t end, char *to, const char *limit,
                     vesk_def_node *v, bool checked, long items_left, vesk_flat_value *r) {
  const vesk_lua_chunk &ch = vesk_lua_chunk_state;
  // The writer opens the table in its constructor (vesk_write_lua_value_open):
  // the template takes an item, a struct's keys the fields' count once a
  // function; the value run then writes while its count stays below what
  // is left.
  if (items_left <= 0 || ch.depth + 1 >= VESK_LUA_MAX_DEPTH) return false;
  long keys = 0;
  if (Keyed) {
    if (!v->fields_marked || v->field_count > VESK_LUA_FIELDS_AT_ONCE) return false;
    if (v->fields_stamp != ch.stamp) keys = static_cast<long>(v->field_count);
  }
  long left = items_left - 1 - keys;
  if (left <= 0) return false;
  // An array's table holds a register above the item's (the block's, whose
  // items are keyed).
  int registers = Keyed ? 0 : ch.levels[ch.depth].registers + 1;
  flat_use use{};
  // The checks' setting chosen once a value: a loop with it constant keeps
  // fewer values in registers.
  if (!(checked ? copy_flat<Keyed, true>(b, p, end, to, limit, v, left, registers, &r->end, &r->to, &use)
                : copy_flat<Keyed, false>(b, p, end, to, limit, v, left, registers, &r->end, &r->to, &use)))
    return false;
  if (Keyed) v->fields_stamp = ch.stamp;
  r->constants = keys + use.items - use.tables;
  r->objects = 1 + keys + use.tables + use.keys;
  r->items = 1 + keys + use.items;
  return true;
}

}  // namespace

bool vesk_copy_flat_struct(const unsigned char *b, size_t p, size_t end, char *to, const char *limit,
                           vesk_def_node *v, bool checked, long items_left, vesk_flat_value *r) {
  return copy_flat_value<true>(b, p, end, to, limit, v, checked, items_left, r);
}

bool vesk_copy_flat_array(const unsigned char *b, size_t p, size_t end, char *to, const char *limit,
                          vesk_def_node *v, bool checked, long items_left, vesk_flat_value *r) {
  return copy_flat_value<false>(b, p, end, to, limit, v, checked, items_left, r);
}
