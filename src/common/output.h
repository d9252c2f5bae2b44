// Buffered writing to the output stream, and the check that no write failed.
#ifndef VESK_OUTPUT_H
#define VESK_OUTPUT_H

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

constexpr size_t VESK_WRITER_BLOCK = 64 * 1024;

// Output goes through a block of its own, handed to the stream when full:
// no format is parsed and no lock taken per token.
struct vesk_writer {
  FILE *fp;
  char *buffer;
  size_t used;
};

// The name that messages give the output (by default "standard output").
void vesk_set_output_name(const char *name);

// A writer over fp.  Until it is freed, whatever it holds also reaches fp
// when the process exits, so that a fatal error keeps the output before it.
vesk_writer *vesk_new_writer(FILE *fp);
void vesk_free_writer(vesk_writer *w);  // flushes it first

// Hands the block to the stream; a failed write ends the run with a message.
void vesk_flush_writer(vesk_writer *w);

// Flushes fp itself and checks it: the last check of a run.
void vesk_finish_output(FILE *fp);

void vesk_write_slow(vesk_writer *w, const char *s, size_t n);

inline void vesk_write(vesk_writer *w, const char *s, size_t n) {
  if (n > VESK_WRITER_BLOCK - w->used) return vesk_write_slow(w, s, n);
  memcpy(w->buffer + w->used, s, n);
  w->used += n;
}

// For text with at least 16 readable bytes, such as a token's: short texts
// are copied as one block of 16.
inline void vesk_write_padded(vesk_writer *w, const char *s, size_t n) {
  if (n <= 16 && VESK_WRITER_BLOCK - w->used >= 16) {
    memcpy(w->buffer + w->used, s, 16);
    w->used += n;
    return;
  }
  vesk_write(w, s, n);
}

inline void vesk_write(vesk_writer *w, std::string_view s) { vesk_write(w, s.data(), s.size()); }

// A string literal: its length is known, and the copy is inlined.
template <size_t N>
inline void vesk_write(vesk_writer *w, const char (&s)[N]) {
  if (N - 1 > VESK_WRITER_BLOCK - w->used) return vesk_write_slow(w, s, N - 1);
  memcpy(w->buffer + w->used, s, N - 1);
  w->used += N - 1;
}

inline void vesk_write_char(vesk_writer *w, char c) {
  if (w->used == VESK_WRITER_BLOCK) vesk_flush_writer(w);
  w->buffer[w->used++] = c;
}

#endif
