// The integer runs of array values: the block loop (integer_run.h), in
// its form of 16 bytes and in its AVX2 form of 32 where the CPU has AVX2,
// with the element loop after it, writes the same bytes, takes the same
// elements and stops in front of the same token as the element loop alone,
// on a table of texts at the edges of each and on every short text of a
// few characters, for each array type's lengths, each window end and each
// count of elements left.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "integer_run.h"
#include "output.h"
#include "reader.h"
#include "simd_scan.h"
#include "value_run.h"

namespace {

struct Copied {
  std::string out;
  size_t at;
  long written;
  bool operator==(const Copied &) const = default;
};

// The lengths of short, int, long (and the numbers), and one set that
// is not 1 to some longest (the block loop leaves it alone).
constexpr unsigned LENGTHS[] = {0x1eu, 0x3feu, 0xfffeu, 0x3e0u};

// One writer for every copy, emptied after each: nothing reaches its file.
vesk_writer *writer() {
  static vesk_writer *w = vesk_new_writer(tmpfile());
  w->used = 0;
  return w;
}

// The ways to copy a run: the element loop alone, or after the block loop
// of 16 bytes, or after its AVX2 form and that.
enum Form { ELEMENTS, BLOCKS16, BLOCKS32 };

// The forms that this CPU runs.
std::vector<Form> block_forms() {
  if (vesk_simd_cpu_level() >= VESK_SIMD_AVX2) return {BLOCKS16, BLOCKS32};
  return {BLOCKS16};
}

// Copies the integers at the start of text, whose first `end' bytes are
// the window (the sentinel and zero bytes after it, as the reader leaves
// them), up to left of them, as the value run calls the loops of form.
Copied copy(const std::string &text, size_t end, long left, unsigned lengths, Form form) {
  std::vector<unsigned char> window(text.size() + VESK_READER_SLACK, 0);
  memcpy(window.data(), text.data(), end);
  window[end] = VESK_READER_SENTINEL;
  vesk_writer *w = writer();
  vesk_write_cursor out = vesk_writer_cursor(w);
  size_t at = 0;
  long written = 0;
  if (form != ELEMENTS)
    vesk_copy_integer_blocks_for(lengths, form == BLOCKS32, window.data(), &at, end, &out, &written, left);
  vesk_copy_integer_run(window.data(), &at, end, &out, &written, left, lengths);
  vesk_writer_sync(&out);
  // The block loop takes the space after its last element also where the
  // element loop leaves it in front of more white space: the value run
  // skips all of it next.
  while (at < end && (vesk_converter_lexicon.cls[window[at]] & VESK_CC_WHITE)) at++;
  return {std::string(w->buffer, w->used), at, written};
}

// Each form agrees with the element loop on text for every type, window
// end and count left.
void expect_twins(const std::string &text) {
  for (Form form : block_forms())
    for (unsigned lengths : LENGTHS)
      for (size_t end = 0; end <= text.size(); end++)
        for (long left : {0L, 1L, 3L, 8L, 9L, 16L, 17L, 1000L}) {
          Copied a = copy(text, end, left, lengths, form), b = copy(text, end, left, lengths, ELEMENTS);
          ASSERT_EQ(a, b) << "form " << form << ", text \"" << text << "\", window " << end << ", left " << left
                          << ", lengths " << lengths << ": \"" << a.out << "\" and \"" << b.out << "\"";
        }
}

TEST(IntegerRun, BlocksCopyTheElementsWithTheirSeparators) {
  struct Case {
    const char *text;
    unsigned lengths;
    const char *out;  // what the block loop alone writes
  } cases[] = {
      {"1 22 333 4444 ]", 0x3feu, "1, 22, 333, 4444, "},
      {"1 22 333 4444 55555 ]", 0x1eu, "1, 22, 333, 4444, "},           // short: five digits are tested
      {"123456789 1234567890 ]", 0x3feu, "123456789, "},                // int: ten digits are tested
      {"123456789012345 1 ]", 0xfffeu, "123456789012345, 1, "},         // a block of one element
      {"0 10 01 ]", 0x3feu, "0, 10, "},                                  // a leading 0 stands alone
      {"1 2  3 ]", 0x3feu, "1, 2, "},                                    // two spaces go the general way
      {"7 8 9 10 11 12 13 14 15 16 ]", 0x3feu, "7, 8, 9, 10, 11, 12, 13, 14, 15, 16, "},  // blocks after blocks
      {"1 2\t3 ]", 0x3feu, "1, "},
      {"1 -2 ]", 0x3feu, "1, "},
      {"1 2 ]", 0x3e0u, ""},  // lengths the block loop does not take
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 ]", 0x3feu,
       "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, "},
      {"10 20 30 40 50 60 70 80 90 -1 ]", 0x3feu, "10, 20, 30, 40, 50, 60, 70, 80, 90, "},  // ends past 16
      {"1234567 1234567 1234567 1234567 1234567 ]", 0x3feu,  // a space at the end of each 8 bytes
       "1234567, 1234567, 1234567, 1234567, 1234567, "},
  };
  for (const Case &c : cases) {
    for (Form form : block_forms()) {
      std::string text = c.text;
      std::vector<unsigned char> window(text.size() + VESK_READER_SLACK, 0);
      memcpy(window.data(), text.data(), text.size());
      window[text.size()] = VESK_READER_SENTINEL;
      vesk_writer *w = writer();
      vesk_write_cursor out = vesk_writer_cursor(w);
      size_t at = 0;
      long written = 0;
      vesk_copy_integer_blocks_for(c.lengths, form == BLOCKS32, window.data(), &at, text.size(), &out, &written, 1000);
      vesk_writer_sync(&out);
      std::string got(w->buffer, w->used);
      EXPECT_EQ(got, c.out) << "form " << form << ": " << c.text;
      EXPECT_EQ(at, strlen(c.out) - written) << "form " << form << ": " << c.text;  // each ", " stands for one space
    }
    expect_twins(c.text);
  }
}

