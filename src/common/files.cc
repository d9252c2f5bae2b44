#include "files.h"

#include <cerrno>

#include <sys/stat.h>

FILE *vesk_open_input(const char *name) {
  FILE *fp = fopen(name, "rt");
  if (!fp) return nullptr;
  struct stat st;
  if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(fp);
    errno = EISDIR;
    return nullptr;
  }
  return fp;
}
