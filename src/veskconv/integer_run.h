// The block loop of the integer runs in array values: the elements of a
// block of 16 bytes found, tested and copied from its masks at once, or of
// 32 at the AVX2 level (integer_run_avx2.cc), where vesk_copy_integer_run
// (value_run.h) takes one element a step.  That loop stays the twin of
// both forms and takes what they leave.
#ifndef VESK_CONV_INTEGER_RUN_H
#define VESK_CONV_INTEGER_RUN_H

#include <cstddef>
#include <cstring>

#include "block16.h"
#include "lua_writer.h"
#include "output.h"
#include "reader.h"
#include "simd_scan.h"

// The copy below writes a separator by turning the space after an element
// into a comma and the space: it holds for this separator alone.
static_assert(sizeof VESK_LUA_AFTER_FIELD == 3 && VESK_LUA_AFTER_FIELD[0] == ',' && VESK_LUA_AFTER_FIELD[1] == ' ',
              "the separator of elements is a comma and a space");

// Bit i set when the bytes i to i + N - 1 of the digit mask are all
// digits: the mask ANDed with itself shifted, the span doubled each step.
template <unsigned N>
VESK_ALWAYS_INLINE unsigned vesk_digit_runs_of(unsigned digits) {
  static_assert(N >= 2 && N <= 16);
  constexpr unsigned s1 = 1, s2 = N >= 4 ? 2 : N - 2, s3 = N >= 8 ? 4 : N > 4 ? N - 4 : 0,
                     s4 = N > 8 ? N - 8 : 0;  // the spans 2, 4, 8 and N
  unsigned r = digits & (digits >> s1);
  if constexpr (s2 != 0) r &= r >> s2;
  if constexpr (s3 != 0) r &= r >> s3;
  if constexpr (s4 != 0) r &= r >> s4;
  return r;
}

// Of the bytes of a block whose first begins an element, given by their
// masks: the stretch that the block loop takes is from the block's first
// byte up to the last space before the first bad byte, in front of which
// it ends.  Each element of it is digits, at most Longest of them, with no
// leading 0 (0 alone is one), and one space after it.  A bad byte is
// anything else, or a space after a space, or a digit of an element that
// breaks those rules; the sentinel at the window's end is one.  The mask
// of the bytes before the first bad one, all bits when none is.  Width:
// the block's bytes, 16 or 32.
template <unsigned Longest, unsigned Width>
VESK_ALWAYS_INLINE unsigned vesk_integer_good_bytes(unsigned digits, unsigned spaces, unsigned zeros) {
  unsigned bad = ~(digits | (spaces & (digits << 1)));  // anything else, a space not after a digit
  bad |= zeros & ~(digits << 1) & (digits >> 1);       // 0 that begins a longer number
  if constexpr (Longest + 1 < Width) bad |= vesk_digit_runs_of<Longest + 1>(digits);  // else no space after them
  return (bad & -bad) - 1;
}

// Of the 16 bytes at x, whose first begins an element: the spaces that end
// the elements of its stretch (see vesk_integer_good_bytes); 0: the block
// loop takes nothing here.  Bit 16 is set when all of the block is good:
// where a stretch ends inside the block, a block from its end would give
// nothing.
template <unsigned Longest>
VESK_ALWAYS_INLINE unsigned vesk_integer_block_spaces(vesk_block16 x) {
  unsigned spaces = vesk_mask16_is(x, ' ');
  unsigned good = vesk_integer_good_bytes<Longest, 16>(vesk_mask16_digits(x), spaces, vesk_mask16_is(x, '0'));
  return (spaces & good) | ((good & 0x8000u) << 1);  // the mask's bits above 15 are bad
}

