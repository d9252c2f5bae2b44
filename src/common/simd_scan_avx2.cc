// The AVX2 forms of the scans over many bytes, 32 bytes a step.  Only these
// functions are compiled for AVX2; the table of simd_scan.cc calls them
// when the CPU has it.
#include "simd_scan.h"

#if VESK_SIMD_X86

#include <algorithm>
#include <immintrin.h>

#include "block16.h"

#define VESK_AVX2 __attribute__((target("avx2")))

namespace {

VESK_AVX2 inline size_t sum_bytes(__m256i per_byte) {
  __m256i sums = _mm256_sad_epu8(per_byte, _mm256_setzero_si256());
  return static_cast<size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                             _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
}

// Counts kept per byte, 128 bytes a round, then 32 a step; the step that
// ends at n takes the bytes left (its mask shifted past those counted), so
// that the short runs between two places (a few hundred bytes) cost no
// walk of a byte at a time.
// Adds to *count the bytes equal to wanted among those from s[*i] on, in
// whole steps of 32 before n (128 a round), and leaves *i at the first
// byte not counted, fewer than 32 before n.  At most 4 a round and 3 in
// the steps: 62 rounds fit a byte.
VESK_AVX2 inline void count_steps(const unsigned char *s, size_t n, __m256i wanted, size_t *at, size_t *count) {
  __m256i per_byte = _mm256_setzero_si256();
  size_t i = *at;
  for (unsigned rounds = 0; n - i >= 128; i += 128) {
    const __m256i *v = reinterpret_cast<const __m256i *>(s + i);
    per_byte = _mm256_sub_epi8(per_byte, _mm256_cmpeq_epi8(_mm256_loadu_si256(v), wanted));
    per_byte = _mm256_sub_epi8(per_byte, _mm256_cmpeq_epi8(_mm256_loadu_si256(v + 1), wanted));
    per_byte = _mm256_sub_epi8(per_byte, _mm256_cmpeq_epi8(_mm256_loadu_si256(v + 2), wanted));
    per_byte = _mm256_sub_epi8(per_byte, _mm256_cmpeq_epi8(_mm256_loadu_si256(v + 3), wanted));
    if (++rounds == 62) {
      *count += sum_bytes(per_byte);
      per_byte = _mm256_setzero_si256();
      rounds = 0;
    }
  }
  for (; n - i >= 32; i += 32)
    per_byte = _mm256_sub_epi8(per_byte, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + i)), wanted));
  *count += sum_bytes(per_byte);
  *at = i;
}

VESK_AVX2 size_t count_byte_avx2(const unsigned char *s, size_t n, unsigned char c) {
  if (n < 32) {
    unsigned m = 0;
    if (n >= 16) {  // one block of 16 at each end
      const __m128i wanted = _mm_set1_epi8(static_cast<char>(c));
      const __m128i *first = reinterpret_cast<const __m128i *>(s), *last = reinterpret_cast<const __m128i *>(s + n - 16);
      m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(first), wanted))) |
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(last), wanted))) << (n - 16);
    } else {
      for (size_t i = 0; i < n; i++) m |= static_cast<unsigned>(s[i] == c) << i;
    }
    size_t count = 0;
    for (; m; m &= m - 1) count++;
    return count;
  }
  const __m256i wanted = _mm256_set1_epi8(static_cast<char>(c));
  size_t count = 0, i = 0;
  count_steps(s, n, wanted, &i, &count);
  if (i < n) {  // the step that ends at n, less the bytes counted before
    __m256i last = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + n - 32)), wanted);
    for (unsigned m = static_cast<unsigned>(_mm256_movemask_epi8(last)) >> (32 - (n - i)); m; m &= m - 1) count++;
  }
  return count;
}

VESK_AVX2 inline unsigned either32(const unsigned char *p, __m256i a, __m256i b) {
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(x, a), _mm256_cmpeq_epi8(x, b))));
}

VESK_AVX2 inline unsigned either16(const unsigned char *p, __m128i a, __m128i b) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, a), _mm_cmpeq_epi8(x, b))));
}