TEST(IntegerRun, BlocksAgreeWithTheElementLoopAtTheEdges) {
  const char *texts[] = {
      "1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9 ]",  // more elements than one block or a count of 8
      "12345 123456789 1234567890 12345678901 123456789012345 1234567890123456 ]",
      "9999 32767 32768 99999 0 00 01 10 100 ]",
      "1 2 3 4 5 6 7 12345678 9 ]",  // an element across the block's end
      "1 2 3 4 5 6 7 8 9 10 11 12",  // the window ends in an element
      "1 2 3 4 5 6 7 8 9 10 11 12 ",
      "1, 2; 3 /* c */ 4 // d\n5 6 ]",
      "1 2 3\n4 5 6 \n7 8\r\n9 ]",
      "1 2 -3 -0 4 +5 1e5 1.5 0x10 6 ]",
      "1 2 3abc 4 \"x\" 5 ]",
      "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 ]",
      "111111111111111 22 333333333333333 4 ]",
  };
  for (const char *t : texts) expect_twins(t);
}

// Every text of up to 6 of these characters, and each of them after a
// block's worth of elements of each form, so that it meets the block's
// end.
TEST(IntegerRun, BlocksAgreeWithTheElementLoopOnShortTexts) {
  const char alphabet[] = "0 19\n]";
  const size_t n = sizeof alphabet - 1;
  std::vector<std::string> texts{""};
  for (int length = 1; length <= 6; length++) {
    std::vector<std::string> longer;
    for (const std::string &t : texts)
      if (t.size() == static_cast<size_t>(length - 1))
        for (size_t i = 0; i < n; i++) longer.push_back(t + alphabet[i]);
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
  for (const std::string &t : texts) {
    if (t.empty() || t[0] < '0' || t[0] > '9') continue;  // the run begins at a digit
    for (const std::string &text : {t, "1 22 333 4444 " + t, "1 22 333 4444 55555 666666 7 8 " + t})
      for (Form form : block_forms())
        for (unsigned lengths : LENGTHS) {
          Copied a = copy(text, text.size(), 1000, lengths, form), b = copy(text, text.size(), 1000, lengths, ELEMENTS);
          ASSERT_EQ(a, b) << "form " << form << ", text \"" << text << "\", lengths " << lengths;
        }
  }
}

// The lengths that take no test of their value, for every set of kinds
// (a select's mark and the other kinds among them): bit n when an integer
// of n digits fits one of the kinds as it stands.
TEST(IntegerRun, LengthsOfEachSetOfKinds) {
  for (unsigned fits = 0; fits < 256; fits++) {
    unsigned expected = 0;
    for (unsigned n = 1; n <= 15; n++) {
      bool any = (fits & VESK_GIVES_NUMBER) != 0;
      bool short_one = n <= 4 && (fits & VESK_GIVES_INT4);
      bool int_one = n >= 5 && n <= 9 && (fits & VESK_GIVES_INT9);
      bool long_one = n >= 10 && (fits & VESK_GIVES_INT16);
      if (any || short_one || int_one || long_one) expected |= 1u << n;
    }
    EXPECT_EQ(vesk_integer_lengths(fits), expected) << "kinds " << fits;
  }
}

}  // namespace
