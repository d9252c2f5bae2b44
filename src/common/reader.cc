// The block reader, and the places (file, line, column) of its offsets.
#include "reader.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <libiberty/libiberty.h>

#include "block16.h"
#include "config.h"
#include "diag.h"
#include "files.h"
#include "simd_scan.h"

size_t vesk_count_line_feeds_plain(const unsigned char *s, size_t n) { return vesk_count_byte_plain(s, n, '\n'); }

size_t vesk_count_line_feeds(const unsigned char *s, size_t n) {
  return vesk_fast_paths ? vesk_scans->count_byte(s, n, '\n') : vesk_count_line_feeds_plain(s, n);
}

// The sentinel after the last character, and defined bytes in the slack
// after it, which the scans of 16 characters load.
static void end_block(vesk_reader *in) {
  if (in->run && in->staged > in->end && !in->has_covered) {  // the next block's first bytes, read already
    memcpy(in->covered, in->buffer + in->end, VESK_READER_SLACK);
    in->has_covered = true;
  }
  memset(in->buffer + in->end, 0, VESK_READER_SLACK);
  in->buffer[in->end] = VESK_READER_SENTINEL;
}

// The first read's size: a regular file smaller than a block whole, and one
// byte more, so that the read comes back short and says that it ended.
// Anything but a regular file is read as it arrives.
static size_t first_block(FILE *fp, bool *takes_what_arrived) {
  struct stat st;
  int fd = fileno(fp);
  *takes_what_arrived = false;
  if (fd < 0 || fstat(fd, &st) != 0) return VESK_READER_BLOCK;
  *takes_what_arrived = !S_ISREG(st.st_mode);
  if (!S_ISREG(st.st_mode) || st.st_size < 0 || static_cast<unsigned long long>(st.st_size) >= VESK_READER_BLOCK)
    return VESK_READER_BLOCK;
  return static_cast<size_t>(st.st_size) + 1;
}

[[noreturn]] static void read_failed(const vesk_reader *in) {
  if (vesk_diag_before) vesk_diag_before();  // what waits to be reported comes first
  fprintf(stderr, "error: cannot read input file: %s\n", in->name);
  exit(1);
}

static unsigned char *new_window(size_t block) {
  // Not cleared as a whole: a run on a small file would pay a page fault
  // for every 4 KB of it.  Only what is read before it is written is set.
  return static_cast<unsigned char *>(xmalloc(VESK_READER_KEEP + block + VESK_READER_SLACK));
}

vesk_reader *vesk_new_reader(FILE *fp, const char *name) {
  vesk_reader *in = static_cast<vesk_reader *>(xcalloc(1, sizeof(vesk_reader)));
  in->fp = fp;
  in->name = xstrdup(name);
  in->file = xstrdup(fp == stdin ? "<stdin>" : name);
  // No buffer of the stream's own: each read goes straight into the block,
  // and the stream asks the file for no size of its own.
  setvbuf(fp, nullptr, _IONBF, 0);
  in->read_size = first_block(fp, &in->takes_what_arrived);
  in->buffer = new_window(in->read_size);
  memset(in->buffer, 0, VESK_READER_KEEP);
  in->pos = in->end = VESK_READER_KEEP;
  end_block(in);
  in->count = in->block = {VESK_READER_KEEP, 0, 0};
  in->kept_mark = SIZE_MAX;
  in->first_kept = SIZE_MAX;
  return in;
}

void vesk_free_reader(vesk_reader *in) {
  if (!in) return;
  free(in->run ? in->run : in->buffer);
  free(in->name);
  free(in->file);
  free(in->origin_file);
  free(in);
}

