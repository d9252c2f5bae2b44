// The macro table: entries, appends, lookups by name.
#include "alist.h"

#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include <libiberty/libiberty.h>

#include "output.h"

// The cache's pages, untouched until a lookup reads a slot and again when
// one is filled: two page faults each, some 20 on a run that looks up a
// few dozen names.  Asked for writable at once where the kernel offers it,
// with the whole pages at its ends (they hold the program's variables).
static void prepare_macro_cache(void) {
#if defined(MADV_POPULATE_WRITE)
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  const uintptr_t page = 4096, from = reinterpret_cast<uintptr_t>(vesk_macro_cache) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(vesk_macro_cache + VESK_MACRO_CACHE_SLOTS) + page - 1) & ~(page - 1);
  madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);  // a kernel without it: faults as before
#endif
}

vesk_definition_alist *vesk_new_definition_alist(const char *name, const char *definition) {
  prepare_macro_cache();
  // The entry, its name and its definition are one allocation, in that
  // order: a lookup that finds the entry finds the rest beside it.
  size_t name_length = strlen(name), definition_length = strlen(definition);
  size_t size = sizeof(vesk_definition_alist) + name_length + 1 + definition_length + 1 + VESK_COPY_PADDING;
  vesk_definition_alist *entry = static_cast<vesk_definition_alist *>(xcalloc(1, size));
  vesk_forget_cached_macros();  // a table changes: the cached lookups no longer hold
  entry->name = reinterpret_cast<char *>(entry + 1);
  memcpy(entry->name, name, name_length);
  entry->name_length = name_length;
  entry->definition = entry->name + name_length + 1;
  memcpy(entry->definition, definition, definition_length);
  entry->definition_length = definition_length;
  return entry;
}

void vesk_note_macro_cache_conflict(void) {
  constexpr unsigned CONFLICTS = 64, FACTORS = 16;
  static unsigned conflicts = 0, factors = 0;
  if (++conflicts < CONFLICTS || factors == FACTORS) return;
  conflicts = 0;
  factors++;
  // The next odd factor of a fixed series (splitmix64's steps), so that
  // each run picks the same slots.
  uint64_t z = (vesk_macro_cache_factor += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  vesk_macro_cache_factor = (z ^ (z >> 31)) | 1;
  vesk_forget_cached_macros();  // every slot was filled by the old factor
}

vesk_definition_alist *vesk_add_definition_alist(vesk_definition_alist *xalist, const char *name,
                                                 const char *definition) {
  return vesk_append_to_chain(xalist, vesk_new_definition_alist(name, definition));
}

vesk_definition_alist *vesk_add_definition_alist_tokens(vesk_definition_alist *xalist, const char *name,
                                                        const char *definition, const size_t *token_ends,
                                                        size_t count, vesk_position at) {
  vesk_definition_alist *entry = vesk_new_definition_alist(name, definition);
  entry->defined_at = at;
  if (count) {
    entry->token_ends = static_cast<size_t *>(xcalloc(count, sizeof *token_ends));
    memcpy(entry->token_ends, token_ends, count * sizeof *token_ends);
    entry->token_count = count;
  }
  return vesk_append_to_chain(xalist, entry);
}

vesk_definition_alist *vesk_insert_definition_alist(vesk_definition_alist *xalist, const char *name,
                                                    const char *definition) {
  vesk_definition_alist *entry = vesk_new_definition_alist(name, definition);
  entry->next = xalist;
  return entry;
}

void vesk_free_definition_alist(vesk_definition_alist *xalist) {
  vesk_forget_cached_macros();
  while (xalist) {  // in a loop: a table may hold millions of macros
    vesk_definition_alist *next = xalist->next;
    vesk_free_chain_index(xalist->index);
    free(xalist->token_ends);
    free(xalist);
    xalist = next;
  }
}

void vesk_print_definition_alist(FILE *fp, const vesk_definition_alist *xalist) {
  for (; xalist; xalist = xalist->next) fprintf(fp, "\\%s = %s\n", xalist->name, xalist->definition);
}

const char *vesk_find_definition_from_definition_alist(vesk_definition_alist *xalist, const char *name) {
  if (!xalist) return nullptr;
  vesk_definition_alist *entry = vesk_find_in_chain(&xalist->index, xalist, name);
  return entry ? entry->definition : nullptr;
}

const vesk_definition_alist *vesk_find_macro(vesk_definition_alist *xalist, const char *name) {
  return xalist ? vesk_find_in_chain(&xalist->index, xalist, name) : nullptr;
}

const vesk_definition_alist *vesk_find_macro(vesk_definition_alist *xalist, const char *name, size_t n) {
  return xalist ? vesk_find_in_chain(&xalist->index, xalist, name, n) : nullptr;
}

const vesk_definition_alist *vesk_find_macro_or_exit(vesk_definition_alist *xalist, const char *name) {
  const vesk_definition_alist *entry = vesk_find_macro(xalist, name);
  if (!entry) {
    fprintf(stderr, "error: cannot find macro named `%s'\n", name);
    exit(1);
  }
  return entry;
}

const char *vesk_find_definition_from_definition_alist_or_exit(vesk_definition_alist *xalist,
                                                               const char *name) {
  return vesk_find_macro_or_exit(xalist, name)->definition;
}
