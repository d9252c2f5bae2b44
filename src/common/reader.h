// Block reader over an input stream, with room to give back the last two
// characters read.  Both tokenizers read through it.
#ifndef VESK_READER_H
#define VESK_READER_H

#include <cstddef>
#include <cstdio>

constexpr size_t VESK_READER_BLOCK = 64 * 1024;
constexpr size_t VESK_READER_KEEP = 2;  // characters that can be given back across a refill
// Stands right after the last character in the buffer, so that the scanning
// loops stop there without testing the position: it is no white space, and
// it ends a bare word in both programs' lexical rules.
constexpr unsigned char VESK_READER_SENTINEL = ';';
// Bytes allocated after the block: the sentinel, and room to copy a short
// token as one block of 16.
constexpr size_t VESK_READER_SLACK = 16;

struct vesk_reader {
  FILE *fp;
  char *name;              // the input's name, for the read-error message
  unsigned char *buffer;   // VESK_READER_KEEP bytes of look-behind, the block, the sentinel
  size_t pos;              // next character to read
  size_t end;              // one past the last character in the buffer
  bool at_end;             // the stream has reported its end: never read again
};

vesk_reader *vesk_new_reader(FILE *fp, const char *name);
void vesk_free_reader(vesk_reader *in);

// Reads the next block; returns its first character, or EOF at the end of
// input.  A read error ends the run with a message naming the input.
int vesk_fill_reader(vesk_reader *in);

inline int vesk_reader_get(vesk_reader *in) {
  return in->pos < in->end ? in->buffer[in->pos++] : vesk_fill_reader(in);
}

// Gives back the character c that the last get returned (nothing for EOF).
// At most two characters may be given back in a row.
inline void vesk_reader_unget(vesk_reader *in, int c) {
  if (c != EOF) in->pos--;
}

#endif
