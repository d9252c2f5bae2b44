// The macro table: macro names and their definitions, in the order they
// were defined.  The first entry of a name is the one found.
#ifndef VESK_PP_ALIST_H
#define VESK_PP_ALIST_H

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "block16.h"
#include "chain_index.h"
#include "diag.h"

struct vesk_definition_alist {
  char *name;
  char *definition;          // followed by VESK_COPY_PADDING zero bytes, so that it can be copied in blocks
  size_t definition_length;
  size_t name_length;
  // Where each token of a \define body ends in the definition, when the
  // analyzer keeps them (for line markers); else none.
  size_t *token_ends;
  size_t token_count;
  // Where a \define made it (the file name kept for the run); the file is
  // null for a macro from the command line.
  vesk_position defined_at;
  vesk_definition_alist *next;
  // Beside the chain, so that appends and lookups need not walk it:
  vesk_definition_alist *last;                    // an entry at or near the end
  vesk_chain_index<vesk_definition_alist> *index;  // the chain from here, by name
};

vesk_definition_alist *vesk_new_definition_alist(const char *name, const char *definition);
vesk_definition_alist *vesk_add_definition_alist(vesk_definition_alist *xalist, const char *name,
                                                 const char *definition);
vesk_definition_alist *vesk_insert_definition_alist(vesk_definition_alist *xalist, const char *name,
                                                    const char *definition);
// vesk_add_definition_alist for a \define at `at', with the ends of the
// definition's count tokens (none: not kept).
vesk_definition_alist *vesk_add_definition_alist_tokens(vesk_definition_alist *xalist, const char *name,
                                                        const char *definition, const size_t *token_ends,
                                                        size_t count, vesk_position at);
void vesk_free_definition_alist(vesk_definition_alist *xalist);
void vesk_print_definition_alist(FILE *fp, const vesk_definition_alist *xalist);
const char *vesk_find_definition_from_definition_alist(vesk_definition_alist *xalist, const char *name);
const char *vesk_find_definition_from_definition_alist_or_exit(vesk_definition_alist *xalist,
                                                               const char *name);
// The entry whose definition the functions above find for name.
const vesk_definition_alist *vesk_find_macro(vesk_definition_alist *xalist, const char *name);
// The same for the n characters at name (no NUL among them).
const vesk_definition_alist *vesk_find_macro(vesk_definition_alist *xalist, const char *name, size_t n);

// Whether an entry's name is the n characters at name, 16 bytes at a time:
// an entry's name has its definition and its padding after it, and 16
// bytes from name on can be read, as in the reader's block.
inline bool vesk_same_name_16(const char *entry_name, const char *name, size_t n) {
  for (size_t i = 0;; i += VESK_BLOCK16) {
    unsigned same = vesk_mask16_same(vesk_load16(entry_name + i), vesk_load16(name + i));
    if (n - i <= VESK_BLOCK16) return (~same & ((1u << (n - i)) - 1)) == 0;
    if (same != 0xffff) return false;
  }
}

// vesk_find_macro for a name of n characters in the reader's block, inline
// for the loop that copies plain tokens.
inline const vesk_definition_alist *vesk_find_macro_in_block(vesk_definition_alist *xalist, const char *name,
                                                             size_t n) {
  if (!xalist) return nullptr;
  if (!xalist->index) {  // a short table is walked here, names compared by length first
    const vesk_definition_alist *e = xalist;
    for (int steps = 0; e && steps < VESK_SHORT_WALK; e = e->next, steps++)
      if (e->name_length == n && vesk_same_name_16(e->name, name, n)) return e;
    if (!e) return nullptr;
    return vesk_find_macro(xalist, name, n);  // a longer one gets its index there
  }
  vesk_chain_index<vesk_definition_alist> *ix = vesk_current_index(&xalist->index, xalist);
  size_t mask = ix->slot_count - 1, h = vesk_hash_bytes(name, n);
  for (size_t i = h & mask; ix->slots[i].entry; i = (i + 1) & mask) {
    const vesk_definition_alist *e = ix->slots[i].entry;
    if (ix->slots[i].hash == h && e->name_length == n && vesk_same_name_16(e->name, name, n)) return e;
  }
  return nullptr;
}

