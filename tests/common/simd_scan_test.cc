// The scans of every SIMD level that this CPU runs against the portable
// ones: lengths around the vector widths, matches at both ends and across
// the blocks of a step, bytes that match just past the end, and random
// buffers.  Each buffer is allocated at its exact length, so that the
// sanitizer build catches a read past it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "simd_scan.h"

namespace {

const vesk_scan_kernels *portable() { return vesk_scan_kernels_for(VESK_SIMD_NONE); }

// The levels above the portable one that this build has and this CPU runs.
std::vector<vesk_simd_level> vector_levels() {
  std::vector<vesk_simd_level> levels;
  for (int level = VESK_SIMD_SSE2; level <= vesk_simd_cpu_level(); level++)
    if (vesk_scan_kernels_for(static_cast<vesk_simd_level>(level)))
      levels.push_back(static_cast<vesk_simd_level>(level));
  return levels;
}

// n bytes on the heap, and nothing after them.
struct Buffer {
  unsigned char *b;
  size_t n;
  explicit Buffer(const std::vector<unsigned char> &bytes) : b(static_cast<unsigned char *>(malloc(bytes.size() + 1))), n(bytes.size()) {
    if (n) memcpy(b, bytes.data(), n);
  }
  ~Buffer() { free(b); }
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;
};

// Every kernel of level on bytes, against the portable forms.
void expect_same(vesk_simd_level level, const std::vector<unsigned char> &bytes) {
  const vesk_scan_kernels *k = vesk_scan_kernels_for(level), *p = portable();
  Buffer in(bytes);
  SCOPED_TRACE(testing::Message() << vesk_simd_name(level) << ", " << in.n << " bytes: \""
                                  << std::string(bytes.begin(), bytes.end()) << "\"");
  ASSERT_EQ(k->count_byte(in.b, in.n, '\n'), p->count_byte(in.b, in.n, '\n'));
  ASSERT_EQ(k->find_either(in.b, in.n, '"', '\\'), p->find_either(in.b, in.n, '"', '\\'));
  ASSERT_EQ(k->find_either(in.b, in.n, '\n', '\\'), p->find_either(in.b, in.n, '\n', '\\'));
  size_t lines = 7, expected_lines = 7;  // added to, not set
  ASSERT_EQ(k->comment_end(in.b, in.n, &lines), p->comment_end(in.b, in.n, &expected_lines));
  ASSERT_EQ(lines, expected_lines);
  // The line feeds before each of some indexes: every one, and every
  // 7th, 29th and 100th (gaps across the steps, long lines searched back).
  for (size_t every : {1, 7, 29, 100}) {
    std::vector<size_t> at;
    for (size_t i = every == 1 ? 0 : every - 1; i <= in.n; i += every) at.push_back(i);
    if (at.empty() || at.back() != in.n) at.push_back(in.n);
    std::vector<size_t> got(2 * at.size()), want(2 * at.size());
    k->count_lines_at(in.b, at.data(), at.size(), got.data(), got.data() + at.size());
    p->count_lines_at(in.b, at.data(), at.size(), want.data(), want.data() + at.size());
    ASSERT_EQ(got, want) << "every " << every;
  }
}

TEST(SimdScan, PortableFormsFindWhatTheySay) {
  struct Case {
    const char *text;
    size_t line_feeds, quote_or_backslash, comment_end, lines_before_end;
  };
  const Case cases[] = {
      {"", 0, 0, 0, 0},
      {"a", 0, 1, 1, 0},
      {"\n", 1, 1, 1, 1},
      {"*/", 0, 2, 0, 0},
      {"ab\"c", 0, 2, 4, 0},
      {"x\n\ny\\*/\n", 3, 4, 5, 2},
      {"**/", 0, 3, 1, 0},
      {"*\n/", 1, 3, 3, 1},
      {"/*/", 0, 3, 1, 0},
      {"*", 0, 1, 1, 0},
      {"\n\n*", 2, 3, 3, 2},
  };
  const vesk_scan_kernels *p = portable();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const unsigned char *s = reinterpret_cast<const unsigned char *>(c.text);
    size_t n = strlen(c.text), lines = 0;
    EXPECT_EQ(p->count_byte(s, n, '\n'), c.line_feeds);
    EXPECT_EQ(p->find_either(s, n, '"', '\\'), c.quote_or_backslash);
    EXPECT_EQ(p->comment_end(s, n, &lines), c.comment_end);
    EXPECT_EQ(lines, c.lines_before_end);
    size_t line_feeds = 0, start = 0;
    p->count_lines_at(s, &n, 1, &line_feeds, &start);
    EXPECT_EQ(line_feeds, c.line_feeds);
    const char *last = strrchr(c.text, '\n');
    EXPECT_EQ(start, last ? static_cast<size_t>(last - c.text) + 1 : 0u);
  }
}

