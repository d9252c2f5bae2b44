// The flat-value kernel (see flat_value.h): the value loop of the value-run
// kernel for a value that opens and closes in one go, with nothing nested.
#include "flat_value.h"

#include <cstddef>
#include <cstring>

#include "block16.h"
#include "integer_run.h"
#include "lua_chunk.h"
#include "lua_writer.h"
#include "plain_token.h"
#include "schema.h"
#include "tokenizer.h"
#include "value_run.h"

namespace {

constexpr size_t SHORT_ARRAY = VESK_FLAT_ARRAY;
// The room that such an array needs at most: its elements begin in the
// SHORT_ARRAY bytes, each takes one byte more, a last element may pass
// them by 16, and the integer loops test for a block of their own.  With
// that room they never reach the end of the writer's block.
constexpr ptrdiff_t SHORT_ARRAY_ROOM = 4 * SHORT_ARRAY + 64;

// The room that one item needs before it is written: its key, a value of
// at most 16, the separator and the closer.
constexpr size_t ITEM_ROOM = VESK_BLOCK16 + sizeof VESK_LUA_AFTER_FIELD - 1 + sizeof VESK_LUA_VALUE_CLOSE - 1;

// The loop: the same tests, in the same order, as vesk_copy_run of the
// value-run kernel, which would take this value after its table opens;
// anything that kernel stops at ends this one without a result.  budget:
// the values that that run may write.
template <bool Keyed>
bool copy_flat(const unsigned char *b, size_t p, size_t end, char *to, const char *limit, vesk_def_node *v,
               bool checked, long budget, size_t *at, char **written_to, long *values) {
  const unsigned char *cls = vesk_converter_lexicon.cls;
  vesk_def_node *next = Keyed ? v->child : nullptr;
  const unsigned any = checked ? 0 : VESK_GIVES_ANY;
  unsigned fits = Keyed ? VESK_GIVES_ANY : vesk_member_accepts(v, checked ? 1 : -1);
  const unsigned lengths = Keyed ? 0 : vesk_integer_lengths(fits);
  const unsigned longest = vesk_integer_block_longest(lengths);
  const size_t last_start = p + SHORT_ARRAY;
  long written = 0;
  if (!Keyed && limit - to < SHORT_ARRAY_ROOM) return false;
  // The caller's reservation may end right after the key: each item tests
  // the room that it needs, the opener and the closer included.
  if (limit - to < static_cast<ptrdiff_t>(ITEM_ROOM + 2)) return false;
  memcpy(to, "{ ", 2);
  to += 2;
  p++;  // the opener
  for (;;) {
    for (;;) {
      if (b[p] == ' ' && !(cls[b[p + 1]] & VESK_CC_WHITE))
        p++;
      else
        while (cls[b[p]] & VESK_CC_WHITE) p++;  // the sentinel stops it
      if (!(cls[b[p]] & VESK_CC_SKIP) || b[p] == '/' || p >= end) break;
      p++;
    }
    if (p >= end || written >= budget || (!Keyed && p > last_start)) return false;
    unsigned char c = b[p];
    if constexpr (!Keyed) {
      if (static_cast<unsigned>(c - '0') <= 9 && lengths) {
        vesk_write_cursor cursor{nullptr, to, limit - (sizeof VESK_LUA_VALUE_CLOSE - 1)};  // room for the closer
        long before = written;
        if (longest == 9)
          vesk_copy_integer_blocks<9>(b, &p, &cursor, &written, budget);
        else if (longest)
          longest == 4 ? vesk_copy_integer_blocks<4>(b, &p, &cursor, &written, budget)
                       : vesk_copy_integer_blocks<15>(b, &p, &cursor, &written, budget);
        vesk_copy_integer_run(b, &p, end, &cursor, &written, budget, lengths);
        to = cursor.at;
        if (written != before) continue;
      }
    }
    if (c == (Keyed ? '}' : ']')) {
      if (Keyed && checked && next) return false;  // a field is missing: the grammar reports it
      memcpy(to, VESK_LUA_VALUE_CLOSE, sizeof VESK_LUA_VALUE_CLOSE - 1);
      *at = p + 1;
      *written_to = to + sizeof VESK_LUA_VALUE_CLOSE - 1;
      *values = written;
      return true;
    }
    vesk_def_node *f = nullptr;
    if constexpr (Keyed) {
      f = next;
      if (!f || f->repeated) return false;
      fits = f->accepts | any;
    }
    size_t n = vesk_short_plain_string_at(b, p, end);
    bool fit = fits & VESK_GIVES_STRING;
    if (!n) {
      if (c == '{' || c == '[' || (c == '-' && (b[p + 1] == '0' || b[p + 1] == '.'))) return false;
      bool integer = true;
      n = vesk_short_integer_at(b, p);
      if (!n) n = vesk_plain_decimal_at(b + p, &integer);
      if (!n || p + n >= end) {
        vesk_span t = vesk_plain_token_at(b, p, end, &vesk_converter_lexicon, 0);
        if (!vesk_plain_value_stands(b, end, t)) return false;
        n = t.length;
        fit = fits & vesk_plain_value_kind(b + p, n);
      } else {
        fit = (fits & VESK_GIVES_NUMBER) || (integer && (fits & vesk_number_kinds.kind[n]));
      }
    }
    if (!fit) {
      vesk_def_node *d = Keyed ? f : v;
      if (!((fits & VESK_TAKES_CHOICES) && vesk_short_choice_fits(d, b + p, n)) &&
          !vesk_plain_value_fits(d, Keyed ? 0 : (checked ? 1 : -1), b + p, n))
        return false;
    }
    size_t key_length = 0;
    const char *key = nullptr;
    if constexpr (Keyed) {
      key = vesk_lua_key(f);
      key_length = f->key_length;
    }
    if (limit - to < static_cast<ptrdiff_t>(key_length + ITEM_ROOM)) return false;
    if constexpr (Keyed) {
      vesk_copy_key(to, key, key_length);
      to += key_length;
      next = f->next;
    }
    memcpy(to, b + p, VESK_BLOCK16);  // at most 16
    to += n;
    memcpy(to, VESK_LUA_AFTER_FIELD, sizeof VESK_LUA_AFTER_FIELD - 1);
    to += sizeof VESK_LUA_AFTER_FIELD - 1;
    p += n;
    written++;
  }
}

}  // namespace