// The copy loop's cache of lookups: names of up to 16 characters, each in
// the slot that a hash of its bytes picks, with the entry found for it in
// the table.  A slot holds only while vesk_macro_generation is what it was
// when the slot was filled: every change of any table moves it on, and so
// does a lookup in another table than the one that filled the slots
// (vesk_macro_cache_table).  The generations are even: a slot's tag is its
// generation, plus one when the entry's definition is short (see
// VESK_SHORT_DEFINITION), so that the copy loop asks for a name and a
// short definition in one test.  A lookup that hits costs no walk, no probe and
// no branch on the name's length; names that share a slot take the whole
// lookup more often, until the hash changes (see
// vesk_note_macro_cache_conflict).
struct vesk_macro_cache_slot {
  uint64_t low, high;  // the name's bytes, zeros after its end
  const vesk_definition_alist *entry;  // never null in a slot that holds
  size_t tag;
};
// A definition of at most this many bytes is copied as one block of 32.
constexpr size_t VESK_SHORT_DEFINITION = 2 * VESK_BLOCK16;
constexpr unsigned VESK_MACRO_CACHE_BITS = 10;
constexpr size_t VESK_MACRO_CACHE_SLOTS = size_t{1} << VESK_MACRO_CACHE_BITS;
// Made ready in one call when the first macro is defined (see
// vesk_new_definition_alist).  Not aligned to a page: the program's other
// variables then share the pages at its two ends instead of three pages of
// their own.
alignas(64) inline vesk_macro_cache_slot vesk_macro_cache[VESK_MACRO_CACHE_SLOTS];
inline size_t vesk_macro_generation = 2;  // slots of generation 0 are empty

// Every slot filled before no longer holds.
inline void vesk_forget_cached_macros(void) { vesk_macro_generation += 2; }
inline const vesk_definition_alist *vesk_macro_cache_table = nullptr;

// A hash of the two words of a name (see vesk_macro_cache_key) whose top
// bits pick a slot; the memos of block directives pick theirs by it too.
inline size_t vesk_macro_cache_slot_of(uint64_t low, uint64_t high) {
  return static_cast<size_t>((low * 0x9e3779b97f4a7c15ull ^ high * 0xc2b2ae3d27d4eb4full) >> (64 - VESK_MACRO_CACHE_BITS));
}

// The cache's own hash multiplies the low word by a factor that changes
// when names keep taking each other's slot (two names of a run that share
// one would each take the whole lookup at every other reference): see
// vesk_note_macro_cache_conflict.
inline uint64_t vesk_macro_cache_factor = 0x9e3779b97f4a7c15ull;

// Called when a lookup fills a slot that held another name of the same
// table: after a number of these, the cache takes a new factor and starts
// empty (a few times a run at most, so that a table whose names cannot
// all have slots of their own does not empty it again and again).
void vesk_note_macro_cache_conflict(void);

// What a lookup compares with, in a copy loop's registers: the stores of
// the text could alias the globals, which would be loaded again at each
// lookup.  Taken when the loop begins and again after anything that may
// fill the cache (a lookup that misses may change both).
struct vesk_macro_cache_view {
  uint64_t factor;
  size_t short_tag;  // the generation, plus one
};

inline vesk_macro_cache_view vesk_macro_cache_now(void) {
  return {vesk_macro_cache_factor, vesk_macro_generation + 1};
}

// The view for lookups in xalist: a cache filled for another table starts
// empty.
inline vesk_macro_cache_view vesk_macro_cache_open(const vesk_definition_alist *xalist) {
  if (xalist != vesk_macro_cache_table) {
    vesk_macro_cache_table = xalist;
    vesk_forget_cached_macros();
  }
  return vesk_macro_cache_now();
}

