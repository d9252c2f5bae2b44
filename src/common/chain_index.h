// An index beside a singly linked chain of named entries: entries by
// position and by name (the first of each name), so that long chains need
// not be walked.  The chain stays the truth: the index covers it up to the
// last entry it has seen and catches up with whatever was appended since,
// however it was appended.  Entries need `char *name` and `Entry *next`.
// And the append that the chains with an end hint share.
#ifndef VESK_CHAIN_INDEX_H
#define VESK_CHAIN_INDEX_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <libiberty/libiberty.h>

#include "buffer.h"

// Appends entry to the chain that starts at head, whose `last' is an entry
// at or near its end, so that appends need not walk the chain.  Returns the
// entry it now follows.
template <typename Entry>
Entry *vesk_append_to_chain(Entry *head, Entry *entry) {
  Entry *tail = head->last ? head->last : head;
  while (tail->next) tail = tail->next;
  tail->next = entry;
  head->last = entry;
  return tail;
}

// Chains up to this long are simply walked.
constexpr int VESK_SHORT_WALK = 16;

// A slot of the name table keeps the name's hash beside the entry: a probe
// reads the entry (a cache miss in a large tree) only when the hashes match,
// and growing the table neither reads the entries nor hashes again.
template <typename Entry>
struct vesk_chain_slot {
  size_t hash;
  Entry *entry;  // null in an empty slot
};

template <typename Entry>
struct vesk_chain_index {
  Entry **entries;   // by position
  size_t count, capacity;
  vesk_chain_slot<Entry> *slots;  // open addressing on the name's hash
  size_t slot_count; // a power of two, at least twice the names
  size_t names;
  Entry *last;       // the last entry covered
};

// The seeds of the name hash, drawn once per run (vesk_seed_name_hash), so
// that names whose hashes collide cannot be made in advance.  Where a name
// lands decides only how fast it is found, never what is found or in what
// order anything is written: the output is the same from run to run.
// Unseeded, the hash is a fixed one.
inline uint64_t vesk_hash_seeds[2] = {0x9e3779b97f4a7c15ull, 0};

// Draws the seeds from the system's randomness; where that is not at hand,
// from the clock and the process id.  Call it before any name is hashed.
inline void vesk_seed_name_hash(void) {
  uint64_t seeds[2];
  if (getrandom(seeds, sizeof seeds, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seeds)) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    seeds[0] = static_cast<uint64_t>(ts.tv_nsec) * 0x9e3779b97f4a7c15ull ^ static_cast<uint64_t>(ts.tv_sec);
    seeds[1] = (static_cast<uint64_t>(getpid()) << 32 ^ reinterpret_cast<uintptr_t>(&ts)) * 0xff51afd7ed558ccdull;
  }
  vesk_hash_seeds[0] = seeds[0];
  vesk_hash_seeds[1] = seeds[1];
}

// Takes the name eight bytes at a time (the first and the last eight, which
// may overlap, then the ones between them; shorter names are read in two
// overlapping halves, or three bytes): a loop per character costs a
// multiplication in a chain for each, and mispredicts its exit once per
// name.  The first and the last eight are multiplied side by side, so that
// a name of up to 16 characters waits for two multiplications in a row.
inline size_t vesk_hash_bytes(const char *name, size_t n) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(name);
  const uint64_t k = 0xff51afd7ed558ccdull;
  uint64_t h;
  if (n >= 8) {
    uint64_t first, last, w;
    memcpy(&first, s, 8);
    memcpy(&last, s + n - 8, 8);
    h = ((first ^ vesk_hash_seeds[0]) * k) ^ ((last ^ n ^ vesk_hash_seeds[1]) * 0x94d049bb133111ebull);
    for (size_t i = 8; i + 8 < n; i += 8) {
      memcpy(&w, s + i, 8);
      h = (h ^ w) * k;
      h ^= h >> 32;
    }
  } else {
    uint64_t w;
    if (n >= 4) {
      uint32_t a, b;
      memcpy(&a, s, 4);
      memcpy(&b, s + n - 4, 4);
      w = static_cast<uint64_t>(a) << 32 | b;
    } else {
      w = n ? static_cast<uint64_t>(s[0]) << 16 | static_cast<uint64_t>(s[n / 2]) << 8 | s[n - 1] : 0;
    }
    h = (vesk_hash_seeds[0] ^ vesk_hash_seeds[1] ^ n ^ w) * k;
  }
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 29;
  return static_cast<size_t>(h);
}

inline size_t vesk_hash_name(const char *name) { return vesk_hash_bytes(name, strlen(name)); }

