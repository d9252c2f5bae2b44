// Data checked against its definitions: a table of values that do not fit,
// each with the warning it draws (place and gist), status 0 without
// --strict and 1 with it, and the same Lua as a run with the checks off; a
// table of values that fit and draw nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analyzer.h"
#include "diag.h"
#include "reader.h"
#include "schema.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Line 1 of every data case: one member of each kind.
const std::string DEF =
    "def { class Color : { r : int g : int b : int } class P : { x : int y : int }"
    " i : int l : long s : short f : float d : double g1 : single str : string k : KEY id : ID"
    " kind : select { \"fire\" \"ice\" \"none\" } tint : Color pos : P list[] : int grid[][] : int"
    " pts[] : P blk : { a : int b : string } cube[][][] : int"
    " tag : select { \"a\" \"\" \"sevench\" \"eightchr\" \"a choice longer than 16\" } }\n";

struct Outcome {
  std::string out, err;
  int status;
};

// The input is read from memory, or from a regular file (`from_file'),
// which the record names' check reads again.
Outcome convert(const std::string &input, bool checks, bool strict, bool from_file = false) {
  vesk_diag_reset();
  vesk_diag_set_strict(strict);
  vesk_set_value_checks(checks);
  FILE *in = from_file ? tmpfile() : fmemopen(const_cast<char *>(input.data()), input.size(), "r");
  if (from_file) {
    EXPECT_EQ(fwrite(input.data(), 1, input.size(), in), input.size());
    rewind(in);
  }
  char *text = nullptr;
  size_t length = 0;
  FILE *out = open_memstream(&text, &length);
  CaptureStderr();
  vesk_analyze(in, out, "in.vesk");
  fclose(out);
  fclose(in);
  Outcome r;
  r.status = vesk_diag_finish();
  r.err = GetCapturedStderr();
  r.out.assign(text, length);
  free(text);
  vesk_set_value_checks(true);
  vesk_diag_reset();
  return r;
}

