// The two copy loops of plain runs, the indexed one (AVX2) and the one that
// takes a token at a time, write the same bytes for the same source: whole
// runs of the preprocessor at each SIMD level, on sources made of the
// pieces that the loops treat apart, in many orders, so that each falls at
// every place of the indexed loop's 64-byte pieces.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "alist.h"
#include "analyzer.h"
#include "list.h"
#include "simd_scan.h"

namespace {

std::string preprocess(const std::string &source, vesk_simd_level level, int *result) {
  const vesk_scan_kernels *saved = vesk_scans;
  vesk_scans = vesk_scan_kernels_for(level);
  FILE *in = fmemopen(const_cast<char *>(source.data()), source.size(), "r");
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  vesk_path_list *paths = vesk_new_path_list("");
  vesk_definition_alist *macros = vesk_new_definition_alist("", "");
  *result = vesk_process_macro(in, out, paths, macros, "input");
  fclose(out);
  fclose(in);
  vesk_free_path_list(paths);
  vesk_free_definition_alist(macros);
  vesk_scans = saved;
  std::string written(text, size);
  free(text);
  return written;
}

TEST(CopyLoops, IndexedAndTokenByTokenWriteTheSame) {
  if (vesk_simd_cpu_level() < VESK_SIMD_AVX2) GTEST_SKIP() << "no AVX2 on this CPU";
  const std::string fragments[] = {
      "\\M ",                       // a reference the cache holds after its first time
      "\\A_LONGER_NAME_OF_21 ",     // a name past the cache's 16 characters
      "\\M}",                       // a reference that a single character ends
      "\\M\\M ",                    // two references with nothing between them
      "< a b >",                    // a pair inside a piece
      "<\"x y\" 7>",                // a pair of a string and a number, no blanks
      "< a /* \" */ b >",           // a pair with a comment that holds a quote
      "< a\n\n b >",                // a pair over line feeds
      "\\begin{data}",              // a directive written before
      "\\end{data}\n",
      "\\begin{record}{\"r\"}",     // a record's opening
      "\\begin{record} {\"r\"}",    // the same with a blank, the whole walk
      "\\end{record}",
      "\"str\"",                    // a string
      "\"es\\\"caped\"",            // a string with an escape: the whole way
      "{x}",                        // single characters around a word
      "[ 1 2 ]",
      "name : value",
      "// a comment with a \" quote\n",
      "/* a block comment \" */",
      "a,b;c",                      // separators
      "'q'",                        // a single-quoted string
      "\n",
      "\n    ",                     // a line feed and indentation
      "  ",
      "\t",
      "\r\n",
      "word ",
      std::string("a\0b ", 4),      // NUL inside a word
      // Last, the strides longer than a piece, after which the indexed loop
      // leaves the rest of the block to the other: half the sources have
      // none.
      "\"a string of some eighty characters, longer than one of the pieces of sixty-four\"",
      "x \n",                       // a line that ends in a blank: a verbatim stretch may follow
  };
  const std::string defines = "\\define{M}{1}\\define{A_LONGER_NAME_OF_21}{{ 2 3 }}\n";
  std::mt19937 random(15);
  std::uniform_int_distribution<size_t> pick(0, std::size(fragments) - 1), pick_short(0, std::size(fragments) - 3);
  for (size_t count : {10, 100, 1000, 10000}) {  // the longest spans several blocks of the reader
    for (int round = 0; round < 8; round++) {
      std::string source = defines;
      for (size_t i = 0; i < count; i++) source += fragments[round % 2 ? pick(random) : pick_short(random)];
      int indexed_result, one_by_one_result;
      std::string indexed = preprocess(source, VESK_SIMD_AVX2, &indexed_result);
      std::string one_by_one = preprocess(source, VESK_SIMD_SSE2, &one_by_one_result);
      ASSERT_EQ(indexed, one_by_one) << "source: " << source;
      ASSERT_EQ(indexed_result, one_by_one_result);
    }
  }
}

}  // namespace
