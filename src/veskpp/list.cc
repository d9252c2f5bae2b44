// The search-path list and the include search.
#include "list.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include <libiberty/libiberty.h>

#include "files.h"

namespace {

// The candidate of the search; it grows with the longest one.
char *filename_buffer = nullptr;
size_t filename_capacity = 0;

// Opens a candidate of the search into *fp: false when there is no such
// file and the search goes on.  A file that is there but does not open
// (no permission, a socket) gives true with *fp null.
bool open_candidate(const char *path, FILE **fp) {
  *fp = vesk_open_input(path);
  if (*fp) return true;
  if (errno == EISDIR || errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) return false;
  struct stat st;
  return stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

vesk_path_list *vesk_new_path_list(const char *path) {
  vesk_path_list *entry = static_cast<vesk_path_list *>(xcalloc(1, sizeof(vesk_path_list)));
  entry->path = xstrdup(path);
  return entry;
}

vesk_path_list *vesk_add_path_list(vesk_path_list *xlist, const char *path) {
  vesk_path_list *tail = xlist->last ? xlist->last : xlist;
  while (tail->next) tail = tail->next;
  tail->next = vesk_new_path_list(path);
  xlist->last = tail->next;
  return tail;
}

vesk_path_list *vesk_insert_path_list(vesk_path_list *xlist, const char *path) {
  vesk_path_list *entry = vesk_new_path_list(path);
  entry->next = xlist;
  return entry;
}

void vesk_free_path_list(vesk_path_list *xlist) {
  while (xlist) {
    vesk_path_list *next = xlist->next;
    free(xlist->path);
    free(xlist);
    xlist = next;
  }
}

void vesk_print_path_list(FILE *fp, const vesk_path_list *xlist) {
  for (; xlist; xlist = xlist->next) fprintf(fp, "%s ", xlist->path);
  fputc('\n', fp);
}

const char *vesk_find_file_from_path_list(const vesk_path_list *xlist, const char *filename, FILE **opened) {
  if (open_candidate(filename, opened)) return filename;
  size_t name_length = strlen(filename);
  for (; xlist; xlist = xlist->next) {
    size_t dir_length = strlen(xlist->path);
    if (dir_length == 0) continue;
    size_t need = dir_length + 1 + name_length + 1;
    if (need > filename_capacity) {
      free(filename_buffer);
      filename_capacity = need > 4096 ? need : 4096;
      filename_buffer = static_cast<char *>(xcalloc(filename_capacity, 1));
    }
    memcpy(filename_buffer, xlist->path, dir_length);
    size_t at = dir_length;
    if (filename_buffer[at - 1] != '/') filename_buffer[at++] = '/';
    memcpy(filename_buffer + at, filename, name_length + 1);
    if (open_candidate(filename_buffer, opened)) return filename_buffer;
  }
  return nullptr;
}

const char *vesk_find_file_from_path_list_or_exit(const vesk_path_list *xlist, const char *filename, FILE **opened) {
  const char *path = vesk_find_file_from_path_list(xlist, filename, opened);
  if (!path) {
    fprintf(stderr, "error: cannot find the file `%s'\n", filename);
    exit(1);
  }
  if (!*opened) {
    fprintf(stderr, "error: cannot read input file: %s\n", path);
    exit(1);
  }
  return path;
}