// The elements of an array from *at on, while blocks of 16 hold them (see
// vesk_integer_block_spaces), each written with ", " after it; *written
// counts them, up to left; Longest: the most digits that the array's
// type takes with no test of their value, and every length up to it.  Each
// step takes the space after its last element, so that the next block
// begins an element again; the loop stops after a block whose stretch
// ends inside it, or at one that gives nothing, where the element loop
// goes on.
template <unsigned Longest>
VESK_ALWAYS_INLINE void vesk_copy_integer_blocks(const unsigned char *b, size_t *at, vesk_write_cursor *out,
                                                 long *written, long left) {
  constexpr long MOST = VESK_BLOCK16 / 2;  // elements in a block: a digit and a space each
  constexpr size_t ROOM = VESK_BLOCK16 + MOST;
  size_t p = *at;
  long n_written = *written;
  char *to = out->at;
  while (left - n_written >= MOST) {  // the sentinel stops it at the window's end
    unsigned found = vesk_integer_block_spaces<Longest>(vesk_load16(b + p)), spaces = found & 0xffffu;
    if (!spaces) break;
    if (static_cast<size_t>(out->limit - to) < ROOM) {
      vesk_writer_commit(out, to);
      to = vesk_writer_reserve(out, ROOM);
    }
    // The block as it stands, then from each space on again one byte
    // further for each comma before it: the copies overlap, each makes
    // the bytes up to the next space right, and all of them reach at most
    // 16 bytes past the room (VESK_COPY_PADDING).
    memcpy(to, b + p, VESK_BLOCK16);
    const unsigned char *from = b + p;
    char *shifted = to + 1;  // one further for each comma written
    unsigned last = 0;
    for (unsigned s = spaces; s; s &= s - 1, shifted++) {
      last = __builtin_ctz(s);
      memcpy(shifted + last, from + last, VESK_BLOCK16);
      shifted[last - 1] = ',';  // a space is never the block's first byte
    }
    long k = shifted - (to + 1);
    to = shifted + last;
    p += last + 1;
    n_written += k;
    if (!(found >> 16)) break;  // the element loop takes what comes next
  }
  vesk_writer_commit(out, to);
  *at = p;
  *written = n_written;
}

#if VESK_SIMD_X86
// The AVX2 form of the block loop, 32 bytes a step, for the same lengths
// as vesk_copy_integer_blocks_for (integer_run_avx2.cc): from the window's
// position at on, to the writer's at to, below limit, at most `most'
// elements.  The positions come back in two registers; the elements
// written are the commas, the bytes written past those read.
struct vesk_wide_integers {
  size_t at;
  char *to;
};
vesk_wide_integers vesk_copy_integer_blocks_avx2(const unsigned char *b, size_t at, size_t end, char *to,
                                                 const char *limit, long most, unsigned lengths);
extern const vesk_scan_kernels vesk_scan_kernels_avx2;  // simd_scan_avx2.cc

// Whether a block of 32 may go next: 32 bytes readable (the window's
// slack holds 16 past its end), the room for what it writes, and the count.
inline bool vesk_wide_integers_go_on(size_t at, size_t end, const char *to, const char *limit, long most) {
  return end - at >= 32 - VESK_READER_SLACK && static_cast<size_t>(limit - to) >= 32 + 16 && most >= 16;
}
#endif

// Whether the block loop runs its AVX2 form: at the AVX2 level of the
// scans, which the CPU and VESK_SIMD choose at start (simd_scan.h).
inline bool vesk_integer_blocks_wide(void) {
#if VESK_SIMD_X86
  return vesk_scans == &vesk_scan_kernels_avx2;
#else
  return false;
#endif
}

// The block loop for the lengths that an array's type takes with no test
// of their value (bit n for n digits, see vesk_integer_lengths), when they
// are 1 to some longest, as for every integer and number type; any other
// lengths it leaves to the element loop.  Wide: the AVX2 form first (see
// vesk_integer_blocks_wide).
VESK_ALWAYS_INLINE void vesk_copy_integer_blocks_for(unsigned lengths, bool wide, const unsigned char *b, size_t *at,
                                                     size_t end, vesk_write_cursor *out, long *written, long left) {
#if VESK_SIMD_X86
  if (wide) {
    char *from = out->at;
    vesk_wide_integers r = vesk_copy_integer_blocks_avx2(b, *at, end, from, out->limit, left - *written, lengths);
    *written += (r.to - from) - static_cast<long>(r.at - *at);
    *at = r.at;
    vesk_writer_commit(out, r.to);
    // Stopped by a bad byte, blocks of 16 would give nothing; else they
    // take the window's last bytes, make room or count to the end.
    if (vesk_wide_integers_go_on(r.at, end, r.to, out->limit, left - *written)) return;
  }
#else
  (void)wide, (void)end;
#endif
  switch (lengths) {
    case 0x3feu: return vesk_copy_integer_blocks<9>(b, at, out, written, left);    // int
    case 0x1eu: return vesk_copy_integer_blocks<4>(b, at, out, written, left);     // short
    case 0xfffeu: return vesk_copy_integer_blocks<15>(b, at, out, written, left);  // long and the numbers
    default: return;
  }
}

#endif