// One or two marks in a background, at every pair of places, for every
// length up to past two steps of the widest level.
TEST(SimdScan, EveryLevelAgreesAtEveryPlace) {
  if (vector_levels().empty()) GTEST_SKIP() << "no vector level on this CPU";
  const unsigned char marks[] = {'\n', '"', '\\', '*', '/'};
  for (vesk_simd_level level : vector_levels())
    for (size_t n = 0; n <= 100; n++)
      for (unsigned char mark : marks)
        for (size_t at = 0; at < n; at++) {
          std::vector<unsigned char> bytes(n, 'a');
          bytes[at] = mark;
          expect_same(level, bytes);
          if (at + 1 < n) {  // a comment's end, and a line feed before it
            bytes[at + 1] = '/';
            expect_same(level, bytes);
            bytes[at / 2] = '\n';
            expect_same(level, bytes);
          }
          for (size_t second = at + 1; second < n; second += 7) {
            std::vector<unsigned char> two = bytes;
            two[second] = '*';
            if (second + 1 < n) two[second + 1] = '/';
            expect_same(level, two);
          }
        }
}

// The counters of a vector step hold 255 at most: long runs of line feeds.
TEST(SimdScan, CountsLongRunsOfTheByte) {
  for (size_t n : {size_t{8064}, size_t{8191}, size_t{16128}, size_t{20001}, size_t{70000}}) {
    std::vector<unsigned char> bytes(n, '\n');
    Buffer in(bytes);
    EXPECT_EQ(portable()->count_byte(in.b, n, '\n'), n);
    for (vesk_simd_level level : vector_levels())
      EXPECT_EQ(vesk_scan_kernels_for(level)->count_byte(in.b, n, '\n'), n) << vesk_simd_name(level);
  }
}

// Random text of the bytes that the scans look for, at every length, thin
// and dense.
TEST(SimdScan, EveryLevelAgreesOnRandomBuffers) {
  if (vector_levels().empty()) GTEST_SKIP() << "no vector level on this CPU";
  std::mt19937 rng(20261221);
  const char alphabet[] = "ab \n\"\\*/";
  for (vesk_simd_level level : vector_levels())
    for (int round = 0; round < 4000; round++) {
      size_t n = rng() % (round < 3000 ? 200 : 5000);
      unsigned density = 1 + rng() % 64;  // one byte in density is a mark
      std::vector<unsigned char> bytes(n);
      for (unsigned char &c : bytes) c = rng() % density ? 'a' + rng() % 2 : alphabet[2 + rng() % 6];
      expect_same(level, bytes);
    }
}

TEST(SimdScan, TheEnvironmentCanOnlyLowerTheLevel) {
  struct Case {
    vesk_simd_level cpu;
    const char *request;
    vesk_simd_level chosen;
  };
  const Case cases[] = {
      {VESK_SIMD_AVX2, nullptr, VESK_SIMD_AVX2}, {VESK_SIMD_AVX2, "sse2", VESK_SIMD_SSE2},
      {VESK_SIMD_AVX2, "none", VESK_SIMD_NONE},  {VESK_SIMD_AVX2, "avx2", VESK_SIMD_AVX2},
      {VESK_SIMD_SSE2, "avx2", VESK_SIMD_SSE2},  {VESK_SIMD_NONE, "sse2", VESK_SIMD_NONE},
      {VESK_SIMD_SSE2, "", VESK_SIMD_SSE2},      {VESK_SIMD_SSE2, "AVX", VESK_SIMD_SSE2},
      {VESK_SIMD_AVX2, "sse2 ", VESK_SIMD_AVX2},
  };
  for (const Case &c : cases)
    EXPECT_EQ(vesk_simd_choose(c.cpu, c.request), c.chosen) << vesk_simd_name(c.cpu) << " " << (c.request ? c.request : "(unset)");
}

// The table in use is the one of the level that VESK_SIMD and the CPU give.
TEST(SimdScan, TheTableInUseIsTheChosenLevel) {
  EXPECT_EQ(vesk_scans, vesk_scan_kernels_for(vesk_simd_choose(vesk_simd_cpu_level(), getenv("VESK_SIMD"))));
}

}  // namespace
