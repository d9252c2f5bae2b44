// The macro table: macro names and their definitions, in the order they
// were defined.  The first entry of a name is the one found.
#ifndef VESK_PP_ALIST_H
#define VESK_PP_ALIST_H

#include <cstdio>

#include "chain_index.h"

constexpr size_t VESK_DEFINITION_PADDING = 16;

struct vesk_definition_alist {
  char *name;
  char *definition;          // followed by 16 zero bytes, so that it can be copied in blocks of 16
  size_t definition_length;
  size_t name_length;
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
void vesk_free_definition_alist(vesk_definition_alist *xalist);
void vesk_print_definition_alist(FILE *fp, const vesk_definition_alist *xalist);
const char *vesk_find_definition_from_definition_alist(vesk_definition_alist *xalist, const char *name);
const char *vesk_find_definition_from_definition_alist_or_exit(vesk_definition_alist *xalist,
                                                               const char *name);
// The entry whose definition the functions above find for name.
const vesk_definition_alist *vesk_find_macro(vesk_definition_alist *xalist, const char *name);
// The same for the n characters at name (no NUL among them).
const vesk_definition_alist *vesk_find_macro(vesk_definition_alist *xalist, const char *name, size_t n);
const vesk_definition_alist *vesk_find_macro_or_exit(vesk_definition_alist *xalist, const char *name);

#endif