namespace {

// Counts the line feeds of the block up to buffer[index], from where the
// last count stopped.
void count_lines_to(vesk_reader *in, size_t index) {
  if (in->first_kept != SIZE_MAX && vesk_reader_offset(in, index) > in->first_kept && in->before_count_passes)
    in->before_count_passes(in, in->before_move_data);
  if (index < in->count.index) in->count = in->block;  // backwards: count again from the block's start
  const unsigned char *b = in->buffer;
  size_t p = in->count.index;
  if (index - p <= 64 && index > p) {  // the gap to the next token: blocks of 16 cost less than the calls
    size_t last = SIZE_MAX;
    for (size_t i = p; i < index; i += VESK_BLOCK16) {  // the slack after the block holds 16
      unsigned lf = vesk_mask16_is(vesk_load16(b + i), '\n');
      if (index - i < VESK_BLOCK16) lf &= (1u << (index - i)) - 1;
      if (!lf) continue;
      last = i + 31 - static_cast<size_t>(__builtin_clz(lf));
      for (; lf; lf &= lf - 1) in->count.lines++;  // few: no popcount, which needs libgcc without -mpopcnt
    }
    if (last != SIZE_MAX) in->count.line_start = vesk_reader_offset(in, last + 1);
  } else if (index > p) {
    if (size_t lines = vesk_count_line_feeds(b + p, index - p)) {
      in->count.lines += lines;
      const unsigned char *lf = static_cast<const unsigned char *>(memrchr(b + p, '\n', index - p));
      in->count.line_start = vesk_reader_offset(in, static_cast<size_t>(lf - b) + 1);
    }
  }
  in->count.index = index;
}

vesk_position place_in_block(vesk_reader *in, size_t offset) {
  size_t index = offset - in->base + VESK_READER_KEEP;
  size_t lines, line_start;
  if (index >= VESK_READER_KEEP) {
    count_lines_to(in, index);
    lines = in->count.lines;
    line_start = in->count.line_start;
  } else {  // the look-behind, before the block's start
    lines = in->block.lines;
    line_start = in->block.line_start;
    for (size_t i = index; i < VESK_READER_KEEP; i++) lines -= in->buffer[i] == '\n';
    for (size_t i = index; i-- > 0;)
      if (in->buffer[i] == '\n') {
        line_start = vesk_reader_offset(in, i + 1);
        break;
      }
    if (line_start > offset) line_start = offset;
  }
  return {in->file, lines + 1, offset - line_start + 1};
}

// The index of the last line feed of b[from, to), which holds one.
size_t last_line_feed(const unsigned char *b, size_t from, size_t to) {
  if (vesk_fast_paths && to - from >= VESK_BLOCK16) {  // most often on the line before
    if (unsigned lf = vesk_mask16_is(vesk_load16(b + to - VESK_BLOCK16), '\n'))
      return to - VESK_BLOCK16 + 31 - static_cast<size_t>(__builtin_clz(lf));
    to -= VESK_BLOCK16;
  }
  return static_cast<size_t>(static_cast<const unsigned char *>(memrchr(b + from, '\n', to - from)) - b);
}

// The place in the input itself, before any line marker.
vesk_position input_position(vesk_reader *in, size_t offset) {
  if (offset + VESK_READER_KEEP >= in->base && offset <= vesk_reader_offset(in, in->end))
    return place_in_block(in, offset);
  if (offset == in->kept_mark) return in->kept;
  return {in->file, 0, 0};
}

}  // namespace

void vesk_reader_lines(vesk_reader *in, const size_t *offsets, size_t n, vesk_line_column *at) {
  size_t k = 0;
  for (; k < n && offsets[k] < in->base; k++) {  // a token that began before the block
    vesk_position p = input_position(in, offsets[k]);
    at[k] = {p.line, p.column};
  }
  if (k == n) return;
  if (offsets[k] - in->base + VESK_READER_KEEP < in->count.index) in->count = in->block;
  const unsigned char *b = in->buffer;
  vesk_line_count c = in->count;
  if (vesk_fast_paths) {  // the gaps in one call of the kernel, as the loop below counts them
    constexpr size_t most = 64;
    size_t index[most], lines[most], starts[most];
    while (k < n) {
      size_t m = n - k < most ? n - k : most;
      for (size_t j = 0; j < m; j++) index[j] = offsets[k + j] - in->base + VESK_READER_KEEP - c.index;
      vesk_scans->count_lines_at(b + c.index, index, m, lines, starts);
      for (size_t j = 0; j < m; j++, k++) {
        size_t line_start = lines[j] ? vesk_reader_offset(in, c.index + starts[j]) : c.line_start;
        at[k] = {c.lines + lines[j] + 1, offsets[k] - line_start + 1};
      }
      if (lines[m - 1]) c.line_start = vesk_reader_offset(in, c.index + starts[m - 1]);
      c.lines += lines[m - 1];
      c.index += index[m - 1];
    }
    in->count = c;
    return;
  }
  for (; k < n; k++) {
    size_t index = offsets[k] - in->base + VESK_READER_KEEP;
    if (size_t lines = vesk_count_line_feeds(b + c.index, index - c.index)) {
      c.lines += lines;
      c.line_start = vesk_reader_offset(in, last_line_feed(b, c.index, index) + 1);
    }
    c.index = index;
    at[k] = {c.lines + 1, offsets[k] - c.line_start + 1};
  }
  in->count = c;
}

