#include "reader.h"

#include <cstdlib>
#include <cstring>

#include <libiberty/libiberty.h>

vesk_reader *vesk_new_reader(FILE *fp, const char *name) {
  vesk_reader *in = static_cast<vesk_reader *>(xcalloc(1, sizeof(vesk_reader)));
  in->fp = fp;
  in->name = xstrdup(name);
  in->buffer = static_cast<unsigned char *>(xcalloc(VESK_READER_KEEP + VESK_READER_BLOCK + VESK_READER_SLACK, 1));
  in->pos = in->end = VESK_READER_KEEP;
  in->buffer[in->end] = VESK_READER_SENTINEL;
  return in;
}

void vesk_free_reader(vesk_reader *in) {
  if (!in) return;
  free(in->buffer);
  free(in->name);
  free(in);
}

int vesk_fill_reader(vesk_reader *in) {
  if (in->at_end) return EOF;
  // Keep the last characters of the old block in front of the new one, so
  // that they can still be given back.
  memmove(in->buffer, in->buffer + in->end - VESK_READER_KEEP, VESK_READER_KEEP);
  in->pos = in->end = VESK_READER_KEEP;
  in->buffer[in->end] = VESK_READER_SENTINEL;
  size_t n = fread(in->buffer + VESK_READER_KEEP, 1, VESK_READER_BLOCK, in->fp);
  if (n < VESK_READER_BLOCK) {
    if (ferror(in->fp)) {
      fprintf(stderr, "error: cannot read input file: %s\n", in->name);
      exit(1);
    }
    in->at_end = true;  // a terminal is not asked again after its end of file
    if (n == 0) return EOF;
  }
  in->end += n;
  in->buffer[in->end] = VESK_READER_SENTINEL;
  return in->buffer[in->pos++];
}
