// The check of the record names read at the top level, for repeats.
#include "record_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libiberty/libiberty.h>

#include "analyzer.h"
#include "buffer.h"
#include "config.h"
#include "diag.h"
#include "lua_writer.h"
#include "reader.h"
#include "schema.h"
#include "tokenizer.h"

namespace {

// The record names read at the top level, by their key: the bytes of the
// Lua string that each writes (see record_key), so that two spellings of
// one key are one name.  A name given again replaces the first record's
// table when the chunk runs.  Each name is an entry in one buffer, in the
// order read:
//   the place of its first record in the input itself, line and column in
//   4 bytes each; until they are counted, its input offset in 8 bytes;
//   the upper 32 bits of its key's hash;
//   the key's length below 255 in one byte; a length of 255 or more is
//   255 there, and then 4 bytes;
//   the key.
// The places are counted when the reader leaves the block of the names, or
// before a line marker changes the places after them: those of all the
// names of the block in one pass over its lines.  Runs of entries keep the
// line marker that their lines were read under.  An open-addressed table
// of 4-byte slots finds the entries: the entry's offset in the buffer plus
// one (0: a free slot), and above it as many of the hash's upper bits as
// the bound leaves room for, so that most slots of other names are passed
// without a look at their entries; the hash's lower bits choose the slot,
// and the table doubles past three quarters full.  The buffer, the slots
// and the runs stay within `bound' bytes: past it the names read are still
// looked up among those recorded, but no longer recorded, and one note
// says so at the first of them.  Names past the first 4 GiB of input are
// not recorded either (their places would not fit in 4 bytes).
// The look-ups wait, in the order read, until the reader leaves the names'
// block (or a line marker moves their places), another message is to be
// written (vesk_diag_before, which the fatal errors call too), the input
// ends, or RECORD_PENDING names wait: then the names that wait are placed in
// one pass, the loads of their slots asked for at once, and each is looked
// up in turn, so that the messages and their places are those of look-ups
// at once.  A name that waits has its entry written after those of the
// names before it, counted only when it is found to be new; an entry after
// one that was not is moved down first.
//
// A regular file can be read again, which the fast paths use: the table
// then holds no entries and counts no places.  Its slots are 8 bytes, the
// name's input offset above the 32 upper bits of its key's hash, and the
// key of a name whose hash is found is read again from the file, as is the
// place of the first record of a name given again (from the place of the
// block that it was read in, kept as the name is read).  What the entries
// would take is still counted, and the runs, and the 4-byte slots that the
// plain table would have, so that the table is full where the plain one
// is; the slots themselves are first as many as the file's size lets one
// expect, so that they seldom double.
constexpr size_t RECORD_NAMES_BOUND = 4 << 20;
constexpr size_t RECORD_NAME_FIXED = 13;     // the place, the hash and the length byte
constexpr unsigned RECORD_NAME_LONG = 255;   // the length byte of a key this long or longer
constexpr size_t RECORD_NAME_SLACK = VESK_BLOCK16;  // after the buffer: a short name is copied as a block of 16
constexpr size_t RECORD_NAME_PLACES = 64;  // names placed in one call of the line count
constexpr size_t RECORD_NAME_PRESENT = 256 * 1024;  // bytes of entries made present at a time, at most
constexpr size_t RECORD_NAME_FIRST_PRESENT = 64 * 1024;  // the first ones, left to fault as they are written
constexpr size_t RECORD_PENDING = 256;  // names whose look-ups wait, at most

// The entries from `from' on were read after the line marker that said
// that input lines from origin_input_line on came from origin_file (a kept
// name), starting at its line origin_line; origin_file null: no marker.
struct record_file_run {
  size_t from;
  const char *origin_file;
  size_t origin_input_line, origin_line;
};

// The place of an input offset, from which those after it are counted
// when a file is read again: the line feeds before it and the input offset
// of its line's first character.
struct record_checkpoint {
  size_t at, lines, line_start;
};

// A name read whose look-up waits.
struct record_pending {
  size_t offset;    // its input offset
  size_t at;        // its entry's offset in the buffer; in a file read again, its key's in `keys'
  uint32_t h32;     // the upper bits of its key's hash
  uint32_t length;  // its key's length
  uint32_t need;    // the size of its entry (what it would take, in a file read again)
  uint32_t spelled;  // 0, or 1 + the offset in `spellings' of its name as written (a key with escapes)
};

struct record_names {
  char *entries;
  size_t present;  // the bytes of entries made present ahead of their writes
  size_t used;    // bytes of entries
  uint32_t *slots;
  size_t slot_count, names;
  uint32_t tag_mask;  // the bits of a slot that hold the hash's
  record_file_run *runs;
  size_t run_count, runs_size;
  const char *file;   // the input's name, kept
  vesk_reader *reader;
  bool full;
  record_pending *pending;  // RECORD_PENDING: the names whose look-ups wait, in the order read
  size_t pending_count, pending_placed;  // how many, and how many of them (the first) have their places
  size_t pending_bytes;  // what their entries take after `used'
  bool looking_up;       // the names that wait are being looked up
  vesk_text key;         // the key of a name with escapes
  vesk_text spellings;   // the names with escapes that wait, as written: each its length in 4 bytes, then its text
  size_t bound;
  size_t limit;  // the bound, 0 once full: a name is kept where used plus its entry stays within it
  // A file read again: the slots, and the places that its offsets are
  // counted from; `keys' holds the keys of the names that wait.
  bool reread;
  int fd;
  off_t origin;  // the file's offset of input offset 0
  uint64_t *cells;  // cell_count slots, in `room' once they take a page
  uint64_t *room;   // room for as many slots as the bound holds, zero: its pages are touched as the slots grow
  size_t room_slots;
  size_t cell_count;  // as many as the file's size lets one expect, or more: slot_count is then what the plain table would have
  record_checkpoint *checkpoints;
  size_t checkpoint_count, checkpoints_size;
  record_checkpoint counted;  // the last place counted over the file read again
  size_t names_before_doubling;  // the names that the slots hold before they double
  size_t cells_expected;  // the slots of a file read again that its size lets one expect, at most
  size_t file_left;       // the bytes of that file from input offset 0 on
  size_t entries_room;           // the bytes that the entries may take with the slots and runs as they are
  size_t checkpoint_base;     // the reader's base when the last was kept (SIZE_MAX: none)
  vesk_text keys, again, again_key;  // the name read again from the file, and its key
  char *block;                   // what is read again
};
record_names seen_records = {};
size_t record_names_bound = RECORD_NAMES_BOUND;

void free_record_names(void) {
  if (seen_records.reader) {
    seen_records.reader->before_move = seen_records.reader->before_count_passes = nullptr;
    seen_records.reader->first_kept = SIZE_MAX;
  }
  vesk_diag_before = nullptr;
  free(seen_records.entries);
  free(seen_records.slots);
  free(seen_records.runs);
  free(seen_records.pending);
  vesk_free_text(&seen_records.key);
  vesk_free_text(&seen_records.spellings);
  if (seen_records.cells != seen_records.room) free(seen_records.cells);
  free(seen_records.room);
  free(seen_records.checkpoints);
  vesk_free_text(&seen_records.keys);
  vesk_free_text(&seen_records.again);
  vesk_free_text(&seen_records.again_key);
  free(seen_records.block);
  seen_records = {};
}

uint32_t load32(const char *p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

// The key of an entry: its length and where it begins in the entry.
struct record_entry_text {
  size_t length, at;
};
record_entry_text entry_text(const char *entry) {
  unsigned b = static_cast<unsigned char>(entry[12]);
  if (b < RECORD_NAME_LONG) return {b, RECORD_NAME_FIXED};
  return {load32(entry + RECORD_NAME_FIXED), RECORD_NAME_FIXED + 4};
}

size_t entry_size(size_t length) { return RECORD_NAME_FIXED + (length >= RECORD_NAME_LONG ? 4 : 0) + length; }

// A name's key is its text between double quotes (the tokenizer gives a
// single-quoted string its text between double quotes too), except where a
// double-quoted name holds a backslash: its escapes are what Lua reads of
// them, and the key is those bytes between double quotes.  A backslash
// in single quotes is a character.
bool key_is_spelled_otherwise(const vesk_token *xt) {
  if (xt->quote != '"') return false;
  if (vesk_fast_paths && xt->length <= VESK_BLOCK16)  // a token's buffer holds a block of 16
    return vesk_mask16_is(vesk_load16(xt->string), '\\') & ((1u << xt->length) - 1);
  return memchr(xt->string, '\\', xt->length) != nullptr;
}

// The key of the name xt, whose text has escapes, in *key.
__attribute__((noinline, cold)) void record_key(vesk_text *key, const vesk_token *xt) {
  key->length = 0;
  vesk_text_append(key, xt->string, xt->length);  // room for the key, which is no longer
  size_t n = vesk_lua_string_bytes(xt, key->text + 1);
  key->text[n + 1] = '"';
  key->length = n + 2;
}

// Whether the slot value v stands for the key of `length' bytes at s, whose
// hash has the upper bits h32.
inline bool record_name_is(const record_names *t, uint32_t v, const char *s, size_t length, uint32_t h32) {
  if ((v ^ h32) & t->tag_mask) return false;
  const char *entry = t->entries + (v & ~t->tag_mask) - 1;
  if (load32(entry + 8) != h32) return false;
  record_entry_text e = entry_text(entry);
  return e.length == length && memcmp(entry + e.at, s, length) == 0;
}

// The offset plus one of the entry of the key, 0 for none; *free is then
// the free slot that ends its probe.
inline size_t find_record_name(const record_names *t, const char *s, size_t length, uint32_t h32, size_t *free) {
  size_t mask = t->slot_count - 1, i = h32 & mask;
  for (; t->slots[i]; i = (i + 1) & mask)
    if (record_name_is(t, t->slots[i], s, length, h32)) return t->slots[i] & ~t->tag_mask;
  *free = i;
  return 0;
}

// Puts the slot value of a name that is not in the table, whose hash has
// the upper bits h32, in its slot.
void enter_record_name(uint32_t *slots, size_t count, uint32_t h32, uint32_t v) {
  size_t j = h32 & (count - 1);
  while (slots[j]) j = (j + 1) & (count - 1);
  slots[j] = v;
}

// The room of the runs once one more is added.
size_t record_runs_room(const record_names *t) {
  return t->run_count < t->runs_size ? t->runs_size : t->runs_size ? 2 * t->runs_size : 4;
}

// The bytes that the table holds: the slots, the entries, the filter and
// the runs.
size_t record_names_bytes(const record_names *t, size_t slot_count, size_t entries, size_t runs) {
  return slot_count * sizeof *t->slots + entries + runs * sizeof *t->runs;
}

// The sizes that let a name be counted without a look at the bound, while
// the slots do not double and the runs do not grow.
void update_entries_room(record_names *t) {
  size_t fixed = record_names_bytes(t, t->slot_count, 0, record_runs_room(t));
  t->entries_room = t->bound > fixed ? t->bound - fixed : 0;
  t->names_before_doubling = 3 * (t->reread ? std::min(t->slot_count, t->cell_count) : t->slot_count) / 4;
}

// Counts the places of the names that wait and have none yet: the reader
// is about to leave their block, a line marker to change the places after
// them, or the line count to pass them.
void place_record_names(vesk_reader *in, void *data) {
  record_names *t = static_cast<record_names *>(data);
  in->first_kept = SIZE_MAX;
  if (t->pending_placed >= t->pending_count) return;
  const record_pending *first = &t->pending[t->pending_placed];
  const record_file_run *last = t->run_count ? &t->runs[t->run_count - 1] : nullptr;
  if (!last || (last->origin_file != nullptr) != (in->origin_file != nullptr) ||
      last->origin_input_line != in->origin_input_line || last->origin_line != in->origin_line) {
    t->runs = static_cast<record_file_run *>(xrealloc(t->runs, record_runs_room(t) * sizeof *t->runs));
    t->runs_size = record_runs_room(t);
    t->runs[t->run_count++] = {t->reread ? first->offset : first->at,
                               in->origin_file ? vesk_keep_file_name(in->origin_file) : nullptr,
                               in->origin_input_line, in->origin_line};
    update_entries_room(t);
  }
  if (t->reread) {  // no places counted: the runs are those of the plain table, by input offset
    t->pending_placed = t->pending_count;
    return;
  }
  size_t offsets[RECORD_NAME_PLACES];
  vesk_line_column at[RECORD_NAME_PLACES];
  for (size_t k = t->pending_placed; k < t->pending_count;) {
    size_t n = std::min(RECORD_NAME_PLACES, t->pending_count - k);
    for (size_t j = 0; j < n; j++) offsets[j] = t->pending[k + j].offset;
    vesk_reader_lines(in, offsets, n, at);
    for (size_t j = 0; j < n; j++, k++) {  // within 4 bytes: the offsets are below 4 GiB
      uint32_t line_column[2] = {static_cast<uint32_t>(at[j].line), static_cast<uint32_t>(at[j].column)};
      memcpy(t->entries + t->pending[k].at, line_column, sizeof line_column);
    }
  }
  t->pending_placed = t->pending_count;
}

// Makes the whole pages among the n bytes at p present and writable in
// one call, where the system can (MADV_POPULATE_WRITE): their faults are
// taken at once, not one by one in the loop that writes them.  Returns
// where those pages begin and end, or p and p when nothing was done.
struct vesk_pages {
  uintptr_t from, to;
};
vesk_pages make_present(void *p, size_t n) {
  uintptr_t at = reinterpret_cast<uintptr_t>(p);
#ifdef MADV_POPULATE_WRITE
  const uintptr_t page = 4096;
  uintptr_t from = (at + page - 1) & ~(page - 1), to = (at + n) & ~(page - 1);
  if (to > from && madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE) == 0) return {from, to};
#else
  (void)n;
#endif
  return {at, at};
}

// Makes the n zero bytes at p present and written, so that a probe that
// reads them first takes no fault of its own: a page first read takes a
// second fault when it is written.
void write_first(void *p, size_t n) {
  vesk_pages present = make_present(p, n);
  uintptr_t at = reinterpret_cast<uintptr_t>(p);
  if (present.from == present.to) {
    memset(p, 0, n);
    return;
  }
  memset(p, 0, present.from - at);
  memset(reinterpret_cast<void *>(present.to), 0, at + n - present.to);
}

// Makes the entries present past `end', in steps as large as what is
// present, at most RECORD_NAME_PRESENT bytes (their content does not
// matter: they are written before read).  The first
// RECORD_NAME_FIRST_PRESENT bytes are left to fault one by one, so that a
// short run makes no call.
__attribute__((noinline)) void make_entries_present(record_names *t, size_t end) {
  if (!t->present && end <= RECORD_NAME_FIRST_PRESENT) {
    t->present = RECORD_NAME_FIRST_PRESENT;
    return;
  }
  size_t step = std::min(RECORD_NAME_PRESENT, std::max(RECORD_NAME_FIRST_PRESENT, t->present));
  size_t room = t->bound + RECORD_NAME_SLACK, to = std::min(room, std::max(end, t->present + step));
  make_present(t->entries + t->present, to - t->present);
  t->present = to;
}

// Writes the head of an entry at `entry': the input offset of its name,
// the upper bits h32 of its key's hash, and its key's length below 255.
inline void write_entry_head(char *entry, size_t offset, uint32_t h32, size_t length) {
  uint64_t input_offset = offset;
  memcpy(entry, &input_offset, sizeof input_offset);
  memcpy(entry + 8, &h32, sizeof h32);
  entry[12] = static_cast<char>(length);
}

// Writes the entry of `need' bytes of the name read at `offset' whose key
// is the `length' bytes at key, with a hash whose upper bits are h32, at
// `at' in the buffer, which has room for it.  block: a block of 16 may be
// read at key.
void write_record_name(record_names *t, size_t at, size_t need, size_t offset, const char *key, size_t length,
                       bool block, uint32_t h32) {
  if (at + need + RECORD_NAME_SLACK > t->present) make_entries_present(t, at + need + RECORD_NAME_SLACK);
  char *entry = t->entries + at;
  if (length < RECORD_NAME_LONG) {
    write_entry_head(entry, offset, h32, length);
  } else {
    write_entry_head(entry, offset, h32, RECORD_NAME_LONG);
    uint32_t n = static_cast<uint32_t>(length);
    memcpy(entry + RECORD_NAME_FIXED, &n, sizeof n);
  }
  char *text = entry + need - length;
  if (block && length <= VESK_BLOCK16)  // the buffer's slack holds a block of 16
    memcpy(text, key, VESK_BLOCK16);
  else
    memcpy(text, key, length);
}

// Counts the entry written at `used', of `need' bytes, whose hash has the
// upper bits h32 and whose probe ended at free_slot; false when that would
// pass the bound.
bool enter_written_name(record_names *t, size_t need, uint32_t h32, size_t free_slot) {
  bool doubles = 4 * (t->names + 1) > 3 * t->slot_count;
  size_t slots = doubles ? 2 * t->slot_count : t->slot_count;
  if (record_names_bytes(t, slots, t->used + need, record_runs_room(t)) > t->bound) return false;
  uint32_t v = (h32 & t->tag_mask) | static_cast<uint32_t>(t->used + 1);
  t->used += need;
  t->names++;
  if (doubles) {  // all the entries again, in the order read; the slots grown in place touch no new page twice
    t->slot_count = slots;
    t->slots = static_cast<uint32_t *>(xrealloc(t->slots, slots * sizeof *t->slots));
    memset(t->slots, 0, slots * sizeof *t->slots);
    for (size_t e = 0; e < t->used;) {
      uint32_t h = load32(t->entries + e + 8);
      enter_record_name(t->slots, slots, h, (h & t->tag_mask) | static_cast<uint32_t>(e + 1));
      record_entry_text et = entry_text(t->entries + e);
      e += et.at + et.length;
    }
    update_entries_room(t);
    return true;
  }
  t->slots[free_slot] = v;
  return true;
}

// The place of line and column in the input itself of a name that the
// runs from `from' on cover (an entry's offset, or an input offset).
vesk_position record_run_place(const record_names *t, size_t from, size_t line, size_t column) {
  size_t lo = 0, hi = t->run_count;  // the last run from before the name
  while (hi - lo > 1) {
    size_t mid = lo + (hi - lo) / 2;
    if (t->runs[mid].from <= from) lo = mid; else hi = mid;
  }
  const record_file_run *run = &t->runs[lo];
  if (run->origin_file && line >= run->origin_input_line)
    return {run->origin_file, run->origin_line + (line - run->origin_input_line), column};
  return {t->file, line, column};
}

// The place of the entry at `offset' in the buffer, one of the table's.
vesk_position record_name_place(record_names *t, size_t offset) {
  uint32_t line_column[2];
  memcpy(line_column, t->entries + offset, sizeof line_column);
  return record_run_place(t, offset, line_column[0], line_column[1]);
}

vesk_position first_record_place(record_names *t, size_t first);

// A name read at `offset', written as the `length' characters at s, is
// given again: first - 1 is its first record's entry, or its input offset
// in a file read again.
__attribute__((noinline, cold)) void record_name_again(record_names *t, size_t offset, const char *s, size_t length,
                                                       size_t first) {
  vesk_reader *in = t->reader;
  vesk_token name = {};
  name.string = const_cast<char *>(s);
  name.length = length;
  vesk_warning(vesk_reader_position(in, offset),
               "the record name %s is given again: this record replaces the first when the chunk runs",
               vesk_describe_token(&name, false).text);
  vesk_note(t->reread ? first_record_place(t, first - 1) : record_name_place(t, first - 1),
            "the first record of that name");
}

__attribute__((noinline, cold)) void table_full(record_names *t, size_t offset) {
  t->full = true;
  t->limit = 0;
  // A note of its own, not a finding: large data that is well formed
  // passes --strict.
  vesk_print_position(stderr, vesk_reader_position(t->reader, offset));
  fprintf(stderr, "note: record names from here on are not checked for repeats: the table of the %zu names read so far "
                  "is full (%zu bytes)\n", t->names, t->bound);
}

// ---- a file read again ----

constexpr size_t RECORD_REREAD = 64 * 1024;  // bytes read again at a time

// Reads the bytes from input offset `at' on, at most RECORD_REREAD, into
// t->block; returns how many (0 at the file's end or on an error).
size_t reread(record_names *t, size_t at, size_t n) {
  if (!t->block) t->block = static_cast<char *>(xmalloc(RECORD_REREAD + VESK_BLOCK16));
  n = std::min(n, RECORD_REREAD);
  for (;;) {
    ssize_t got = pread(t->fd, t->block, n, t->origin + static_cast<off_t>(at));
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return 0;
  }
}

// The key of the name read at input offset `at', read again from the file,
// in t->again; false when the file holds no string there any longer.
bool reread_key(record_names *t, size_t at) {
  vesk_text *text = &t->again;
  text->length = 0;
  char quote = 0;
  for (bool backslash = false;;) {
    size_t got = reread(t, at + text->length, RECORD_REREAD);
    if (!got) return false;
    size_t from = 0;
    if (!text->length) {
      quote = t->block[0];
      if (quote != '"' && quote != '\'') return false;
      from = 1;
    }
    for (size_t i = from; i < got; i++) {  // as the tokenizer reads it: a backslash keeps the character after it in "..."
      if (backslash) {
        backslash = false;
      } else if (t->block[i] == quote) {
        vesk_text_append(text, t->block, i + 1);
        text->text[0] = text->text[text->length - 1] = '"';
        vesk_token name = {};
        name.string = text->text;
        name.length = text->length;
        name.quote = quote;
        if (key_is_spelled_otherwise(&name)) {  // which may read a block of 16: the text has room
          record_key(&t->again_key, &name);
          vesk_text_set(text, t->again_key.text, t->again_key.length);
        }
        return true;
      } else if (quote == '"' && t->block[i] == '\\') {
        backslash = true;
      }
    }
    vesk_text_append(text, t->block, got);
  }
}

// The place in the input itself of input offset x, counted from the last
// checkpoint before it over the file read again.
vesk_line_column reread_place(record_names *t, size_t x) {
  size_t lo = 0, hi = t->checkpoint_count;  // the last checkpoint at or before x
  while (hi - lo > 1) {
    size_t mid = lo + (hi - lo) / 2;
    if (t->checkpoints[mid].at <= x) lo = mid; else hi = mid;
  }
  record_checkpoint c = t->checkpoints[lo];
  if (t->counted.at <= x && t->counted.at > c.at) c = t->counted;  // names given again in the order of their first
  while (c.at < x) {
    size_t got = reread(t, c.at, x - c.at);
    if (!got) return {0, 0};
    const unsigned char *b = reinterpret_cast<const unsigned char *>(t->block);
    if (size_t lines = vesk_count_line_feeds(b, got)) {
      c.lines += lines;
      c.line_start = c.at + static_cast<size_t>(static_cast<const unsigned char *>(memrchr(b, '\n', got)) - b) + 1;
    }
    c.at += got;
  }
  t->counted = c;
  return {c.lines + 1, x - c.line_start + 1};
}

vesk_position first_record_place(record_names *t, size_t first) {
  vesk_line_column at = reread_place(t, first);
  if (!at.line) return {t->file, 0, 0};
  return record_run_place(t, first, at.line, at.column);
}

// Keeps the place that the name read at input offset x is counted from:
// its block's start, or, for a name that began before the block, its own.
void keep_checkpoint(record_names *t, vesk_reader *in, size_t x) {
  record_checkpoint c = {vesk_reader_offset(in, in->block.index), in->block.lines, in->block.line_start};
  t->checkpoint_base = in->base;
  if (x < c.at) {  // the reader keeps the place of the token that it reads
    vesk_line_column at;
    vesk_reader_lines(in, &x, 1, &at);
    if (!at.line) return;
    c = {x, at.line - 1, x - (at.column - 1)};
  } else if (t->checkpoint_count && t->checkpoints[t->checkpoint_count - 1].at == c.at) {
    return;
  }
  vesk_grow(&t->checkpoints, &t->checkpoints_size, t->checkpoint_count, t->checkpoint_count + 1, 16);
  t->checkpoints[t->checkpoint_count++] = c;
}

// The input offset plus one of the name whose key is the `length' bytes at
// key, with a hash whose upper bits are h32, 0 for none; *free is then the
// free slot that ends its probe.
size_t find_reread_name(record_names *t, const char *key, size_t length, uint32_t h32, size_t *free) {
  size_t mask = t->cell_count - 1, i = h32 & mask;
  for (; t->cells[i]; i = (i + 1) & mask) {
    uint64_t v = t->cells[i];
    if (static_cast<uint32_t>(v) != h32) continue;
    size_t at = static_cast<size_t>(v >> 32);
    if (reread_key(t, at) && t->again.length == length && memcmp(t->again.text, key, length) == 0) return at + 1;
  }
  *free = i;
  return 0;
}

// Puts the slot value c in the table of `mask' + 1 slots at cells.
void enter_cell(uint64_t *cells, size_t mask, uint64_t c) {
  size_t j = static_cast<uint32_t>(c) & mask;
  while (cells[j]) j = (j + 1) & mask;
  cells[j] = c;
}

// Doubles the table of n slots at cells, which has room for 2n, in place,
// so that its pages are touched once: the slots are taken out and put back
// in the order of the probes, from after a free slot, so that each is put
// back where the slots it passes are there to stay (before it in the same
// run, or in the upper half); one whose probe would wrap past the end is
// put back last.
void double_in_place(uint64_t *cells, size_t n) {
  write_first(cells + n, n * sizeof *cells);  // zero already, but written before it is read (see start_record_names)
  size_t last = 2 * n - 1, s = 0;
  while (cells[s]) s++;  // the table is at most three quarters full
  uint64_t *wraps = nullptr;
  size_t wrap_count = 0, wraps_size = 0;
  for (size_t k = 1; k < n; k++) {
    size_t i = (s + k) & (n - 1);
    uint64_t c = cells[i];
    if (!c) continue;
    cells[i] = 0;
    size_t j = static_cast<uint32_t>(c) & last;
    while (cells[j] && j < last) j++;
    if (cells[j]) {
      vesk_grow(&wraps, &wraps_size, wrap_count, wrap_count + 1, 16);
      wraps[wrap_count++] = c;
    } else {
      cells[j] = c;
    }
  }
  for (size_t k = 0; k < wrap_count; k++) enter_cell(cells, last, wraps[k]);
  free(wraps);
}

// Takes the room that the bound holds for a table of n slots, zero (a
// calloc that large gets pages that are touched only when written).
void take_room(record_names *t, size_t n) {
  t->room_slots = size_t{1} << (63 - __builtin_clzll(std::max(t->bound / sizeof *t->cells, 4 * n)));
  t->room = static_cast<uint64_t *>(xcalloc(t->room_slots, sizeof *t->room));
}

// Doubles the slots: in place, in the room that the bound holds, past the
// first 4 KiB.
void double_cells(record_names *t) {
  size_t n = t->cell_count;
  if (t->cells != t->room && n * sizeof *t->cells >= 4096 && !t->room) {
    take_room(t, n);
    memcpy(t->room, t->cells, n * sizeof *t->cells);
    free(t->cells);
    t->cells = t->room;
  }
  if (t->cells == t->room && 2 * n <= t->room_slots) {
    double_in_place(t->cells, n);
  } else {  // a table smaller than a page, or past the room
    uint64_t *cells = static_cast<uint64_t *>(xcalloc(2 * n, sizeof *cells));
    for (size_t i = 0; i < n; i++)
      if (t->cells[i]) enter_cell(cells, 2 * n - 1, t->cells[i]);
    if (t->cells != t->room) free(t->cells);
    t->cells = cells;
  }
  t->cell_count = 2 * n;
}

// Grows the slots of a file read again, full with the names read before
// input offset `at': to as many as the names so far, spread over the whole
// file as over what was read of it, are expected to fill (at most the
// number that its size lets one expect), at once where that is more than
// twice as many, by putting the names that they hold in again.
void grow_cells(record_names *t, size_t at) {
  size_t n = t->cell_count, target = 2 * n;
  double expected = static_cast<double>(t->names) * static_cast<double>(t->file_left) / static_cast<double>(at + 1);
  while (target < t->cells_expected && 3.0 * static_cast<double>(target) / 4 < expected) target *= 2;
  if (target == 2 * n || !t->room || t->cells != t->room || target > t->room_slots) return double_cells(t);
  uint64_t *held = static_cast<uint64_t *>(xmalloc(t->names * sizeof *held));
  size_t count = 0;
  for (size_t i = 0; i < n; i++)
    if (t->cells[i]) held[count++] = t->cells[i];
  memset(t->cells, 0, n * sizeof *t->cells);
  write_first(t->cells + n, (target - n) * sizeof *t->cells);  // zero already, but written before it is read
  for (size_t i = 0; i < count; i++) enter_cell(t->cells, target - 1, held[i]);
  free(held);
  t->cell_count = target;
}

// Counts the name p, new, whose probe ended at free_slot; false when that
// would pass the bound (as enter_written_name counts).
__attribute__((noinline)) bool enter_reread_name(record_names *t, const record_pending *p, size_t free_slot) {
  size_t need = p->need;
  bool doubles = 4 * (t->names + 1) > 3 * t->slot_count;
  size_t slots = doubles ? 2 * t->slot_count : t->slot_count;
  if (record_names_bytes(t, slots, t->used + need, record_runs_room(t)) > t->bound) return false;
  uint64_t v = static_cast<uint64_t>(p->offset) << 32 | p->h32;
  t->used += need;
  t->slot_count = slots;
  bool cells_double = 4 * (t->names + 1) > 3 * t->cell_count;
  t->names++;
  if (cells_double) grow_cells(t, p->offset);
  if (doubles || cells_double) update_entries_room(t);
  if (cells_double) {
    size_t j = p->h32 & (t->cell_count - 1);
    while (t->cells[j]) j = (j + 1) & (t->cell_count - 1);
    t->cells[j] = v;
    return true;
  }
  t->cells[free_slot] = v;
  return true;
}

// The name p, written as the `length' characters at s unless it has
// escapes, is given again: first - 1 is its first record's entry, or its
// input offset in a file read again.
__attribute__((noinline, cold)) void pending_name_again(record_names *t, const record_pending *p, const char *s,
                                                        size_t length, size_t first) {
  if (p->spelled) {
    uint32_t n;
    memcpy(&n, t->spellings.text + p->spelled - 1, sizeof n);
    s = t->spellings.text + p->spelled - 1 + sizeof n;
    length = n;
  }
  record_name_again(t, p->offset, s, length, first);
}

// Whether the name read at input offset `at' has the key of p.
__attribute__((noinline, cold)) bool pending_key_again(record_names *t, const record_pending *p, size_t at) {
  return reread_key(t, at) && t->again.length == p->length &&
         memcmp(t->again.text, t->keys.text + p->at, p->length) == 0;
}

// The look-up of p in a file read again.
inline void look_up_pending_reread(record_names *t, const record_pending *p) {
  uint32_t h32 = p->h32;
  uint64_t *cells = t->cells;
  size_t mask = t->cell_count - 1, i = h32 & mask;
  for (uint64_t v; (v = cells[i]); i = (i + 1) & mask)
    if (static_cast<uint32_t>(v) == h32 && pending_key_again(t, p, static_cast<size_t>(v >> 32)))
      return pending_name_again(t, p, t->keys.text + p->at, p->length, static_cast<size_t>(v >> 32) + 1);
  if (t->full) return;
  size_t need = p->need;
  if (t->names < t->names_before_doubling && t->used + need <= t->entries_room) {  // as enter_written_name counts
    cells[i] = static_cast<uint64_t>(p->offset) << 32 | h32;
    t->used += need;
    t->names++;
    return;
  }
  if (t->used + need > t->limit || !enter_reread_name(t, p, i)) table_full(t, p->offset);
}

// The look-up of p, whose entry waits at p->at.
inline void look_up_pending_now(record_names *t, const record_pending *p) {
  size_t length = p->length, need = p->need, free_slot = 0;
  const char *key = t->entries + p->at + need - length;
  size_t first = find_record_name(t, key, length, p->h32, &free_slot);
  if (first) return pending_name_again(t, p, key, length, first);
  if (t->full) return;
  if (p->at != t->used) memmove(t->entries + t->used, t->entries + p->at, need);  // one before it was not entered
  if (t->names < t->names_before_doubling && t->used + need <= t->entries_room) {  // as enter_written_name counts
    t->slots[free_slot] = (p->h32 & t->tag_mask) | static_cast<uint32_t>(t->used + 1);
    t->used += need;
    t->names++;
    return;
  }
  if (t->used + need > t->limit || !enter_written_name(t, need, p->h32, free_slot)) table_full(t, p->offset);
}

// Places the names that wait, then looks each up in the order read.
void look_up_pending(record_names *t) {
  if (!t->pending_count || t->looking_up) return;  // a warning of a look-up asks again
  t->looking_up = true;
  place_record_names(t->reader, t);
  size_t n = t->pending_count;
  if (t->reread)
    for (size_t k = 0; k < n; k++) __builtin_prefetch(&t->cells[t->pending[k].h32 & (t->cell_count - 1)]);
  else
    for (size_t k = 0; k < n; k++) __builtin_prefetch(&t->slots[t->pending[k].h32 & (t->slot_count - 1)]);
  for (size_t k = 0; k < n; k++) {
    if (t->reread)
      look_up_pending_reread(t, &t->pending[k]);
    else
      look_up_pending_now(t, &t->pending[k]);
  }
  t->pending_count = t->pending_placed = t->pending_bytes = 0;
  t->keys.length = t->spellings.length = 0;
  t->looking_up = false;
}

void look_up_pending_names(void) { look_up_pending(&seen_records); }

// Before the reader leaves a block or a line marker moves the places.
void record_names_before_move(vesk_reader *, void *data) { look_up_pending(static_cast<record_names *>(data)); }

// Whether the input is a regular file that can be read again; *origin is
// then the file's offset of input offset 0, *size the file's size.
bool input_rereads(const vesk_reader *in, off_t *origin, off_t *size) {
  struct stat st;
  int fd = fileno(in->fp);
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  off_t at = ftello(in->fp);
  if (at < 0 || static_cast<size_t>(at) < vesk_reader_offset(in, in->end)) return false;
  *origin = at - static_cast<off_t>(vesk_reader_offset(in, in->end));
  *size = st.st_size;
  return true;
}

// Bytes of input a name, at least, in most inputs: the slots of a file
// read again are first as many as a name every this many bytes would
// need, so that they seldom double.
constexpr size_t RECORD_NAME_SPACING = 192;
constexpr size_t RECORD_CELLS_FIRST = 4096;  // the slots of a file read again at first, at most

void start_record_names(record_names *t, vesk_reader *in) {
  t->bound = t->limit = std::min(record_names_bound, size_t{UINT32_MAX});
  // The slot's lower bits hold the entry's offset plus one, at most the bound.
  unsigned offset_bits = 64 - static_cast<unsigned>(__builtin_clzll(t->bound));
  t->tag_mask = offset_bits >= 32 ? 0 : ~static_cast<uint32_t>((1ull << offset_bits) - 1);
  t->slot_count = 64;
  off_t size = 0;
  t->reread = vesk_fast_paths && input_rereads(in, &t->origin, &size);
  if (t->reread) {
    t->fd = fileno(in->fp);
    t->checkpoint_base = SIZE_MAX;
    size_t left = size > t->origin ? static_cast<size_t>(size - t->origin) : 0, most = t->bound / sizeof *t->cells / 2;
    t->cells_expected = t->slot_count;
    while (t->cells_expected < most && t->cells_expected * RECORD_NAME_SPACING < left) t->cells_expected *= 2;
    t->file_left = left;
    // The first slots are fewer: an input with few names among much else
    // makes few of them present.  They grow to what the names so far let
    // one expect when they are full (grow_cells).
    t->cell_count = std::min(t->cells_expected, RECORD_CELLS_FIRST);
    if (t->cells_expected * sizeof *t->cells >= 4096) {
      take_room(t, t->cell_count);
      t->cells = t->room;
      // Written before a probe reads them: a page first read takes a
      // second fault when it is written.
      write_first(t->cells, t->cell_count * sizeof *t->cells);
    } else {
      t->cells = static_cast<uint64_t *>(xcalloc(t->cell_count, sizeof *t->cells));
    }
  } else {
    t->entries = static_cast<char *>(xmalloc(t->bound + RECORD_NAME_SLACK));
    t->slots = static_cast<uint32_t *>(xcalloc(t->slot_count, sizeof *t->slots));
  }
  t->pending = static_cast<record_pending *>(xmalloc(RECORD_PENDING * sizeof *t->pending));
  update_entries_room(t);
  t->file = vesk_keep_file_name(in->file);
  t->reader = in;
  in->before_move = record_names_before_move;
  in->before_count_passes = place_record_names;
  in->before_move_data = t;
  vesk_diag_before = look_up_pending_names;
}

// The name read at `offset', whose key of `length' bytes has a hash with
// the upper bits h32 and an entry of `need' bytes, waits after the others;
// the caller sets where its key is.
inline record_pending *add_pending(record_names *t, size_t offset, uint32_t h32, size_t length, size_t need) {
  record_pending *p = &t->pending[t->pending_count++];
  p->offset = offset;
  p->h32 = h32;
  p->length = static_cast<uint32_t>(length);
  p->need = static_cast<uint32_t>(need);
  p->spelled = 0;
  return p;
}

// Appends the n bytes at s to `text', with room for a block of 16 read
// there when n is at most 16 and block is set; returns where they begin.
size_t append_key(vesk_text *text, const char *s, size_t n, bool block) {
  size_t at = text->length;
  vesk_grow(&text->text, &text->capacity, at, at + std::max(n, VESK_BLOCK16) + 1, VESK_TEXT_INITIAL);
  memcpy(text->text + at, s, block && n <= VESK_BLOCK16 ? VESK_BLOCK16 : n);
  text->length = at + n;
  return at;
}

// Every name, the first, those with escapes or long keys and those that
// find the batch full or the table near its bound among them.
__attribute__((noinline)) void check_record_name(vesk_reader *in, const vesk_token *xt) {
  record_names *t = &seen_records;
  if (__builtin_expect(!t->slot_count, 0)) start_record_names(t, in);
  const char *key = xt->string;
  size_t length = xt->length;
  bool spelled = key_is_spelled_otherwise(xt);
  if (spelled) {
    record_key(&t->key, xt);
    key = t->key.text;
    length = t->key.length;
  }
  uint32_t h32 = static_cast<uint32_t>(vesk_hash_bytes(key, length) >> 32);
  size_t need = entry_size(length);
  if (t->pending_count == RECORD_PENDING || t->used + t->pending_bytes + need > t->limit) look_up_pending(t);
  if (xt->offset < UINT32_MAX && t->used + need <= t->limit) {  // need > length
    record_pending *p = add_pending(t, xt->offset, h32, length, need);
    if (t->reread) {
      p->at = append_key(&t->keys, key, length, !spelled);  // a token's buffer holds a block of 16
      if (in->base != t->checkpoint_base || xt->offset < in->base) keep_checkpoint(t, in, xt->offset);
    } else {
      p->at = t->used + t->pending_bytes;
      write_record_name(t, p->at, need, xt->offset, key, length, !spelled, h32);  // a token's buffer holds a block of 16
    }
    t->pending_bytes += need;
    if (__builtin_expect(spelled, 0)) {
      uint32_t n = static_cast<uint32_t>(xt->length);
      p->spelled = static_cast<uint32_t>(append_key(&t->spellings, reinterpret_cast<const char *>(&n), sizeof n, false)) + 1;
      append_key(&t->spellings, xt->string, xt->length, false);
    }
    if (in->first_kept == SIZE_MAX) in->first_kept = xt->offset;
    return;
  }
  look_up_pending(t);  // those read before it come first
  size_t free_slot = 0;
  size_t first = t->reread ? find_reread_name(t, key, length, h32, &free_slot)
                           : find_record_name(t, key, length, h32, &free_slot);
  if (first)
    record_name_again(t, xt->offset, xt->string, xt->length, first);
  else if (!t->full)
    table_full(t, xt->offset);
}

// Most names: a key of up to 16 bytes without escapes, which waits with
// the others in a batch that has room, as check_record_name would have it
// wait, in fewer steps.
inline void check_short_record_name(vesk_reader *in, const vesk_token *xt) {
  record_names *t = &seen_records;
  size_t length = xt->length, need = RECORD_NAME_FIXED + length;
  // A token's buffer holds a block of 16; a file read again keeps room for one more key of 16 in `keys'.
  if (__builtin_expect(!t->slot_count || length > VESK_BLOCK16 || t->pending_count == RECORD_PENDING ||
                           xt->offset >= UINT32_MAX || t->used + t->pending_bytes + need > t->limit ||
                           (t->reread && t->keys.length + 2 * VESK_BLOCK16 + 1 > t->keys.capacity) ||
                           (t->reread && (in->base != t->checkpoint_base || xt->offset < in->base)) ||
                           (!t->reread && t->used + t->pending_bytes + need + RECORD_NAME_SLACK > t->present),
                       0) ||
      key_is_spelled_otherwise(xt))
    return check_record_name(in, xt);
  uint32_t h32 = static_cast<uint32_t>(vesk_hash_bytes(xt->string, length) >> 32);
  record_pending *p = add_pending(t, xt->offset, h32, length, need);
  if (t->reread) {
    p->at = t->keys.length;
    memcpy(t->keys.text + p->at, xt->string, VESK_BLOCK16);
    t->keys.length += length;
  } else {
    p->at = t->used + t->pending_bytes;
    char *entry = t->entries + p->at;
    write_entry_head(entry, xt->offset, h32, length);
    memcpy(entry + RECORD_NAME_FIXED, xt->string, VESK_BLOCK16);  // the buffer's slack holds it
  }
  t->pending_bytes += need;
  if (in->first_kept == SIZE_MAX) in->first_kept = xt->offset;
}

}  // namespace

void vesk_check_record_name(vesk_reader *in, const vesk_token *xt) {
  if (!vesk_value_checks) return;
  if (vesk_fast_paths)
    check_short_record_name(in, xt);
  else
    check_record_name(in, xt);
}

void vesk_finish_record_names(void) { look_up_pending(&seen_records); }

void vesk_free_record_names(void) { free_record_names(); }

void vesk_set_record_names_bound(size_t bytes) { record_names_bound = bytes ? bytes : RECORD_NAMES_BOUND; }
