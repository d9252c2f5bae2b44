#include "files.h"

#include <cerrno>

#include "output.h"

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

bool vesk_open_operands(char **operands, int count, vesk_streams *streams) {
  *streams = {stdin, stdout, "standard input"};
  if (count >= 1) {
    streams->input_name = operands[0];
    streams->in = vesk_open_input(operands[0]);
    if (!streams->in) {
      fprintf(stderr, "cannot open input file: %s\n", operands[0]);
      return false;
    }
  }
  if (count == 2) {
    streams->out = fopen(operands[1], "wt");
    if (!streams->out) {
      fprintf(stderr, "cannot open output file: %s\n", operands[1]);
      return false;
    }
    vesk_set_output_name(operands[1]);
  }
  setvbuf(streams->out, nullptr, _IONBF, 0);  // the workers buffer their output themselves
  return true;
}
