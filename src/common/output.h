// Buffered writing to the output stream, and the check that no write failed.
#ifndef VESK_OUTPUT_H
#define VESK_OUTPUT_H

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "block16.h"
#include "config.h"

constexpr size_t VESK_WRITER_BLOCK = 64 * 1024;

// The fast paths copy short texts as whole blocks of 16 or 32 bytes: such a
// copy may write this many bytes past what it reserved (the block has them
// allocated after it), and it reads as many past the end of its source, so
// that a text kept for such copies is allocated with them.
constexpr size_t VESK_COPY_PADDING = 32;
static_assert(VESK_COPY_PADDING >= 2 * VESK_BLOCK16, "definitions are copied as one block of 32");

// Output goes through a block of its own, handed to the stream when full:
// no format is parsed and no lock taken per token.
struct vesk_writer {
  FILE *fp;
  char *buffer;  // VESK_WRITER_BLOCK bytes, then VESK_COPY_PADDING
  size_t used;
  bool widened;  // a full block has widened the pipe to fp (or the last block is going)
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
  if (vesk_fast_paths && n <= VESK_BLOCK16 && n <= VESK_WRITER_BLOCK - w->used) {
    memcpy(w->buffer + w->used, s, VESK_BLOCK16);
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

// The writer's position, kept by a fast path in locals: the stores of the
// text it copies cannot alias them.  It writes through reservations.
struct vesk_write_cursor {
  vesk_writer *w;
  char *at;           // the next byte to write
  const char *limit;  // the end of the block
};

inline vesk_write_cursor vesk_writer_cursor(vesk_writer *w) {
  return {w, w->buffer + w->used, w->buffer + VESK_WRITER_BLOCK};
}
inline void vesk_writer_sync(const vesk_write_cursor *c) { c->w->used = static_cast<size_t>(c->at - c->w->buffer); }

// Room for n bytes at the cursor, and VESK_COPY_PADDING after them that a
// block copy may overwrite: the block is handed to the stream first when it
// has not that room.  Null when n is more than a block holds.
VESK_ALWAYS_INLINE char *vesk_writer_reserve(vesk_write_cursor *c, size_t n) {
  if (n > static_cast<size_t>(c->limit - c->at)) {
    vesk_writer_sync(c);
    vesk_flush_writer(c->w);
    c->at = c->w->buffer + c->w->used;
    if (n > VESK_WRITER_BLOCK) return nullptr;
  }
  return c->at;
}

// The reserved bytes up to end are written.
inline void vesk_writer_commit(vesk_write_cursor *c, char *end) { c->at = end; }

#endif
