// Block reader over an input stream, with room to give back the last two
// characters read.  Both tokenizers read through it.
#ifndef VESK_READER_H
#define VESK_READER_H

#include <cstddef>
#include <cstdio>

#include "block16.h"
#include "diag.h"

constexpr size_t VESK_READER_BLOCK = 64 * 1024;
constexpr size_t VESK_READER_KEEP = 2;  // characters that can be given back across a refill
// Stands right after the last character in the buffer, so that the scanning
// loops stop there without testing the position: it is no white space, and
// it ends a bare word in both programs' lexical rules.
constexpr unsigned char VESK_READER_SENTINEL = ';';
// Bytes allocated after the block: the sentinel, and room to read 16 bytes
// from any position inside it.
constexpr size_t VESK_READER_SLACK = 16;
constexpr size_t VESK_READER_RUN = 4;  // blocks in a row of a stream (see vesk_reader::run)
static_assert(VESK_READER_SLACK >= VESK_BLOCK16, "a block of 16 may be read from any position in the window");

// Lines are counted only when a place is asked for, from where the last
// count stopped, and once for the rest of each block as it is left: a run
// that reports nothing pays one pass of memchr per block.
struct vesk_line_count {
  size_t index;       // buffer index up to which line feeds are counted
  size_t lines;       // line feeds in the input before that index
  size_t line_start;  // input offset of the first character of that line
};

struct vesk_reader {
  FILE *fp;
  char *name;              // the input's name, for the read-error message
  unsigned char *buffer;   // VESK_READER_KEEP bytes of look-behind, the block, the sentinel
  size_t read_size;        // bytes that a read asks for: VESK_READER_BLOCK, or less for a small file
  size_t pos;              // next character to read
  size_t end;              // one past the last character in the buffer
  bool at_end;             // the stream has reported its end: never read again
  bool takes_what_arrived; // a pipe, socket or terminal: a refill adds what has arrived
  // A stream's blocks after its first lie in a row of VESK_READER_RUN
  // blocks, each read takes what has arrived up to the end of the row, and
  // the blocks after the current one take what it read beyond its end
  // without a read of their own: fewer reads, and fewer wake-ups of a
  // writer that waits for room in a full pipe.  Null until then.
  unsigned char *run;
  size_t staged;           // buffer index up to which the row holds input (at least end)
  unsigned char covered[VESK_READER_SLACK];  // the input bytes under the sentinel and slack of a full block
  bool has_covered;
  char *file;              // the input's name in diagnostics ("<stdin>" for standard input)
  size_t base;             // input offset of buffer[VESK_READER_KEEP]
  vesk_line_count count;   // how far lines are counted in this block
  vesk_line_count block;   // the count at the start of this block
  // The token that the scan is in (vesk_reader_mark): when a refill leaves
  // the block where it began, its place is kept here.
  size_t mark;
  size_t kept_mark;        // the offset whose place is kept (SIZE_MAX: none)
  vesk_position kept;
  // Line markers (//#line N "FILE"), read when read_markers is set: input
  // lines from origin_input_line on came from origin_file, starting at its
  // line origin_line.
  bool read_markers;
  char *origin_file;
  size_t origin_input_line, origin_line;
  // Called before a refill leaves the block and before a line marker
  // changes the places of the lines after it: offsets of this block that
  // are kept to be placed later are placed then, in one pass
  // (vesk_reader_lines).  Null: nothing is kept.
  void (*before_move)(vesk_reader *in, void *data);
  void *before_move_data;
  // For a copy loop that gives way to another for the rest of a block: 1 +
  // the base of that block, 0 when none.
  size_t gave_way_at;
  // Called, with before_move_data, before the line count of this block
  // passes the input offset first_kept (SIZE_MAX: none), the first of the
  // offsets kept: they are placed then, on the count's way, so that its
  // lines are not counted again from the block's start.
  void (*before_count_passes)(vesk_reader *in, void *data);
  size_t first_kept;
};

// A reader over fp, which it reads unbuffered: its own block is the buffer.
// A regular file smaller than a block gets a window of its size, so that a
// run on a small file touches no memory that it does not read into; should
// the file grow, the window grows to a whole block.  A refill from a
// regular file fills the block; from anything else (a pipe, a terminal) it
// takes what has arrived, at least one byte, and does not wait for more:
// the block holds it after what came before, until it is full.
vesk_reader *vesk_new_reader(FILE *fp, const char *name);
void vesk_free_reader(vesk_reader *in);

// The input offset of buffer[index].
inline size_t vesk_reader_offset(const vesk_reader *in, size_t index) { return in->base + index - VESK_READER_KEEP; }

// The scan of a token begins at buffer[index].
inline void vesk_reader_mark(vesk_reader *in, size_t index) { in->mark = vesk_reader_offset(in, index); }

// The place of an input offset: in the current block or its look-behind,
// or the token marked when a refill left its block; else the file alone.
// Lines that a line marker names are given as it says.
vesk_position vesk_reader_position(vesk_reader *in, size_t offset);

// The line and column in the input itself (before any line marker) of n
// ascending input offsets of the current block, none in its look-behind:
// one pass over the line feeds between them.
struct vesk_line_column {
  size_t line, column;
};
void vesk_reader_lines(vesk_reader *in, const size_t *offsets, size_t n, vesk_line_column *at);

// Reads the line marker whose text (after "//#") is the n characters at s,
// for the line that begins at input offset next_line; anything else is an
// ordinary comment.
void vesk_reader_take_marker(vesk_reader *in, const char *s, size_t n, size_t next_line);

// The text of a line marker with its line feed: //#line N "FILE", with a
// backslash in front of a backslash or a double quote in FILE and \n for a
// line feed in it.  Allocated; *length is its length.
char *vesk_marker_text(size_t line, const char *file, size_t *length);

// The line feeds among the n bytes at s; the plain twin has no vector code.
size_t vesk_count_line_feeds(const unsigned char *s, size_t n);
size_t vesk_count_line_feeds_plain(const unsigned char *s, size_t n);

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

// The readable bytes of the block, for the fast paths: text[pos] up to
// text[end], which is the sentinel.  From any position below end, 16 bytes
// may be read (VESK_READER_SLACK).  The loops keep the window in locals,
// which the stores of the text they copy cannot alias, and set the
// position with vesk_reader_seek when they stop.
struct vesk_read_window {
  const unsigned char *text;
  size_t pos, end;
};

inline vesk_read_window vesk_reader_window(const vesk_reader *in) { return {in->buffer, in->pos, in->end}; }
inline void vesk_reader_seek(vesk_reader *in, size_t pos) { in->pos = pos; }

#endif