bool vesk_copy_flat_value(vesk_reader *in, vesk_writer *w, vesk_def_node *v, bool checked) {
  vesk_lua_chunk &ch = vesk_lua_chunk_state;
  vesk_lua_level &parent = ch.levels[ch.depth];
  // The writer opens the table in its constructor (vesk_write_lua_value_open):
  // the template takes an item, a struct's keys the fields' count once a
  // function; the value run then writes while its count stays below what
  // is left.
  if (!ch.depth || parent.statement || ch.items_left <= 0 || ch.depth + 1 >= VESK_LUA_MAX_DEPTH) return false;
  vesk_read_window window = vesk_reader_window(in);
  const unsigned char *b = window.text;
  size_t p = window.pos - 1;  // the opener
  bool keyed = b[p] == '{';
  long keys = 0;
  if (keyed) {
    if (!v->fields_marked || v->field_count > VESK_LUA_FIELDS_AT_ONCE) return false;
    if (v->fields_stamp != ch.stamp) keys = static_cast<long>(v->field_count);
  }
  long budget = ch.items_left - 1 - keys;
  if (budget <= 0) return false;
  vesk_write_cursor out = vesk_writer_cursor(w);
  char *to = vesk_writer_reserve(&out, SHORT_ARRAY_ROOM);
  if (!to) return false;
  long values = 0;
  size_t at = 0;
  char *written_to = nullptr;
  bool taken = keyed ? copy_flat<true>(b, p, window.end, to, out.limit, v, checked, budget, &at, &written_to, &values)
                     : copy_flat<false>(b, p, window.end, to, out.limit, v, checked, budget, &at, &written_to, &values);
  if (!taken) {
    vesk_writer_sync(&out);  // a flush for the reservation keeps what was written before
    return false;
  }
  vesk_lua_shape_value(true);
  vesk_lua_shape_value_close();
  if (keyed) v->fields_stamp = ch.stamp;
  ch.constants += keys + values;
  ch.objects += 1 + keys;
  ch.items_left -= 1 + keys + values;
  vesk_writer_commit(&out, written_to);
  vesk_writer_sync(&out);
  vesk_reader_seek(in, at);
  return true;
}
