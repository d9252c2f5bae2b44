// Places of tokens (line and column, 1-based, in bytes): after every kind of
// gap, across the reader's block seams, for tokens longer than a block, and
// through line markers; the line count's vector code against its twin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lexed.h"

namespace {

struct Place {
  std::string text;
  size_t line, column;
  bool operator==(const Place &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Place &p) {
  return os << "{\"" << p.text << "\", " << p.line << ", " << p.column << "}";
}

// The text and place of every token, and the place of the end.
std::vector<Place> places(Lexer &lx, bool markers = false) {
  lx.reader()->read_markers = markers;
  std::vector<Place> out;
  for (;;) {
    Lexed t = lx.next();
    vesk_position at = lx.position();
    out.push_back({t.result == -1 ? "<end>" : t.text, at.line, at.column});
    if (t.result == -1) break;
  }
  return out;
}

TEST(Position, EveryKindOfGap) {
  struct Case {
    const char *input;
    std::vector<Place> expected;
  };
  const std::vector<Case> cases = {
      {"", {{"<end>", 1, 1}}},
      {"a b\n  c", {{"a", 1, 1}, {"b", 1, 3}, {"c", 2, 3}, {"<end>", 2, 4}}},
      {"x // note\n\n\ty\n", {{"x", 1, 1}, {"y", 3, 2}, {"<end>", 4, 1}}},
      {"/* a\nb */ z", {{"z", 2, 6}, {"<end>", 2, 7}}},
      {"p;\n,q", {{"p", 1, 1}, {"q", 2, 2}, {"<end>", 2, 3}}},
      {"\"two\nlines\" w", {{"\"two\nlines\"", 1, 1}, {"w", 2, 8}, {"<end>", 2, 9}}},
      {"a\r\nb", {{"a", 1, 1}, {"b", 2, 1}, {"<end>", 2, 2}}},
      {"k:{1 2}", {{"k", 1, 1}, {":", 1, 2}, {"{", 1, 3}, {"1", 1, 4}, {"2", 1, 6}, {"}", 1, 7}, {"<end>", 1, 8}}},
      {"'s' /x", {{"\"s\"", 1, 1}, {"/x", 1, 5}, {"<end>", 1, 7}}},
      {"\"open\nstring", {{"<end>", 1, 1}}},  // the end that cuts a string off stands where it began
      {"x '\n\n  it", {{"x", 1, 1}, {"<end>", 1, 3}}},
  };
  for (const Case &c : cases) {
    Lexer lx(c.input);
    EXPECT_EQ(places(lx), c.expected) << "input \"" << c.input << "\"";
  }
}

// A token at every offset around the seam, after lines that end on both
// sides of it; and a string of more than a block, which begins in one
// block and ends two later.
TEST(Position, AcrossBlockSeams) {
  const size_t block = VESK_READER_BLOCK;
  for (const char *construct : {"word", "\"str\"", "/x", "{"}) {
    std::string text = construct;
    for (size_t shift = 0; shift <= text.size() + 2; shift++) {
      std::string head = "first\n\n" + std::string(block - shift - 7 - 3, ' ') + "\n  ";
      Lexer lx(head + text + " last");
      std::vector<Place> got = places(lx);
      ASSERT_EQ(got.size(), 4u) << construct << " shift " << shift;
      EXPECT_EQ(got[1].line, 4u) << construct << " shift " << shift;
      EXPECT_EQ(got[1].column, 3u) << construct << " shift " << shift;
      EXPECT_EQ(got[2], (Place{"last", 4, 4 + text.size()})) << construct << " shift " << shift;
    }
  }
  std::string long_string = "\"" + std::string(2 * block + 100, 'x') + "\"";
  Lexer lx("a\nb\n   " + long_string + "\nc");
  std::vector<Place> got = places(lx);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[2].line, 3u);
  EXPECT_EQ(got[2].column, 4u);
  EXPECT_EQ(got[3], (Place{"c", 4, 1}));
  // Cut off by the end of input two blocks later: the place is its start.
  Lexer cut("a\nb\n   " + long_string.substr(0, long_string.size() - 1));
  got = places(cut);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], (Place{"<end>", 3, 4}));
}

