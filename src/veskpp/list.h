// The search-path list: the directories in which include files are looked
// for, in order, after the name itself.
#ifndef VESK_PP_LIST_H
#define VESK_PP_LIST_H

#include <cstdio>

struct vesk_path_list {
  char *path;
  vesk_path_list *next;
  vesk_path_list *last;  // an entry at or near the end, so that appends need not walk
};

vesk_path_list *vesk_new_path_list(const char *path);
vesk_path_list *vesk_add_path_list(vesk_path_list *search_path, const char *path);
vesk_path_list *vesk_insert_path_list(vesk_path_list *search_path, const char *path);
void vesk_free_path_list(vesk_path_list *search_path);
void vesk_print_path_list(FILE *fp, const vesk_path_list *search_path);

// Opens filename for reading, once: filename itself, then each search
// directory joined with it.  Returns the candidate that exists (filename
// itself, or a path valid until the next search) with its stream in
// *opened; null, when no candidate exists.  A directory is passed over.
// When the candidate exists but cannot be read, it is returned with
// *opened null, and the search stops there: a copy in a later directory is
// not taken for it.
const char *vesk_find_file_from_path_list(const vesk_path_list *search_path, const char *filename, FILE **opened);

// The same, ending the run when no candidate exists ("error: cannot find
// the file `NAME'") or when it cannot be read ("error: cannot read input
// file: PATH").
const char *vesk_find_file_from_path_list_or_exit(const vesk_path_list *search_path, const char *filename, FILE **opened);

#endif