vesk_position vesk_reader_position(vesk_reader *in, size_t offset) {
  vesk_position at = input_position(in, offset);
  if (in->origin_file && at.file == in->file && at.line >= in->origin_input_line) {
    at.file = in->origin_file;
    at.line = in->origin_line + (at.line - in->origin_input_line);
  }
  return at;
}

void vesk_reader_take_marker(vesk_reader *in, const char *s, size_t n, size_t next_line) {
  // line N "FILE"
  if (n < 5 || memcmp(s, "line ", 5) != 0) return;
  size_t p = 5, line = 0;
  if (p == n || s[p] < '0' || s[p] > '9') return;
  for (; p < n && s[p] >= '0' && s[p] <= '9'; p++) {
    if (line > (SIZE_MAX - 9) / 10) return;
    line = line * 10 + static_cast<size_t>(s[p] - '0');
  }
  if (p + 1 >= n || s[p] != ' ' || s[p + 1] != '"') return;
  char *file = static_cast<char *>(xcalloc(n, 1));
  size_t to = 0;
  for (p += 2; p < n && s[p] != '"'; p++) {
    if (s[p] == '\\' && p + 1 < n) {
      p++;
      file[to++] = s[p] == 'n' ? '\n' : s[p];
    } else {
      file[to++] = s[p];
    }
  }
  size_t tail = p + 1;
  while (tail < n && (s[tail] == ' ' || s[tail] == '\r' || s[tail] == '\t')) tail++;
  if (p == n || tail != n || line == 0) {
    free(file);
    return;
  }
  if (in->before_move) in->before_move(in, in->before_move_data);
  vesk_position here = input_position(in, next_line);
  if (!here.line) {
    free(file);
    return;
  }
  free(in->origin_file);
  in->origin_file = file;
  in->origin_input_line = here.line;
  in->origin_line = line;
}

char *vesk_marker_text(size_t line, const char *file, size_t *length) {
  size_t n = strlen(file);
  char *text = static_cast<char *>(xcalloc(2 * n + 48, 1));
  int head = snprintf(text, 48, "//#line %zu \"", line);
  size_t to = static_cast<size_t>(head);
  for (const char *s = file; *s; s++) {
    if (*s == '\\' || *s == '"') {
      text[to++] = '\\';
      text[to++] = *s;
    } else if (*s == '\n') {
      text[to++] = '\\';
      text[to++] = 'n';
    } else {
      text[to++] = *s;
    }
  }
  text[to++] = '"';
  text[to++] = '\n';
  *length = to;
  return text;
}

// Reads at most n bytes into to; 0 only at the end of input, which sets
// at_end.  A regular file's read comes back short only at its end, which
// saves asking again there; any other input is asked again until it says
// that it ended (a terminal is not asked after its end of file).  A read
// error ends the run with a message naming the input.
static size_t read_block(vesk_reader *in, unsigned char *to, size_t n) {
  if (!in->takes_what_arrived) {
    size_t got = fread(to, 1, n, in->fp);
    if (got < n) {
      if (ferror(in->fp)) read_failed(in);
      in->at_end = true;
    }
    return got;
  }
  for (;;) {  // unbuffered, the stream holds nothing that its descriptor has not given
    ssize_t got = read(fileno(in->fp), to, n);
    if (got > 0) return static_cast<size_t>(got);
    if (got == 0) {
      in->at_end = true;
      return 0;
    }
    if (errno != EINTR) read_failed(in);
  }
}

// Moves to the next block: the places that this one can give are taken
// first, and its last characters are kept in front of the new one, so that
// they can still be given back.
static void take_places(vesk_reader *in) {
  if (in->before_move) in->before_move(in, in->before_move_data);
  // The place of a token that began in this block, before it is left.
  if (in->mark != in->kept_mark && in->mark + VESK_READER_KEEP >= in->base &&
      in->mark < vesk_reader_offset(in, in->end)) {
    vesk_position at = place_in_block(in, in->mark);
    in->kept = at;
    in->kept_mark = in->mark;
  }
  count_lines_to(in, in->end);
}

static void leave_block(vesk_reader *in) {
  take_places(in);
  if (in->read_size < VESK_READER_BLOCK && in->end - VESK_READER_KEEP == in->read_size) {
    // The file has grown since its size was taken: whole blocks from now.
    unsigned char *grown = new_window(VESK_READER_BLOCK);
    memcpy(grown, in->buffer + in->end - VESK_READER_KEEP, VESK_READER_KEEP);
    free(in->buffer);
    in->buffer = grown;
    in->read_size = VESK_READER_BLOCK;
  } else {
    memmove(in->buffer, in->buffer + in->end - VESK_READER_KEEP, VESK_READER_KEEP);
  }
  in->base = vesk_reader_offset(in, in->end);
  in->count.index = VESK_READER_KEEP;
  in->block = in->count;
  in->pos = in->end = VESK_READER_KEEP;
  end_block(in);
}

