// The portable and SSE2 forms of the scans over many bytes, the choice of
// the level at start, and the table of kernels that the scans call.
#include "simd_scan.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "block16.h"

// The C library's record of the CPU, taken once when it starts: asking the
// CPU again costs microseconds in a virtual machine, where cpuid traps.
#if VESK_SIMD_X86 && __has_include(<sys/platform/x86.h>)
#define _Bool bool  // the header is C, and clang's C++ knows no _Bool
#include <sys/platform/x86.h>
#undef _Bool
#define VESK_CPU_FEATURES_OF_LIBC 1
#elif VESK_SIMD_X86
#include <cpuid.h>
#endif

#if VESK_SIMD_X86
extern const vesk_scan_kernels vesk_scan_kernels_avx2;  // simd_scan_avx2.cc
#endif

namespace {

// The portable forms: a byte at a time, the reference of the others.
size_t count_byte_portable(const unsigned char *s, size_t n, unsigned char c) { return vesk_count_byte_plain(s, n, c); }

size_t find_either_portable(const unsigned char *s, size_t n, unsigned char a, unsigned char b) {
  size_t i = 0;
  while (i < n && s[i] != a && s[i] != b) i++;
  return i;
}

size_t comment_end_portable(const unsigned char *s, size_t n, size_t *newlines) {
  size_t lines = 0, i = 0;
  for (; i + 1 < n; i++) {
    if (s[i] == '*' && s[i + 1] == '/') break;
    lines += s[i] == '\n';
  }
  if (i + 1 >= n) {  // none: every byte is before the end
    if (i < n) lines += s[i] == '\n';
    i = n;
  }
  *newlines += lines;
  return i;
}

void count_lines_at_portable(const unsigned char *s, const size_t *at, size_t n, size_t *lines, size_t *starts) {
  size_t i = 0, count = 0, start = 0;
  for (size_t k = 0; k < n; k++) {
    for (; i < at[k]; i++)
      if (s[i] == '\n') count++, start = i + 1;
    lines[k] = count;
    starts[k] = start;
  }
}

constexpr vesk_scan_kernels portable = {count_byte_portable, find_either_portable, comment_end_portable,
                                       count_lines_at_portable, VESK_SIMD_NONE};

#if defined(__SSE2__)

size_t count_byte_sse2(const unsigned char *s, size_t n, unsigned char c) {
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(c));
  size_t count = 0, i = 0;
  while (n - i >= 64) {
    __m128i per_byte = _mm_setzero_si128();  // at most 4 a round: 63 rounds fit a byte
    for (size_t rounds = 0; rounds < 63 && n - i >= 64; rounds++, i += 64) {
      const __m128i *v = reinterpret_cast<const __m128i *>(s + i);
      per_byte = _mm_sub_epi8(per_byte, _mm_cmpeq_epi8(_mm_loadu_si128(v), wanted));
      per_byte = _mm_sub_epi8(per_byte, _mm_cmpeq_epi8(_mm_loadu_si128(v + 1), wanted));
      per_byte = _mm_sub_epi8(per_byte, _mm_cmpeq_epi8(_mm_loadu_si128(v + 2), wanted));
      per_byte = _mm_sub_epi8(per_byte, _mm_cmpeq_epi8(_mm_loadu_si128(v + 3), wanted));
    }
    __m128i sums = _mm_sad_epu8(per_byte, _mm_setzero_si128());
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
  return count + vesk_count_byte_plain(s + i, n - i, c);
}

inline unsigned either16(const unsigned char *p, __m128i a, __m128i b) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, a), _mm_cmpeq_epi8(x, b))));
}

size_t find_either_sse2(const unsigned char *s, size_t n, unsigned char a, unsigned char b) {
  if (n < 16) return find_either_portable(s, n, a, b);
  const __m128i va = _mm_set1_epi8(static_cast<char>(a)), vb = _mm_set1_epi8(static_cast<char>(b));
  size_t i = 0;
  for (; n - i >= 16; i += 16)
    if (unsigned m = either16(s + i, va, vb)) return i + vesk_first_bit(m);
  if (i == n) return n;
  // The last bytes, in the block that ends at n: its first bytes were seen.
  unsigned m = either16(s + n - 16, va, vb) >> (i - (n - 16));
  return m ? i + vesk_first_bit(m) : n;
}

// The masks of the "*/" pairs whose "*" is among the 16 bytes at p, and of
// the line feeds among them; reads 17 bytes.
inline void comment_masks16(const unsigned char *p, unsigned *end, unsigned *feeds) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
  *end = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('*')), _mm_cmpeq_epi8(y, _mm_set1_epi8('/')))));
  *feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))));
}

