// The AVX2 form of the integer block loop (integer_run.h): 32 bytes a
// step, the commas put in by a byte shuffle of each 8 bytes, chosen from
// a table by the spaces among them.  Only these functions are compiled for
// AVX2; the block loop calls them at the AVX2 level of the scans.
#include "integer_run.h"

#if VESK_SIMD_X86

#include <immintrin.h>

#include <cstdint>

#define VESK_AVX2 __attribute__((target("avx2")))

namespace {

// For each mask of the spaces among 8 bytes: the shuffle that copies the
// bytes with each space twice and the additions that turn the first of
// each pair into a comma, side by side, and the bytes written (8 and one
// for each space).
struct spread_table {
  struct entry {
    uint8_t shuffle[16] = {};
    uint8_t add[16] = {};
  };
  alignas(32) entry spread[256];
  uint8_t length[256];

  constexpr spread_table() : spread(), length() {
    for (unsigned m = 0; m < 256; m++) {
      unsigned j = 0;
      for (unsigned i = 0; i < 8; i++) {
        if ((m >> i) & 1) {
          spread[m].shuffle[j] = static_cast<uint8_t>(i);
          spread[m].add[j++] = static_cast<uint8_t>(VESK_LUA_AFTER_FIELD[0] - ' ');
        }
        spread[m].shuffle[j++] = static_cast<uint8_t>(i);
      }
      length[m] = static_cast<uint8_t>(j);
      for (; j < 16; j++) spread[m].shuffle[j] = 0x80;  // a zero byte
    }
  }
};

constexpr spread_table table;

template <unsigned Longest>
VESK_AVX2 vesk_wide_integers copy_blocks32(const unsigned char *b, size_t p, size_t end, char *to, const char *limit,
                                           long most) {
  __m256i zero = _mm256_set1_epi8('0'), nine = _mm256_set1_epi8(9), space = _mm256_set1_epi8(' ');
  __asm__("" : "+x"(zero), "+x"(nine), "+x"(space));  // kept in registers, not made again in each step
  while (vesk_wide_integers_go_on(p, end, to, limit, most)) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + p));
    __m256i t = _mm256_sub_epi8(x, zero);
    unsigned digits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(t, nine), t)));
    unsigned spaces = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, space)));
    unsigned zeros = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, zero)));
    unsigned good = vesk_integer_good_bytes<Longest, 32>(digits, spaces, zeros);
    unsigned taken = spaces & good;
    if (!taken) break;
    // Each 8 bytes spread to their place, a comma before each space taken;
    // past the last one the bytes written are overwritten next, and the
    // last copy reaches 4 bytes past the room (VESK_COPY_PADDING).
    unsigned commas = 0;
#pragma GCC unroll 4
    for (unsigned g = 0; g < 32; g += 8) {
      unsigned m = (taken >> g) & 0xffu;
      __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(b + p + g));
      v = _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i *>(table.spread[m].shuffle)));
      v = _mm_add_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i *>(table.spread[m].add)));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(to + g + commas), v);
      commas += table.length[m] - 8u;
    }
    unsigned length = 32 - static_cast<unsigned>(__builtin_clz(taken));  // up to the last space taken
    to += length + commas;
    p += length;
    most -= commas;
    if (good != ~0u) break;  // a block from the stretch's end would give nothing
  }
  return {p, to};
}

}  // namespace

vesk_wide_integers vesk_copy_integer_blocks_avx2(const unsigned char *b, size_t at, size_t end, char *to,
                                                 const char *limit, long most, unsigned lengths) {
  switch (lengths) {
    case 0x3feu: return copy_blocks32<9>(b, at, end, to, limit, most);    // int
    case 0x1eu: return copy_blocks32<4>(b, at, end, to, limit, most);     // short
    case 0xfffeu: return copy_blocks32<15>(b, at, end, to, limit, most);  // long and the numbers
    default: return {at, to};
  }
}

#endif