// The first block of a stream is full: the blocks after it go into a row
// (see vesk_reader::run), the first of them after its look-behind.
static void start_run(vesk_reader *in) {
  take_places(in);
  unsigned char *run = static_cast<unsigned char *>(
      xmalloc(VESK_READER_KEEP + VESK_READER_RUN * VESK_READER_BLOCK + VESK_READER_SLACK));
  memcpy(run, in->buffer + in->end - VESK_READER_KEEP, VESK_READER_KEEP);
  in->base = vesk_reader_offset(in, in->end);
  free(in->buffer);
  in->buffer = in->run = run;
  in->count.index = VESK_READER_KEEP;
  in->block = in->count;
  in->pos = in->end = in->staged = VESK_READER_KEEP;
  end_block(in);
}

// A refill from the row: the rest of this block, or the next block, from
// what the row holds, else from one read of what has arrived, up to the
// row's end.  A full block is followed by the next one in the row, whose
// look-behind is the full block's last characters; after the row's last
// block the first comes again.
static int fill_from_run(vesk_reader *in) {
  const size_t block_end = VESK_READER_KEEP + VESK_READER_BLOCK;
  if (in->end == block_end) {
    if (in->has_covered) {
      memcpy(in->buffer + in->end, in->covered, VESK_READER_SLACK);
      in->has_covered = false;
    }
    take_places(in);
    size_t beyond = in->staged - in->end;
    unsigned char *next = in->buffer + VESK_READER_BLOCK;
    if (next == in->run + VESK_READER_RUN * VESK_READER_BLOCK) {  // past the row's last block: nothing read beyond
      memcpy(in->run, in->buffer + in->end - VESK_READER_KEEP, VESK_READER_KEEP);
      next = in->run;
    }
    in->base = vesk_reader_offset(in, in->end);
    in->buffer = next;
    in->count.index = VESK_READER_KEEP;
    in->block = in->count;
    in->pos = in->end = VESK_READER_KEEP;
    in->staged = VESK_READER_KEEP + beyond;
  }
  if (in->staged == in->end) {
    size_t row_end = static_cast<size_t>(in->run + VESK_READER_KEEP + VESK_READER_RUN * VESK_READER_BLOCK - in->buffer);
    size_t n = in->at_end ? 0 : read_block(in, in->buffer + in->staged, row_end - in->staged);
    if (n == 0) {
      end_block(in);
      return EOF;
    }
    in->staged += n;
  }
  in->end = in->staged < block_end ? in->staged : block_end;
  end_block(in);
  return in->buffer[in->pos++];
}

int vesk_fill_reader(vesk_reader *in) {
  if (in->run) return fill_from_run(in);
  if (in->at_end) return EOF;
  // Input read as it arrives goes after what the block holds until it is
  // full: the blocks begin at the same offsets as a regular file's, however
  // the input came, and so do the places that are known only in a block.
  size_t held = in->end - VESK_READER_KEEP;
  if (!in->takes_what_arrived || held == in->read_size) {
    if (in->takes_what_arrived && in->base == 0) {  // a stream: let the writer run ahead
      vesk_widen_pipe(fileno(in->fp));
      if (vesk_fast_paths) {
        start_run(in);
        return fill_from_run(in);
      }
    }
    leave_block(in);
    held = 0;
  }
  size_t n = read_block(in, in->buffer + in->end, in->read_size - held);
  bool first = in->base == 0 && held == 0;
  if (first)  // enough to tell a byte order mark
    while (n && n < 3 && !in->at_end && memcmp(in->buffer + in->end, "\xEF\xBB\xBF", n) == 0)
      n += read_block(in, in->buffer + in->end + n, in->read_size - n);
  if (n == 0) return EOF;
  in->end += n;
  end_block(in);
  if (first && n >= 3 && memcmp(in->buffer + in->pos, "\xEF\xBB\xBF", 3) == 0) {
    // A byte order mark opens the input: it is no text, and columns count
    // from the character after it.
    in->pos += 3;
    in->count.index = in->block.index = in->pos;
    in->count.line_start = in->block.line_start = 3;
    if (in->pos == in->end) return vesk_fill_reader(in);
  }
  return in->buffer[in->pos++];
}
