// Tests of 16 bytes at a time for the fast paths: each gives a mask with
// bit i set when byte i passes.  SSE2 where the compiler offers it, a walk
// over the bytes that gives the same masks elsewhere.  Chosen when the
// programs are built, as they are inlined in the token loops; the longer
// scans of simd_scan.h choose their level at run time.
#ifndef VESK_BLOCK16_H
#define VESK_BLOCK16_H

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// For the small helpers of the copy loops: a call per token, and the
// registers it saves, cost those loops more than their work.
#define VESK_ALWAYS_INLINE __attribute__((always_inline)) inline

constexpr size_t VESK_BLOCK16 = 16;

// The portable twins: the same masks, a byte at a time, over 16 bytes at p.
// Built everywhere, so that the tests hold the two forms side by side.
template <size_t N>
inline unsigned vesk_mask16_any_of_bytes(const unsigned char *p, const char (&chars)[N]) {
  unsigned m = 0;
  for (unsigned i = 0; i < 16; i++)
    for (size_t k = 0; k < N; k++)
      if (p[i] == static_cast<unsigned char>(chars[k])) m |= 1u << i;
  return m;
}

inline unsigned vesk_mask16_is_bytes(const unsigned char *p, char c) {
  unsigned m = 0;
  for (unsigned i = 0; i < 16; i++)
    if (p[i] == static_cast<unsigned char>(c)) m |= 1u << i;
  return m;
}

inline unsigned vesk_mask16_digits_bytes(const unsigned char *p) {
  unsigned m = 0;
  for (unsigned i = 0; i < 16; i++)
    if (p[i] >= '0' && p[i] <= '9') m |= 1u << i;
  return m;
}

inline unsigned vesk_mask16_identifier_bytes(const unsigned char *p) {
  unsigned m = 0;
  for (unsigned i = 0; i < 16; i++) {
    unsigned char c = p[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') m |= 1u << i;
  }
  return m;
}

inline unsigned vesk_mask16_same_bytes(const unsigned char *a, const unsigned char *b) {
  unsigned m = 0;
  for (unsigned i = 0; i < 16; i++)
    if (a[i] == b[i]) m |= 1u << i;
  return m;
}

#if defined(__SSE2__)

struct vesk_block16 {
  __m128i v;
};

inline vesk_block16 vesk_load16(const void *p) { return {_mm_loadu_si128(static_cast<const __m128i *>(p))}; }

inline unsigned vesk_mask16(__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }

// Bytes equal to one of the characters of the list (a NUL among them too).
template <size_t N>
VESK_ALWAYS_INLINE unsigned vesk_mask16_any_of(vesk_block16 x, const char (&chars)[N]) {
  __m128i m = _mm_cmpeq_epi8(x.v, _mm_set1_epi8(chars[0]));
  for (size_t i = 1; i < N; i++) m = _mm_or_si128(m, _mm_cmpeq_epi8(x.v, _mm_set1_epi8(chars[i])));
  return vesk_mask16(m);
}

// Bytes equal to c.
inline unsigned vesk_mask16_is(vesk_block16 x, char c) { return vesk_mask16(_mm_cmpeq_epi8(x.v, _mm_set1_epi8(c))); }

// Decimal digits: the bytes that lie in 0..9 after subtracting '0'.
inline unsigned vesk_mask16_digits(vesk_block16 x) {
  __m128i t = _mm_sub_epi8(x.v, _mm_set1_epi8('0'));
  return vesk_mask16(_mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(9)), t));
}

// Letters, digits and "_".
inline unsigned vesk_mask16_identifier(vesk_block16 x) {
  __m128i letter = _mm_sub_epi8(_mm_or_si128(x.v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));  // A-Z fold onto a-z
  __m128i digit = _mm_sub_epi8(x.v, _mm_set1_epi8('0'));
  __m128i rest = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(25)), letter),
                                           _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit)),
                              _mm_cmpeq_epi8(x.v, _mm_set1_epi8('_')));
  return vesk_mask16(rest);
}

// Bytes that are the same in both blocks.
inline unsigned vesk_mask16_same(vesk_block16 a, vesk_block16 b) { return vesk_mask16(_mm_cmpeq_epi8(a.v, b.v)); }

#else  // the portable twins stand in

struct vesk_block16 {
  unsigned char b[16];
};

inline vesk_block16 vesk_load16(const void *p) {
  vesk_block16 x;
  memcpy(x.b, p, 16);
  return x;
}

template <size_t N>
inline unsigned vesk_mask16_any_of(vesk_block16 x, const char (&chars)[N]) {
  return vesk_mask16_any_of_bytes(x.b, chars);
}
inline unsigned vesk_mask16_is(vesk_block16 x, char c) { return vesk_mask16_is_bytes(x.b, c); }
inline unsigned vesk_mask16_digits(vesk_block16 x) { return vesk_mask16_digits_bytes(x.b); }
inline unsigned vesk_mask16_identifier(vesk_block16 x) { return vesk_mask16_identifier_bytes(x.b); }
inline unsigned vesk_mask16_same(vesk_block16 a, vesk_block16 b) { return vesk_mask16_same_bytes(a.b, b.b); }

#endif

// The bytes equal to c among the n at s, found by memchr: the plain twin of
// the line count, and the portable form of the count of simd_scan.h.
inline size_t vesk_count_byte_plain(const unsigned char *s, size_t n, unsigned char c) {
  size_t count = 0;
  for (const unsigned char *end = s + n; (s = static_cast<const unsigned char *>(memchr(s, c, end - s))); s++)
    count++;
  return count;
}

// The position of the lowest set bit of a mask that has one.
inline size_t vesk_first_bit(unsigned m) { return static_cast<size_t>(__builtin_ctz(m)); }

// The number of bytes before the first one that fails, 16 when all pass.
inline size_t vesk_run16(unsigned passing) { return vesk_first_bit(~passing | 0x10000u); }

// The number of leading decimal digits of s, at most 16; reads 16 bytes.
// A walk of one digit at a time mispredicts its exit once per number, and
// numbers have every length.
inline size_t vesk_digit_run(const char *s) { return vesk_run16(vesk_mask16_digits(vesk_load16(s))); }

// The number of leading letters, digits and "_" of s, at most 16; reads 16
// bytes.
inline size_t vesk_identifier_run(const unsigned char *s) {
  return vesk_run16(vesk_mask16_identifier(vesk_load16(s)));
}

#endif
