// The scans over many bytes that run out of line (line feeds, the stops of
// a string, the end of a block comment), in one form per vector width: the
// level that the CPU offers is chosen once at start, and VESK_SIMD in the
// environment may lower it (avx2, sse2 or none).
#ifndef VESK_SIMD_SCAN_H
#define VESK_SIMD_SCAN_H

#include <cstddef>

// x86 builds have a form for each level; others the portable one alone.
#if defined(__x86_64__) || defined(__i386__)
#define VESK_SIMD_X86 1
#else
#define VESK_SIMD_X86 0
#endif

// ORDER LEVEL: each level can run everything below it.
enum vesk_simd_level { VESK_SIMD_NONE, VESK_SIMD_SSE2, VESK_SIMD_AVX2, VESK_SIMD_LEVELS };

struct vesk_scan_kernels {
  // The bytes equal to c among the n at s.
  size_t (*count_byte)(const unsigned char *s, size_t n, unsigned char c);
  // The index of the first byte equal to a or b among the n at s; n when
  // there is none.
  size_t (*find_either)(const unsigned char *s, size_t n, unsigned char a, unsigned char b);
  // The index of the "*" of the first "*/" that lies whole among the n
  // bytes at s, n when there is none; adds the line feeds before that
  // index to *newlines.
  size_t (*comment_end)(const unsigned char *s, size_t n, size_t *newlines);
  // For each of the n ascending indexes at[k], the line feeds among
  // s[0, at[k]) in lines[k], and the index after the last of them in
  // starts[k] (0 when there is none); reads nothing at or past the last
  // index.
  void (*count_lines_at)(const unsigned char *s, const size_t *at, size_t n, size_t *lines, size_t *starts);
  // The level of these forms, for the loops that have a form of their own
  // for it.
  vesk_simd_level level;
};

// The kernels of the level chosen at start.
extern const vesk_scan_kernels *vesk_scans;

// The level that this CPU and this build offer.
vesk_simd_level vesk_simd_cpu_level(void);

// The level to run: the one that request names ("avx2", "sse2" or
// "none") when cpu offers it, else cpu.  A null or unknown request leaves
// cpu.
vesk_simd_level vesk_simd_choose(vesk_simd_level cpu, const char *request);

// The kernels of a level, or null when this build has none for it.
const vesk_scan_kernels *vesk_scan_kernels_for(vesk_simd_level level);

// The name of a level, as VESK_SIMD writes it.
const char *vesk_simd_name(vesk_simd_level level);

// The last step of each vector form of comment_end, once its masks of the
// block at i are known: end holds the "*/" pairs (none: i is the answer),
// feeds the line feeds; those before the first pair join the lines counted.
inline size_t vesk_comment_end_found(unsigned end, unsigned feeds, size_t i, size_t lines, size_t *newlines) {
  if (end) {
    feeds &= (1u << __builtin_ctz(end)) - 1;
    i += static_cast<size_t>(__builtin_ctz(end));
  }
  for (; feeds; feeds &= feeds - 1) lines++;  // few: no popcount, which needs libgcc without -mpopcnt
  *newlines += lines;
  return i;
}

#endif