VESK_AVX2 size_t find_either_avx2(const unsigned char *s, size_t n, unsigned char a, unsigned char b) {
  if (n < 16) {
    size_t i = 0;
    while (i < n && s[i] != a && s[i] != b) i++;
    return i;
  }
  if (n < 32) {  // one block of 16 at each end
    const __m128i va = _mm_set1_epi8(static_cast<char>(a)), vb = _mm_set1_epi8(static_cast<char>(b));
    unsigned m = either16(s, va, vb) | either16(s + n - 16, va, vb) << (n - 16);
    return m ? vesk_first_bit(m) : n;
  }
  const __m256i va = _mm256_set1_epi8(static_cast<char>(a)), vb = _mm256_set1_epi8(static_cast<char>(b));
  size_t i = 0;
  for (; n - i >= 32; i += 32)
    if (unsigned m = either32(s + i, va, vb)) return i + vesk_first_bit(m);
  if (i == n) return n;
  // The last bytes, in the block that ends at n: its first bytes were seen.
  unsigned m = either32(s + n - 32, va, vb) >> (i - (n - 32));
  return m ? i + vesk_first_bit(m) : n;
}

// The masks of the "*/" pairs whose "*" is among the 32 bytes at p, and of
// the line feeds among them; reads 33 bytes.
VESK_AVX2 inline void comment_masks32(const unsigned char *p, unsigned *end, unsigned *feeds) {
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 1));
  *end = static_cast<unsigned>(_mm256_movemask_epi8(
      _mm256_and_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('*')), _mm256_cmpeq_epi8(y, _mm256_set1_epi8('/')))));
  *feeds = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('\n'))));
}

VESK_AVX2 size_t comment_end_avx2(const unsigned char *s, size_t n, size_t *newlines) {
  size_t lines = 0, i = 0;
  unsigned end = 0, feeds = 0;
  for (; n - i >= 33; i += 32) {
    comment_masks32(s + i, &end, &feeds);
    if (end) break;
    for (; feeds; feeds &= feeds - 1) lines++;
  }
  if (!end && n >= 33 && n - i >= 2) {  // the last pairs, in the block that ends at n: its first bytes were seen
    size_t seen = i - (n - 33);         // 1 to 31
    comment_masks32(s + n - 33, &end, &feeds);
    end >>= seen;
    feeds >>= seen;
    if (!end) {
      lines += s[n - 1] == '\n';  // after the block's last pair
      i = n;
    }
  } else if (!end) {  // fewer than 33 bytes in all, or a single one left
    for (; i + 1 < n && !(s[i] == '*' && s[i + 1] == '/'); i++) lines += s[i] == '\n';
    if (i + 1 >= n) {
      if (i < n) lines += s[i] == '\n';
      i = n;
    }
  }
  return vesk_comment_end_found(end, feeds, i, lines, newlines);
}

// The line feeds of a gap kept per byte, 32 bytes a step, summed at its
// end; the 32 bytes that end at the index give both the bytes of the gap
// after the last step and, searched back, the last line feed before it.
VESK_AVX2 void count_lines_at_avx2(const unsigned char *s, const size_t *at, size_t n, size_t *lines, size_t *starts) {
  const __m256i feed = _mm256_set1_epi8('\n');
  size_t i = 0, count = 0, start = 0;  // the line feeds before i, and the index after the last of them
  for (size_t k = 0; k < n; k++) {
    size_t to = at[k], from = i;
    if (to - i >= 32) count_steps(s, to, feed, &i, &count);
    if (to < 32) {  // a few bytes from the start
      for (size_t j = i; j < to; j++)
        if (s[j] == '\n') count++;
      for (size_t j = to; j-- > from;)
        if (s[j] == '\n') {
          start = j + 1;
          break;
        }
    } else if (to > from) {
      unsigned last = static_cast<unsigned>(
          _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + to - 32)), feed)));
      if (to > i) count += static_cast<size_t>(__builtin_popcount(last >> (32 - (to - i))));
      if (last) {
        start = to - static_cast<size_t>(__builtin_clz(last));
      } else {  // a long line: back to the gap's start (the bytes past j + step were searched)
        for (size_t j = to - 32; j > from;) {
          size_t step = std::min<size_t>(32, j - from);
          j -= step;
          unsigned m = static_cast<unsigned>(
              _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + j)), feed)));
          if (m) {
            start = j + 32 - static_cast<size_t>(__builtin_clz(m));
            break;
          }
        }
      }
    }
    i = std::max(i, to);
    lines[k] = count;
    starts[k] = start;
  }
}

}  // namespace

extern const vesk_scan_kernels vesk_scan_kernels_avx2;
const vesk_scan_kernels vesk_scan_kernels_avx2 = {count_byte_avx2, find_either_avx2, comment_end_avx2,
                                                    count_lines_at_avx2, VESK_SIMD_AVX2};

#endif
