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
vesk_path_list *vesk_add_path_list(vesk_path_list *xlist, const char *path);
vesk_path_list *vesk_insert_path_list(vesk_path_list *xlist, const char *path);
void vesk_free_path_list(vesk_path_list *xlist);
void vesk_print_path_list(FILE *fp, const vesk_path_list *xlist);

// A path under which filename opens for reading: filename itself, or a
// search directory joined with it (valid until the next search).  A
// directory is never taken for a file.
const char *vesk_find_file_from_path_list(const vesk_path_list *xlist, const char *filename);
const char *vesk_find_file_from_path_list_or_exit(const vesk_path_list *xlist, const char *filename);

#endif