inline size_t vesk_macro_cache_index(vesk_macro_cache_view view, uint64_t low, uint64_t high) {
  return static_cast<size_t>((low * view.factor ^ high * 0xc2b2ae3d27d4eb4full) >> (64 - VESK_MACRO_CACHE_BITS));
}

// A name of up to 16 characters in the reader's block (16 bytes from it
// on can be read) as the two words of a cache slot.
VESK_ALWAYS_INLINE void vesk_macro_cache_key(const char *name, size_t n, uint64_t *low, uint64_t *high) {
  static constexpr unsigned char keep[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                             0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  uint64_t a, b, keep_a, keep_b;
  memcpy(&a, name, 8);
  memcpy(&b, name + 8, 8);
  memcpy(&keep_a, keep + 16 - n, 8);
  memcpy(&keep_b, keep + 24 - n, 8);
  *low = a & keep_a;
  *high = b & keep_b;
}

// The entry cached for the name (see vesk_macro_cache_key), else null, in
// the table of a view from vesk_macro_cache_open.
VESK_ALWAYS_INLINE const vesk_definition_alist *vesk_macro_cache_hit(vesk_macro_cache_view view, uint64_t low,
                                                                     uint64_t high) {
  const vesk_macro_cache_slot *slot = &vesk_macro_cache[vesk_macro_cache_index(view, low, high)];
  bool hit = ((slot->low ^ low) | (slot->high ^ high) | ((slot->tag | 1) ^ view.short_tag)) == 0;
  return hit ? slot->entry : nullptr;
}

// The same for an entry whose definition is short (VESK_SHORT_DEFINITION).
VESK_ALWAYS_INLINE const vesk_definition_alist *vesk_macro_cache_hit_short(vesk_macro_cache_view view, uint64_t low,
                                                                           uint64_t high) {
  const vesk_macro_cache_slot *slot = &vesk_macro_cache[vesk_macro_cache_index(view, low, high)];
  if (((slot->low ^ low) | (slot->high ^ high) | (slot->tag ^ view.short_tag)) != 0) return nullptr;
  const vesk_definition_alist *e = slot->entry;
  if (!e) __builtin_unreachable();
  return e;
}

// The same in xalist, without a view.
VESK_ALWAYS_INLINE const vesk_definition_alist *vesk_macro_cache_hit(const vesk_definition_alist *xalist,
                                                                     uint64_t low, uint64_t high) {
  const vesk_definition_alist *e = vesk_macro_cache_hit(vesk_macro_cache_now(), low, high);
  return xalist == vesk_macro_cache_table ? e : nullptr;
}

// vesk_find_macro_in_block through the cache, for a name of n characters
// (n at most 16) that is known to be no keyword.
VESK_ALWAYS_INLINE const vesk_definition_alist *vesk_find_macro_cached(vesk_definition_alist *xalist, uint64_t low,
                                                                       uint64_t high, const char *name, size_t n) {
  if (const vesk_definition_alist *e = vesk_macro_cache_hit(xalist, low, high)) return e;
  const vesk_definition_alist *e = vesk_find_macro_in_block(xalist, name, n);
  if (!e) return e;
  vesk_macro_cache_view view = vesk_macro_cache_open(xalist);
  vesk_macro_cache_slot *slot = &vesk_macro_cache[vesk_macro_cache_index(view, low, high)];
  if ((slot->tag | 1) == view.short_tag) {
    vesk_note_macro_cache_conflict();
    view = vesk_macro_cache_now();
    slot = &vesk_macro_cache[vesk_macro_cache_index(view, low, high)];
  }
  *slot = {low, high, e, view.short_tag - (e->definition_length > VESK_SHORT_DEFINITION)};
  return e;
}

const vesk_definition_alist *vesk_find_macro_or_exit(vesk_definition_alist *xalist, const char *name);

#endif