// Whether the entry's name is the n characters at name; an entry that
// keeps the length of its name is compared with it first.
template <typename Entry>
inline bool vesk_name_is(const Entry *e, const char *name, size_t n) {
  if constexpr (requires { e->name_length; })
    return e->name_length == n && memcmp(e->name, name, n) == 0;
  else
    return strncmp(e->name, name, n) == 0 && e->name[n] == '\0';
}

// Enters entry, whose name has the hash h, unless its name is there.
// unique: the name is known to be absent (the names of a table that grows).
template <typename Entry>
void vesk_index_insert_name(vesk_chain_index<Entry> *ix, Entry *entry, size_t h, bool unique) {
  size_t mask = ix->slot_count - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    vesk_chain_slot<Entry> *slot = &ix->slots[i];
    if (!slot->entry) {
      *slot = {h, entry};
      ix->names++;
      return;
    }
    if (!unique && slot->hash == h && strcmp(slot->entry->name, entry->name) == 0) return;  // the first one stays
  }
}

template <typename Entry>
void vesk_index_add(vesk_chain_index<Entry> *ix, Entry *entry) {
  vesk_grow(&ix->entries, &ix->capacity, ix->count, ix->count + 1, 64);
  ix->entries[ix->count++] = entry;
  if ((ix->names + 1) * 2 > ix->slot_count) {
    vesk_chain_slot<Entry> *old = ix->slots;
    size_t old_count = ix->slot_count;
    ix->slot_count = old_count ? old_count * 2 : 64;
    ix->slots = static_cast<vesk_chain_slot<Entry> *>(xcalloc(ix->slot_count, sizeof(vesk_chain_slot<Entry>)));
    ix->names = 0;
    for (size_t i = 0; i < old_count; i++)
      if (old[i].entry) vesk_index_insert_name(ix, old[i].entry, old[i].hash, true);
    free(old);
  }
  vesk_index_insert_name(ix, entry, vesk_hash_name(entry->name), false);
  ix->last = entry;
}

// The index over the chain that starts at first, made in *slot when there
// is none yet, and brought up to date with the chain.
template <typename Entry>
vesk_chain_index<Entry> *vesk_current_index(vesk_chain_index<Entry> **slot, Entry *first) {
  if (!*slot) *slot = static_cast<vesk_chain_index<Entry> *>(xcalloc(1, sizeof(vesk_chain_index<Entry>)));
  vesk_chain_index<Entry> *ix = *slot;
  for (Entry *e = ix->last ? ix->last->next : first; e; e = e->next) vesk_index_add(ix, e);
  return ix;
}

// The first entry whose name is the n characters at name (no NUL among
// them) in the chain from first, or null.
template <typename Entry>
Entry *vesk_find_in_chain(vesk_chain_index<Entry> **slot, Entry *first, const char *name, size_t n) {
  if (!*slot) {  // a short chain is walked; a long one gets its index
    Entry *e = first;
    for (int steps = 0; e && steps < VESK_SHORT_WALK; e = e->next, steps++)
      if (vesk_name_is(e, name, n)) return e;
    if (!e) return nullptr;
  }
  vesk_chain_index<Entry> *ix = vesk_current_index(slot, first);
  size_t mask = ix->slot_count - 1, h = vesk_hash_bytes(name, n);
  for (size_t i = h & mask; ix->slots[i].entry; i = (i + 1) & mask)
    if (ix->slots[i].hash == h && vesk_name_is(ix->slots[i].entry, name, n)) return ix->slots[i].entry;
  return nullptr;
}

// The first entry named name in the chain from first, or null.
template <typename Entry>
Entry *vesk_find_in_chain(vesk_chain_index<Entry> **slot, Entry *first, const char *name) {
  return vesk_find_in_chain(slot, first, name, strlen(name));
}

// The entry at position index (from 0) of the chain from first, or null.
template <typename Entry>
Entry *vesk_find_in_chain_at(vesk_chain_index<Entry> **slot, Entry *first, size_t index) {
  if (!*slot && index < static_cast<size_t>(VESK_SHORT_WALK)) {
    Entry *e = first;
    for (size_t i = 0; e && i < index; i++) e = e->next;
    return e;
  }
  vesk_chain_index<Entry> *ix = vesk_current_index(slot, first);
  return index < ix->count ? ix->entries[index] : nullptr;
}

template <typename Entry>
void vesk_free_chain_index(vesk_chain_index<Entry> *ix) {
  if (!ix) return;
  free(ix->entries);
  free(ix->slots);
  free(ix);
}

#endif
