// The integer runs of array values: the block loop (integer_run.h) with
// the element loop after it writes the same bytes, takes the same elements
// and stops in front of the same token as the element loop alone, on a table of
// texts at the edges of both and on every short text of a few characters,
// for each array type's lengths, each window end and each count of
// elements left.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "integer_run.h"
#include "output.h"
#include "reader.h"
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

// Copies the integers at the start of text, whose first `end' bytes are
// the window (the sentinel and zero bytes after it, as the reader leaves
// them), up to left
// of them; blocks: the block loop first, as the value run calls it.
Copied copy(const std::string &text, size_t end, long left, unsigned lengths, bool blocks) {
  std::vector<unsigned char> window(text.size() + VESK_READER_SLACK, 0);
  memcpy(window.data(), text.data(), end);
  window[end] = VESK_READER_SENTINEL;
  vesk_writer *w = writer();
  vesk_write_cursor out = vesk_writer_cursor(w);
  size_t at = 0;
  long written = 0;
  if (blocks) vesk_copy_integer_blocks_for(lengths, window.data(), &at, &out, &written, left);
  vesk_copy_integer_run(window.data(), &at, end, &out, &written, left, lengths);
  vesk_writer_sync(&out);
  // The block loop takes the space after its last element also where the
  // element loop leaves it in front of more white space: the value run
  // skips all of it next.
  while (at < end && (vesk_converter_lexicon.cls[window[at]] & VESK_CC_WHITE)) at++;
  return {std::string(w->buffer, w->used), at, written};
}

// Both ways agree on text for every type, window end and count left.
void expect_twins(const std::string &text) {
  for (unsigned lengths : LENGTHS)
    for (size_t end = 0; end <= text.size(); end++)
      for (long left : {0L, 1L, 3L, 8L, 9L, 17L, 1000L}) {
        Copied a = copy(text, end, left, lengths, true), b = copy(text, end, left, lengths, false);
        ASSERT_EQ(a, b) << "text \"" << text << "\", window " << end << ", left " << left << ", lengths "
                        << lengths << ": \"" << a.out << "\" and \"" << b.out << "\"";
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
  };
  for (const Case &c : cases) {
    std::string text = c.text;
    std::vector<unsigned char> window(text.size() + VESK_READER_SLACK, 0);
    memcpy(window.data(), text.data(), text.size());
    window[text.size()] = VESK_READER_SENTINEL;
    vesk_writer *w = writer();
    vesk_write_cursor out = vesk_writer_cursor(w);
    size_t at = 0;
    long written = 0;
    vesk_copy_integer_blocks_for(c.lengths, window.data(), &at, &out, &written, 1000);
    vesk_writer_sync(&out);
    std::string got(w->buffer, w->used);
    EXPECT_EQ(got, c.out) << c.text;
    EXPECT_EQ(at, strlen(c.out) - written) << c.text;  // each ", " stands for one space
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
// block's worth of elements, so that it meets the block's end.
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
    for (const std::string &text : {t, "1 22 333 4444 " + t}) {
      for (unsigned lengths : LENGTHS) {
        Copied a = copy(text, text.size(), 1000, lengths, true), b = copy(text, text.size(), 1000, lengths, false);
        ASSERT_EQ(a, b) << "text \"" << text << "\", lengths " << lengths;
      }
    }
  }
}

}  // namespace