TEST(Position, LineMarkersMapTheLinesAfterThem) {
  struct Case {
    const char *input;
    std::vector<Place> expected;  // with file names in place of the texts of the end
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {"a\n//#line 10 \"x.vesk\"\nb\nc", {{"a", 1, 1}, {"b", 10, 1}, {"c", 11, 1}, {"<end>", 11, 2}},
       {"test input", "x.vesk", "x.vesk", "x.vesk"}},
      {"//#line 3 \"one\"\n\n//#line 7 \"tw\\\"o\"\n  d", {{"d", 7, 3}, {"<end>", 7, 4}}, {"tw\"o", "tw\"o"}},
      // Not markers: ordinary comments.
      {"//#line x \"f\"\ne", {{"e", 2, 1}, {"<end>", 2, 2}}, {"test input", "test input"}},
      {"//#line 4 f\ne", {{"e", 2, 1}, {"<end>", 2, 2}}, {"test input", "test input"}},
      {"//#line 4 \"f\" more\ne", {{"e", 2, 1}, {"<end>", 2, 2}}, {"test input", "test input"}},
      {"//# line 4 \"f\"\ne", {{"e", 2, 1}, {"<end>", 2, 2}}, {"test input", "test input"}},
  };
  for (const Case &c : cases) {
    Lexer lx(c.input);
    lx.reader()->read_markers = true;
    std::vector<Place> got;
    std::vector<std::string> files;
    for (;;) {
      Lexed t = lx.next();
      vesk_position at = lx.position();
      got.push_back({t.result == -1 ? "<end>" : t.text, at.line, at.column});
      files.push_back(at.file);
      if (t.result == -1) break;
    }
    EXPECT_EQ(got, c.expected) << "input \"" << c.input << "\"";
    EXPECT_EQ(files, c.files) << "input \"" << c.input << "\"";
  }
  // Without read_markers a marker is a comment like any other.
  Lexer plain("//#line 10 \"x\"\nb");
  EXPECT_EQ(places(plain), (std::vector<Place>{{"b", 2, 1}, {"<end>", 2, 2}}));
}

TEST(Position, MarkerTextReadsBack) {
  for (const char *file : {"plain.vesk", "dir/with space", "quote\"and\\back", "line\nfeed"}) {
    size_t n;
    char *text = vesk_marker_text(42, file, &n);
    std::string input = std::string(text, n) + "tok";
    free(text);
    Lexer lx(input);
    lx.reader()->read_markers = true;
    lx.next();
    vesk_position at = lx.position();
    EXPECT_STREQ(at.file, file);
    EXPECT_EQ(at.line, 42u);
    EXPECT_EQ(at.column, 1u);
  }
}

TEST(Position, LineCountEqualsItsPlainTwin) {
  std::vector<unsigned char> bytes(70000);
  unsigned seed = 7;
  for (unsigned char &b : bytes) {
    seed = seed * 1103515245 + 12345;
    b = (seed >> 16) % 5 == 0 ? '\n' : static_cast<unsigned char>(seed >> 24);
  }
  for (size_t start : {0, 1, 15, 63}) {
    for (size_t n : {0, 1, 15, 16, 63, 64, 65, 1000, 16127, 16128, 16129, 69000}) {
      EXPECT_EQ(vesk_count_line_feeds(bytes.data() + start, n), vesk_count_line_feeds_plain(bytes.data() + start, n))
          << start << " " << n;
    }
  }
  std::vector<unsigned char> all(20000, '\n');  // every byte: the per-byte counters must not overflow
  EXPECT_EQ(vesk_count_line_feeds(all.data(), all.size()), 20000u);
}

}  // namespace
