// The writer: blocks handed to the output stream, and the checks that no write failed.
#include "output.h"

#include <cstdlib>

#include <unistd.h>

#include <libiberty/libiberty.h>

#include "diag.h"
#include "files.h"

namespace {

const char *output_name = "standard output";
vesk_writer *active_writer = nullptr;

[[noreturn]] void write_failed(void) {
  active_writer = nullptr;  // nothing more is tried at exit
  if (vesk_diag_before) vesk_diag_before();  // what waits to be reported comes first
  fprintf(stderr, "error: cannot write output file: %s\n", output_name);
  exit(1);
}

// At exit the process is ending already: a failed write only changes the
// status.
void flush_at_exit(void) {
  vesk_writer *w = active_writer;
  if (!w) return;
  active_writer = nullptr;
  if ((w->used && fwrite(w->buffer, 1, w->used, w->fp) != w->used) || fflush(w->fp) != 0) {
    fprintf(stderr, "error: cannot write output file: %s\n", output_name);
    vesk_discard_outputs();  // the handlers that would have are skipped
    _exit(1);
  }
}

}  // namespace

void vesk_set_output_name(const char *name) { output_name = name; }

vesk_writer *vesk_new_writer(FILE *fp) {
  static bool registered = false;
  if (!registered) atexit(flush_at_exit);
  registered = true;
  vesk_writer *w = static_cast<vesk_writer *>(xcalloc(1, sizeof(vesk_writer)));
  w->fp = fp;
  // written before it is read, so not cleared: a page fault for each 4 KB saved
  w->buffer = static_cast<char *>(xmalloc(VESK_WRITER_BLOCK + VESK_COPY_PADDING));
  active_writer = w;
  return w;
}

void vesk_free_writer(vesk_writer *w) {
  if (!w) return;
  w->widened = true;  // the end of a run: a pipe is not worth widening now
  vesk_flush_writer(w);
  if (active_writer == w) active_writer = nullptr;
  free(w->buffer);
  free(w);
}

void vesk_flush_writer(vesk_writer *w) {
  if (!w->widened && w->used > VESK_WRITER_BLOCK / 2) {  // a block handed over before the end: a stream
    w->widened = true;
    vesk_widen_pipe(fileno(w->fp));
  }
  if (w->used && fwrite(w->buffer, 1, w->used, w->fp) != w->used) write_failed();
  w->used = 0;
  if (ferror(w->fp)) write_failed();
}

void vesk_write_slow(vesk_writer *w, const char *s, size_t n) {
  vesk_flush_writer(w);
  if (n >= VESK_WRITER_BLOCK) {
    if (fwrite(s, 1, n, w->fp) != n) write_failed();
    return;
  }
  memcpy(w->buffer, s, n);
  w->used = n;
}

void vesk_finish_output(FILE *fp) {
  if (fflush(fp) != 0 || ferror(fp)) write_failed();
}