size_t comment_end_sse2(const unsigned char *s, size_t n, size_t *newlines) {
  if (n < 17) return comment_end_portable(s, n, newlines);
  size_t lines = 0, i = 0;
  unsigned end = 0, feeds = 0;
  for (; n - i >= 17; i += 16) {
    comment_masks16(s + i, &end, &feeds);
    if (end) break;
    for (; feeds; feeds &= feeds - 1) lines++;  // few: no popcount, which needs libgcc without -mpopcnt
  }
  if (!end && n - i >= 2) {  // the last pairs, in the block that ends at n: its first bytes were seen
    size_t seen = i - (n - 17);  // 1 to 15
    comment_masks16(s + n - 17, &end, &feeds);
    end >>= seen;
    feeds >>= seen;
    if (!end) {
      lines += s[n - 1] == '\n';  // after the block's last pair
      i = n;
    }
  } else if (!end) {  // a single byte left, or none
    if (i < n) lines += s[i] == '\n';
    i = n;
  }
  return vesk_comment_end_found(end, feeds, i, lines, newlines);
}

// Each gap counted whole, then searched back from its end for its last
// line feed.
void count_lines_at_sse2(const unsigned char *s, const size_t *at, size_t n, size_t *lines, size_t *starts) {
  size_t i = 0, count = 0, start = 0;
  for (size_t k = 0; k < n; i = at[k++]) {
    if (size_t found = count_byte_sse2(s + i, at[k] - i, '\n')) {
      count += found;
      start = static_cast<size_t>(static_cast<const unsigned char *>(memrchr(s + i, '\n', at[k] - i)) - s) + 1;
    }
    lines[k] = count;
    starts[k] = start;
  }
}

constexpr vesk_scan_kernels sse2 = {count_byte_sse2, find_either_sse2, comment_end_sse2, count_lines_at_sse2,
                                    VESK_SIMD_SSE2};

#endif

// Whether the CPU runs AVX2 code, and POPCNT, BMI1, BMI2 and PCLMULQDQ
// which the AVX2 loops use too (every CPU with AVX2 has them), and the
// system saves the registers they use.
bool cpu_has_avx2() {
#if defined(VESK_CPU_FEATURES_OF_LIBC)
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(POPCNT) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) &&
         CPU_FEATURE_ACTIVE(PCLMULQDQ);
#elif VESK_SIMD_X86
  unsigned a, b, c, d;
  __cpuid(1, a, b, c, d);
  // XSAVE enabled by the system implies the leaves up to 13, and so 7.
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX) || !(c & bit_POPCNT) || !(c & bit_PCLMUL)) return false;
  unsigned lo, hi;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 6) != 6) return false;  // the system saves the XMM and YMM registers
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) && (b & bit_BMI) && (b & bit_BMI2);
#else
  return false;
#endif
}

const vesk_scan_kernels *kernels_at_start() {
  int level = vesk_simd_choose(vesk_simd_cpu_level(), getenv("VESK_SIMD"));
  const vesk_scan_kernels *k = nullptr;
  for (; !k; level--) k = vesk_scan_kernels_for(static_cast<vesk_simd_level>(level));
  return k;
}

constexpr const char *level_names[] = {"none", "sse2", "avx2"};  // ORDER LEVEL
static_assert(sizeof level_names / sizeof *level_names == VESK_SIMD_LEVELS);

}  // namespace

vesk_simd_level vesk_simd_cpu_level(void) {
  if (cpu_has_avx2()) return VESK_SIMD_AVX2;
#if defined(__SSE2__)
  return VESK_SIMD_SSE2;
#else
  return VESK_SIMD_NONE;
#endif
}

vesk_simd_level vesk_simd_choose(vesk_simd_level cpu, const char *request) {
  if (!request) return cpu;
  for (int level = 0; level < VESK_SIMD_LEVELS; level++)
    if (strcmp(request, level_names[level]) == 0) return level < cpu ? static_cast<vesk_simd_level>(level) : cpu;
  return cpu;
}

const vesk_scan_kernels *vesk_scan_kernels_for(vesk_simd_level level) {
  switch (level) {
    case VESK_SIMD_NONE:
      return &portable;
    case VESK_SIMD_SSE2:
#if defined(__SSE2__)
      return &sse2;
#else
      return nullptr;
#endif
    case VESK_SIMD_AVX2:
#if VESK_SIMD_X86
      return &vesk_scan_kernels_avx2;
#else
      return nullptr;
#endif
    default:
      return nullptr;
  }
}

const char *vesk_simd_name(vesk_simd_level level) {
  return level >= 0 && level < VESK_SIMD_LEVELS ? level_names[level] : "?";
}

const vesk_scan_kernels *vesk_scans = kernels_at_start();