// The input without its marker `^', and "in.vesk:LINE:COL: " of the marker.
std::string place_of_marker(std::string *input) {
  size_t at = input->find('^');
  EXPECT_NE(at, std::string::npos) << *input;
  size_t line_start = input->rfind('\n', at);
  size_t line = 1;
  for (size_t i = 0; i < at; i++) line += (*input)[i] == '\n';
  size_t column = at - (line_start == std::string::npos ? 0 : line_start + 1) + 1;
  input->erase(at, 1);
  return "in.vesk:" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

size_t count_lines(const std::string &s, const std::string &what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
  return n;
}

struct Misfit {
  const char *input;     // `^' marks the place of the warning; data cases follow DEF
  const char *expected;  // the gist: the warning's text, or its start
};

void expect_misfit(const Misfit &c, bool after_def) {
  std::string input = (after_def ? DEF : "") + c.input;
  std::string at = place_of_marker(&input);
  std::string line = at + "warning: " + c.expected;
  Outcome checked = convert(input, true, false);
  Outcome strict = convert(input, true, true);
  Outcome unchecked = convert(input, false, false);
  EXPECT_EQ(checked.err.compare(0, line.size(), line), 0) << c.input << "\n" << checked.err;
  EXPECT_EQ(count_lines(checked.err, "warning: "), 1u) << c.input << "\n" << checked.err;
  EXPECT_EQ(checked.status, 0) << c.input;
  EXPECT_EQ(strict.status, 1) << c.input;
  EXPECT_EQ(strict.err.compare(0, at.size() + 7, at + "error: "), 0) << c.input << "\n" << strict.err;
  EXPECT_EQ(unchecked.err, "") << c.input;
  EXPECT_EQ(checked.out, unchecked.out) << c.input;
  EXPECT_EQ(strict.out, unchecked.out) << c.input;
}

TEST(Schema, ScalarsThatDoNotFit) {
  const Misfit cases[] = {
      // int, long, short: an integer in the type's range
      {"data { i : ^1.5 }", "`i' is an int, found the number 1.5\n"},
      {"data { i : ^1e+3 }", "`i' is an int, found the number 1e+3\n"},
      {"data { i : ^\"7\" }", "`i' is an int, found the string \"7\"\n"},
      {"data { i : ^{ } }", "`i' is an int, found a struct value\n"},
      {"data { i : ^[ 1 ] }", "`i' is an int, found an array value\n"},
      {"data { i : ^2147483648 }", "`i' is an int (-2147483648 to 2147483647), found the number 2147483648\n"},
      {"data { i : ^-2147483649 }", "`i' is an int (-2147483648 to 2147483647), found the number -2147483649\n"},
      {"data { i : ^12345678901234567890123 }", "`i' is an int (-2147483648 to 2147483647)"},
      {"data { s : ^32768 }", "`s' is a short (-32768 to 32767), found the number 32768\n"},
      {"data { s : ^-32769 }", "`s' is a short (-32768 to 32767), found the number -32769\n"},
      {"data { s : ^+40000 }", "`s' is a short (-32768 to 32767), found the number +40000\n"},
      {"data { l : ^9223372036854775808 }",
       "`l' is a long (-9223372036854775808 to 9223372036854775807), found the number 9223372036854775808\n"},
      {"data { l : ^-9223372036854775809 }", "`l' is a long (-9223372036854775808 to 9223372036854775807)"},
      {"data { l : ^2. }", "`l' is a long, found the number 2.\n"},
      // float, double, single: no string, struct or array
      {"data { f : ^\"1.5\" }", "`f' is a float, found the string \"1.5\"\n"},
      {"data { d : ^{ } }", "`d' is a double, found a struct value\n"},
      {"data { g1 : ^[ ] }", "`g1' is a single, found an array value\n"},
      // string: no number, struct or array
      {"data { str : ^5 }", "`str' is a string, found the number 5\n"},
      {"data { str : ^-0.5 }", "`str' is a string, found the number -0.5\n"},
      {"data { str : ^{ } }", "`str' is a string, found a struct value\n"},
      {"data { str : ^[ \"a\" ] }", "`str' is a string, found an array value\n"},
      // KEY, ID: no struct or array
      {"data { k : ^{ } }", "`k' is a KEY, found a struct value\n"},
      {"data { id : ^[ 1 ] }", "`id' is an ID, found an array value\n"},
      // select: one of its choices, compared between the quotes
      {"data { kind : ^\"lava\" }", "`kind' is one of \"fire\" \"ice\" \"none\", found the string \"lava\"\n"},
      {"data { kind : ^\"Fire\" }", "`kind' is one of \"fire\" \"ice\" \"none\", found the string \"Fire\"\n"},
      {"data { kind : ^\"fire \" }", "`kind' is one of"},
      {"data { kind : ^3 }", "`kind' is one of \"fire\" \"ice\" \"none\", found the number 3\n"},
      {"data { kind : ^[ \"ice\" ] }", "`kind' is one of \"fire\" \"ice\" \"none\", found an array value\n"},
      // choices of every length: the short ones are compared 8 bytes at once
      {"data { tag : ^\"sevenc\" }", "`tag' is one of"},
      {"data { tag : ^\"sevenchr\" }", "`tag' is one of"},
      {"data { tag : ^\"eightch\" }", "`tag' is one of"},
      {"data { tag : ^\"a choice longer than 17\" }", "`tag' is one of"},
      {"data { tag : ^\"b\" }", "`tag' is one of \"a\" \"\" \"sevench\" \"eightchr\" \"a choice longer than 16\", found"},
  };
  for (const Misfit &c : cases) expect_misfit(c, true);
}

const Misfit struct_misfits[] = {
      // a class or a nested block
      {"data { tint : ^255 }", "`tint' is a Color (a struct of 3 fields), found the number 255\n"},
      {"data { tint : ^[ 1 2 3 ] }", "`tint' is a Color (a struct of 3 fields), found an array value\n"},
      {"data { tint : { 255 64 ^} }", "`tint' is a Color (a struct of 3 fields), found 2 values: `b' is missing\n"},
      {"data { tint : { ^} }", "`tint' is a Color (a struct of 3 fields), found 0 values: `r' is missing\n"},
      {"data { blk : ^\"x\" }", "`blk' is a struct of 2 fields, found the string \"x\"\n"},
      {"data { blk : { 1 ^} }", "`blk' is a struct of 2 fields, found 1 value: `b' is missing\n"},
      {"data { blk : { 1 ^2 } }", "`b' is a string, found the number 2\n"},
      {"data { pos : { 1 ^\"2\" } }", "`y' is an int, found the string \"2\"\n"},
      // a member declared with []
      {"data { list : ^5 }", "`list' is an array of int, found the number 5\n"},
      {"data { list : ^{ } }", "`list' is an array of int, found a struct value\n"},
      {"data { list : [ 1 ^\"2\" 3 ] }", "an element of `list' is an int, found the string \"2\"\n"},
      {"data { list : [ 1 ^[ 2 ] ] }",
       "an element of `list' is an int, found an array value nested deeper than the 1 `[]' pair declared\n"},
      {"data { grid : ^5 }", "`grid' is an array of arrays of int, found the number 5\n"},
      {"data { cube : ^5 }", "`cube' is an array nested 3 deep of int, found the number 5\n"},
      {"data { cube : [ [ ^{ } ] ] }", "an element of `cube' is an array of int, found a struct value\n"},
      {"data { grid : [ ^1 ] }", "an element of `grid' is an array of int, found the number 1\n"},
      {"data { grid : [ [ 1 ] [ 2 ^[ 3 ] ] ] }",
       "an element of `grid' is an int, found an array value nested deeper than the 2 `[]' pairs declared\n"},
      {"data { pts : [ { 1 2 } ^5 ] }", "an element of `pts' is a P (a struct of 2 fields), found the number 5\n"},
      {"data { pts : [ { 1 ^} ] }", "an element of `pts' is a P (a struct of 2 fields), found 1 value: `y' is missing\n"},
      {"data { pts : [ { 1 ^1.5 } ] }", "`y' is an int, found the number 1.5\n"},
      {"data { pos : ^[ { 1 2 } ] }", "`pos' is a P (a struct of 2 fields), found an array value\n"},
};

TEST(Schema, StructsAndArraysThatDoNotFit) {
  for (const Misfit &c : struct_misfits) expect_misfit(c, true);
}

// The same in a record after one whose values fit: the writer has met
// each struct before, and a value of plain scalars is taken whole where
// it fits.
TEST(Schema, StructsAndArraysThatDoNotFitAfterOnesThatFit) {
  const std::string first =
      "record \"first\" { data { tint : { 1 2 3 } blk : { 1 \"x\" } pos : { 1 2 } pts : [ { 1 2 } { 3 4 } ]"
      " list : [ 1 2 ] grid : [ [ 1 ] ] } }\n";
  for (const Misfit &c : struct_misfits) {
    std::string input = first + "record \"second\" { " + c.input + " }";
    expect_misfit({input.c_str(), c.expected}, true);
  }
}

TEST(Schema, DefinitionsAndBlocksDeclaredTwice) {
  const Misfit cases[] = {
      {"def { a : int ^a : string }\n", "`a' is declared twice in `def'; its data is checked against the first\n"},
      {"def { a : int }\ndef { ^a : int }\n", "`a' is declared twice in `def'"},
      {"header { def { v : int ^v : int } }\n", "`v' is declared twice in `header'"},
      {"def { class C : { x : int ^x : int } }\n", "`x' is declared twice in `C'; a struct value fills both, and Lua keeps the last\n"},
      {"def { m : { x : int ^x : int } }\n", "`x' is declared twice in `m'"},
      {"def { class C : { x : int } class ^C : { y : int } }\n",
       "class `C' is declared twice; the first declaration is used\n"},
      {"def { a : int }\ndata { a : 1 ^a : 2 }\n", "`a' is given twice in this data block; Lua keeps the last value\n"},
      {"def { a[] : int b : int }\ndata { a : [ ] b : 1 ^a : [ 1 ] }\n", "`a' is given twice in this data block"},
      {"def { a : int }\ndata { a : 1 }\n^data { a : 2 }\n",
       "a second `data' block at the top level: it replaces the first when the chunk runs\n"},
      {"def { a : int }\nheader { }\n^header { }\n", "a second `header' block at the top level"},
      {"header { def { a : int } data { a : 1 } ^data { } }\n", "a second `data' block in this header"},
      {"def { a : int }\nrecord \"r\" { data { a : 1 } ^data { a : 2 } }\n", "a second `data' block in this record"},
  };
  for (const Misfit &c : cases) expect_misfit(c, false);
}

// The note after a finding about a second declaration or block points at
// the first.
TEST(Schema, NotesPointAtTheFirst) {
  const struct {
    const char *input, *note;
  } cases[] = {
      {"def {\n  hp : int\n  hp : int\n}\n", "in.vesk:2:3: note: the first declaration of `hp'\n"},
      {"def { class C : { }\n class C : { } }\n", "in.vesk:1:13: note: the first declaration of `C'\n"},
      {"def { a : int }\ndata { }\n\n data { }\n", "in.vesk:2:1: note: the first `data' block at the top level\n"},
  };
  for (const auto &c : cases) {
    Outcome r = convert(c.input, true, false);
    EXPECT_NE(r.err.find(c.note), std::string::npos) << c.input << "\n" << r.err;
  }
}

// Values that fit draw nothing, at the edges of the ranges too.
TEST(Schema, ValuesThatFit) {
  const char *cases[] = {
      "data { i : -2147483648 }",
      "data { i : 2147483647 }",
      "data { i : +7 }",
      "data { i : -0 }",
      "data { s : -32768 }",
      "data { s : 32767 }",
      "data { l : -9223372036854775808 }",
      "data { l : 9223372036854775807 }",
      "data { f : 1 }",
      "data { d : -.5 }",
      "data { g1 : 1.5e+3 }",
      "data { str : 'single' }",
      "data { k : \"a\" }",
      "data { k : 5 }",
      "data { id : 1.5 }",
      "data { kind : 'ice' }",
      "data { kind : \"none\" }",
      "data { tag : \"a\" }",
      "data { tag : \"\" }",
      "data { tag : 'sevench' }",
      "data { tag : \"eightchr\" }",
      "data { tag : \"a choice longer than 16\" }",
      "data { tint : { 1 2 3 } }",
      "data { blk : { 1 \"x\" } }",
      "data { list : [ ] }",
      "data { list : [ 1 2 3 ] }",
      "data { grid : [ [ 1 2 ] [ ] ] }",
      "data { grid : [ ] }",
      "data { pts : [ { 1 2 } { 3 4 } ] }",
      "data { pos : { 1 2 } }",
      "data { i : 1 }\nrecord \"a\" { data { i : 2 } }\nrecord \"b\" { data { i : 3 } }",
      "header { def { i : int } data { i : 1 } }\ndata { i : 2 }",
  };
  for (const char *c : cases) {
    Outcome r = convert(DEF + c + "\n", true, true);
    EXPECT_EQ(r.err, "") << c;
    EXPECT_EQ(r.status, 0) << c;
  }
}

// Inside a value that does not fit nothing more is checked: one finding,
// not one per element.
TEST(Schema, OneFindingPerMisfit) {
  Outcome r = convert(DEF + "data { i : [ \"a\" \"b\" [ 1 ] { } ] tint : [ { 1 } \"x\" ] }\n", true, false);
  EXPECT_EQ(count_lines(r.err, "warning: "), 2u) << r.err;
}

// A record name given again draws a warning and a note at the first
// record of that name, in the file that a line marker names.
TEST(Schema, RecordNameGivenAgainUnderLineMarkers) {
  Outcome r = convert("def { i : int }\n//#line 10 \"a.vesk\"\nrecord \"x\" { }\n//#line 20 \"b.vesk\"\nrecord \"y\" { }\n"
                      "//#line 30 \"a.vesk\"\n  record \"z\" { }\nrecord \"x\" { }\nrecord \"y\" { }\nrecord \"z\" { }\n",
                      true, false);
  const char *want[][2] = {{"a.vesk:31:8: warning: the record name `\"x\"' is given again", "a.vesk:10:8: note: the first"},
                           {"a.vesk:32:8: warning: the record name `\"y\"' is given again", "b.vesk:20:8: note: the first"},
                           {"a.vesk:33:8: warning: the record name `\"z\"' is given again", "a.vesk:30:10: note: the first"}};
  EXPECT_EQ(count_lines(r.err, "\n"), 6u) << r.err;
  for (const auto &w : want) {
    size_t at = r.err.find(w[0]);
    ASSERT_NE(at, std::string::npos) << w[0] << "\n" << r.err;
    size_t next = r.err.find('\n', at) + 1;
    EXPECT_EQ(r.err.compare(next, strlen(w[1]), w[1]), 0) << w[1] << "\n" << r.err;
  }
}

// The places of the first records are counted when the reader leaves
// their block: names around the blocks' seams (across one, right before
// and after it), and a sample of the others (several on a line, far into
// a long line, after blank lines), are given again, and each note gives
// the place of the first.
TEST(Schema, RecordNamesGivenAgainAcrossTheBlocks) {
  std::string input = "def { i : int }\n";
  std::vector<size_t> offsets, again;  // of each name's opening quote; the names given again
  unsigned seed = 7;
  auto next = [&seed](unsigned n) { return ((seed = seed * 1103515245u + 12345u) >> 16 & 0x7fffu) % n; };
  while (input.size() < 10 * VESK_READER_BLOCK) {
    size_t seam = (input.size() / VESK_READER_BLOCK + 1) * VESK_READER_BLOCK;
    size_t spaces = next(4) == 0 ? next(200) : next(3);
    if (seam - input.size() < 300) {  // the quote 0 to 8 bytes before the seam: the name across it, or just before
      spaces = seam - input.size() - 7 - seam / VESK_READER_BLOCK % 9;
      again.push_back(offsets.size());
    } else if (next(200) == 0) {
      again.push_back(offsets.size());
    }
    input.append(spaces, ' ');
    input += "record ";
    offsets.push_back(input.size());
    input += "\"n" + std::to_string(offsets.size() - 1) + "\" { }";
    input += next(3) == 0 ? " " : next(4) == 0 ? "\n\n\n" : "\n";
  }
  ASSERT_GT(again.size(), 30u);
  ASSERT_LT(again.size(), 100u);  // the findings that are shown
  std::string text = input;
  for (size_t i : again) text += "record \"n" + std::to_string(i) + "\" { }\n";
  Outcome r = convert(text, true, false);
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(count_lines(r.err, "note: the first record of that name\n"), again.size()) << r.err.substr(0, 300);
  size_t at = 0, line = 1, line_start = 0, err_at = 0;  // the place of input[at]
  for (size_t i : again) {
    for (; at < offsets[i]; at++)
      if (input[at] == '\n') line++, line_start = at + 1;
    std::string warning = "`\"n" + std::to_string(i) + "\"' is given again";
    std::string note = "in.vesk:" + std::to_string(line) + ":" + std::to_string(at - line_start + 1) +
                       ": note: the first record of that name\n";
    err_at = r.err.find(warning, err_at);
    ASSERT_NE(err_at, std::string::npos) << i;
    err_at = r.err.find('\n', err_at) + 1;
    ASSERT_EQ(r.err.compare(err_at, note.size(), note), 0) << i << ": " << r.err.substr(err_at, note.size());
  }
}

// Names given again close together, a few records apart and many in one
// block (more than wait for their look-ups at once), some of them right
// after a repeat and given again later: each warning, in the order read,
// names the first record's place, from memory and from a file.  The larger
// input grows the tables many times over (slots, entries and the slots of a
// file read again), with names given again before and after.
struct CloseRepeats {
  size_t blocks;
  unsigned one_in;  // names given again, about one in this many
};
class RecordNamesCloseTogether : public ::testing::TestWithParam<CloseRepeats> {};
TEST_P(RecordNamesCloseTogether, EachNoteAtTheFirst) {
  std::string input = "def { i : int }\n";
  unsigned seed = 11;
  auto next = [&seed](unsigned n) { return ((seed = seed * 1103515245u + 12345u) >> 16 & 0x7fffu) % n; };
  std::map<std::string, std::string> first;  // a name's first place
  std::string want;  // the findings, in order
  size_t line = 2;
  int records = 0;
  for (int i = 0;; i++) {
    // At the end, names from the start, which the tables held through
    // every growth.
    static const int early[] = {0, 1, 2, 5, 17, 100, 1000, 2999};
    bool filled = input.size() >= GetParam().blocks * VESK_READER_BLOCK;
    if (filled && i - records >= static_cast<int>(std::size(early))) break;
    if (!filled) records = i + 1;
    int again = filled                                ? early[i - records]
                : i < 10 || next(GetParam().one_in) ? i
                : next(2)                             ? i - 1 - static_cast<int>(next(8))
                                                      : static_cast<int>(next(static_cast<unsigned>(i)));
    std::string name = "r" + std::to_string(again);
    std::string lead(next(3), ' ');
    std::string place = "in.vesk:" + std::to_string(line) + ":" + std::to_string(lead.size() + 8);
    input += lead + "record \"" + name + "\" { data { i : 1 } }\n";
    line++;
    if (!first.emplace(name, place).second)
      want += place + ": warning: the record name `\"" + name +
              "\"' is given again: this record replaces the first when the chunk runs\n" + first[name] +
              ": note: the first record of that name\n";
  }
  ASSERT_GT(count_lines(want, "note: "), 30u);
  ASSERT_LT(count_lines(want, "note: "), 100u);  // the findings that are shown
  for (bool from_file : {false, true}) {
    Outcome r = convert(input, true, false, from_file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, want) << (from_file ? "from a file" : "from memory");
  }
}
INSTANTIATE_TEST_SUITE_P(Schema, RecordNamesCloseTogether, ::testing::Values(CloseRepeats{3, 80}, CloseRepeats{64, 2400}));

// Every name of the first thousands, given again after 4 MB of others:
// each is found, however the tables grew in between (the count of the
// findings that are not shown says so), from memory and from a file.
TEST(Schema, RecordNamesKeptThroughEveryGrowth) {
  std::string input = "def { i : int }\n";
  int names = 0;
  for (; input.size() < 64 * VESK_READER_BLOCK; names++)
    input += "record \"r" + std::to_string(names) + "\" { data { i : 1 } }\n";
  const int again = 6000;
  ASSERT_GT(names, again);
  for (int i = 0; i < again; i++) input += "record \"r" + std::to_string(i) + "\" { }\n";
  for (bool from_file : {false, true}) {
    Outcome r = convert(input, true, false, from_file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_lines(r.err, "note: the first record of that name\n"), VESK_DIAG_CAP);
    EXPECT_NE(r.err.find("note: " + std::to_string(again - VESK_DIAG_CAP) + " more diagnostics were suppressed\n"),
              std::string::npos)
        << (from_file ? "from a file: " : "from memory: ") << r.err.substr(r.err.size() > 200 ? r.err.size() - 200 : 0);
    EXPECT_NE(r.err.find("in.vesk:" + std::to_string(names + 3) + ":8: warning: the record name `\"r1\"' is given again"
                         ": this record replaces the first when the chunk runs\nin.vesk:3:8: note: the first record of that name\n"),
              std::string::npos);
  }
}

// Past its bound the table of record names records no more: one note at
// the first name left out (not a finding: --strict passes), the names
// recorded before are still found, with the place of their first record,
// and a name left out is not.  A regular file, whose table is counted as
// the one in memory is but whose slots grow otherwise, is full at the same
// name and says the same.
struct BoundCase {
  size_t bound;
  int records;
  size_t name_length;  // at least: the names are r0, r1 ... padded with x after the r
};

class RecordNamesBound : public testing::TestWithParam<BoundCase> {};

TEST_P(RecordNamesBound, PastTheBound) {
  const size_t bound = GetParam().bound;
  vesk_set_record_names_bound(bound);
  std::string input = "def { i : int }\n";
  const int records = GetParam().records;
  auto name = [](int i) {
    std::string n = std::to_string(i);
    return "r" + std::string(GetParam().name_length > n.size() + 1 ? GetParam().name_length - n.size() - 1 : 0, 'x') + n;
  };
  for (int i = 0; i < records; i++) input += "record \"" + name(i) + "\" { data { i : 1 } }\n";  // line i + 2
  Outcome r = convert(input, true, true);
  Outcome from_file = convert(input, true, true, true);
  EXPECT_EQ(from_file.err, r.err);
  EXPECT_EQ(from_file.out, r.out);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count_lines(r.err, "\n"), 1u) << r.err;
  size_t line = 0, recorded = 0, bytes = 0;
  int fields = sscanf(r.err.c_str(),
                      "in.vesk:%zu:8: note: record names from here on are not checked for repeats: the table of the %zu "
                      "names read so far is full (%zu bytes)",
                      &line, &recorded, &bytes);
  ASSERT_EQ(fields, 3) << r.err;
  EXPECT_EQ(bytes, bound);
  EXPECT_GT(recorded, 10u);
  ASSERT_LT(recorded, static_cast<size_t>(records));
  EXPECT_EQ(line, recorded + 2);  // the first record left out

  std::string last = name(static_cast<int>(recorded) - 1), left_out = name(static_cast<int>(recorded));
  std::string input_again = input + "record \"" + name(0) + "\" { }\nrecord \"" + last + "\" { }\nrecord \"" + left_out + "\" { }\n";
  Outcome again = convert(input_again, true, false);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(convert(input_again, true, false, true).err, again.err);
  std::string at = "in.vesk:" + std::to_string(records + 2);
  EXPECT_NE(again.err.find(at + ":8: warning: the record name `\"" + name(0) + "\"' is given again: this record replaces the first when "
                                "the chunk runs\nin.vesk:2:8: note: the first record of that name\n"),
            std::string::npos)
      << again.err;
  EXPECT_NE(again.err.find("in.vesk:" + std::to_string(records + 3) + ":8: warning: the record name `\"" + last +
                           "\"' is given again: this record replaces the first when the chunk runs\nin.vesk:" +
                           std::to_string(recorded + 1) + ":8: note: the first record of that name\n"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(count_lines(again.err, "warning: "), 2u) << again.err;
  EXPECT_EQ(count_lines(again.err, "not checked for repeats"), 1u) << again.err;

  // With the checks off nothing is recorded, and nothing said.
  EXPECT_EQ(convert(input, false, true).err, "");
  vesk_set_record_names_bound(0);
  EXPECT_EQ(convert(input, true, true).err, "");  // the default bound holds them all
  EXPECT_EQ(convert(input, true, true, true).err, "");
}

// 2 KiB: full before the slots double past their first 64; 4 KiB: full
// after two doublings; 64 KiB of long names: the slots of the file are
// more than those of the table in memory from the start to the name left
// out.
INSTANTIATE_TEST_SUITE_P(Schema, RecordNamesBound,
                         testing::Values(BoundCase{2048, 200, 0}, BoundCase{4096, 400, 0}, BoundCase{65536, 6000, 48}));

}  // namespace
