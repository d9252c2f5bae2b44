// The 16-byte masks of the fast paths against their portable twins, for
// every byte value in every position of a block.
#include <gtest/gtest.h>

#include <cstring>

#include "block16.h"

namespace {

constexpr char some_chars[] = {'\\', '"', '\n', '\r', '\0'};

// A block of one background byte with c at position at.
struct Block {
  unsigned char b[16];
  Block(unsigned char background, unsigned char c, size_t at) {
    memset(b, background, sizeof b);
    b[at] = c;
  }
};

TEST(Block16, MasksAgreeWithTheirPortableTwins) {
  for (int background : {int('a'), int('0'), int(' '), int('"'), int('_'), 0x80, 0x00, 0xff})
    for (int c = 0; c < 256; c++)
      for (size_t at = 0; at < 16; at++) {
        Block k(static_cast<unsigned char>(background), static_cast<unsigned char>(c), at);
        vesk_block16 x = vesk_load16(k.b);
        SCOPED_TRACE(testing::Message() << "byte " << c << " at " << at << " in " << background);
        ASSERT_EQ(vesk_mask16_any_of(x, some_chars), vesk_mask16_any_of_bytes(k.b, some_chars));
        ASSERT_EQ(vesk_mask16_is(x, '.'), vesk_mask16_is_bytes(k.b, '.'));
        ASSERT_EQ(vesk_mask16_digits(x), vesk_mask16_digits_bytes(k.b));
        ASSERT_EQ(vesk_mask16_identifier(x), vesk_mask16_identifier_bytes(k.b));
        Block other(static_cast<unsigned char>(background), 'x', at);
        ASSERT_EQ(vesk_mask16_same(x, vesk_load16(other.b)), vesk_mask16_same_bytes(k.b, other.b));
      }
}

// The portable forms themselves, on blocks whose masks are known.
TEST(Block16, PortableMasksMarkTheirBytes) {
  const unsigned char text[17] = "a1_Z.9\"\\ \n-zA0,;";
  struct Case {
    unsigned mask, expected;
  };
  const Case cases[] = {
      {vesk_mask16_digits_bytes(text), 1u << 1 | 1u << 5 | 1u << 13},
      {vesk_mask16_identifier_bytes(text), 1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 5 | 1u << 11 | 1u << 12 | 1u << 13},
      {vesk_mask16_is_bytes(text, '.'), 1u << 4},
      {vesk_mask16_any_of_bytes(text, some_chars), 1u << 6 | 1u << 7 | 1u << 9},
  };
  for (const Case &c : cases) EXPECT_EQ(c.mask, c.expected);
  EXPECT_EQ(vesk_run16(vesk_mask16_identifier_bytes(text)), 4u);
  EXPECT_EQ(vesk_run16(0xffff), 16u);
}

}  // namespace
