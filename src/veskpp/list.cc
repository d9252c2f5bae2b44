// The search-path list and the include search.
#include "list.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include <libiberty/libiberty.h>

#include "buffer.h"
#include "chain_index.h"
#include "files.h"
#include "token.h"

namespace {

// The candidate of the search.
vesk_text filename_buffer;

// Opens a candidate of the search into *fp: false when there is no such
// file and the search goes on.  A file that is there but does not open
// (no permission, a socket) gives true with *fp null.
bool open_candidate(const char *path, FILE **fp) {
  *fp = vesk_open_input(path);
  if (*fp) return true;
  // These four errors mean that this candidate holds no file, as when "a.h/b.h" is tried and "a.h"
  // is a plain file (ENOTDIR), so a later directory may still supply it.
  if (errno == EISDIR || errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) return false;
  struct stat st;
  // For any other error stat decides: a file without read permission counts as found, while a path
  // that stat cannot reach either lets the search go on.
  return stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

vesk_path_list *vesk_new_path_list(const char *path) {
  // Zeroed memory leaves next and last null; xcalloc ends the process when memory runs out, so no
  // null check follows.
  vesk_path_list *entry = static_cast<vesk_path_list *>(xcalloc(1, sizeof(vesk_path_list)));
  entry->path = xstrdup(path);
  return entry;
}

vesk_path_list *vesk_add_path_list(vesk_path_list *search_path, const char *path) {
  return vesk_append_to_chain(search_path, vesk_new_path_list(path));
}

vesk_path_list *vesk_insert_path_list(vesk_path_list *search_path, const char *path) {
  vesk_path_list *entry = vesk_new_path_list(path);
  // The new entry becomes the head, so the caller must keep the returned pointer; its last stays
  // null here.
  entry->next = search_path;
  return entry;
}

void vesk_free_path_list(vesk_path_list *search_path) {
  for (vesk_path_list *entry = search_path, *next; entry; entry = next) {
    // Read before the entry is freed, since the loop still needs it.
    next = entry->next;
    free(entry->path);
    free(entry);
  }
}

void vesk_print_path_list(FILE *fp, const vesk_path_list *search_path) {
  for (const vesk_path_list *entry = search_path; entry; entry = entry->next) fprintf(fp, "%s ", entry->path);
  fputc('\n', fp);
}

const char *vesk_find_file_from_path_list(const vesk_path_list *search_path, const char *filename, FILE **opened) {
  if (open_candidate(filename, opened)) return filename;
  size_t name_length = strlen(filename);
  for (const vesk_path_list *dir = search_path; dir; dir = dir->next) {
    size_t dir_length = strlen(dir->path);
    // An empty path has no last character for the slash test below.
    if (dir_length == 0) continue;
    vesk_text_set(&filename_buffer, dir->path, dir_length);
    // Both "inc" and "inc/" give "inc/a.h" for "a.h".
    if (dir->path[dir_length - 1] != '/') vesk_text_append(&filename_buffer, "/", 1);
    vesk_text_append(&filename_buffer, filename, name_length);
    if (open_candidate(filename_buffer.text, opened)) return filename_buffer.text;
  }
  return nullptr;
}

const char *vesk_find_file_from_path_list_or_exit(const vesk_path_list *search_path, const char *filename, FILE **opened) {
  const char *path = vesk_find_file_from_path_list(search_path, filename, opened);
  if (!path) {
    fprintf(stderr, "error: cannot find the file `%s'\n", vesk_message_name(filename, &filename_buffer));
    exit(1);
  }
  // A path with a null stream is the found but unreadable case; past this check the stream is
  // open.
  if (!*opened) {
    fprintf(stderr, "error: cannot read input file: %s\n", path);
    exit(1);
  }
  return path;
}
