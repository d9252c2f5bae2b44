// The preprocessor's tokenizer: a whole input call by call, the lexical
// corner cases, long tokens and the reader's block seams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "alist.h"
#include "analyzer.h"
#include "lexed.h"
#include "list.h"

namespace {

using Calls = std::vector<Lexed>;

// A short source with a directive, a macro reference, an angle-bracket
// pair, comments, separators, equal signs and both kinds of strings.
TEST(Tokenizer, WholeInputCallByCall) {
  // The literals join into one input with four line feeds, and the counts in the table below add
  // up to the same four. The blanks around the first equal sign make it a word of its own; without
  // them it stays in the word, as in name= and x=1.
  Lexer lx(
      "\\begin{def} // note\n"
      "  size = 12, name='box';\n"
      "  x=1 'it\\'s' /* aside */ \\WIDTH <w h> -3.5\n"
      "\\end{def}\n");
  ASSERT_TRUE(lx.ok());
  // Each row is one call: its result, the type, the text and the line feeds passed since the token
  // before. The result is the length of the text as handed out, not as written: the seven source
  // characters of 'it\'s' become "it's" with its double quotes, which is 6. Comments, commas and
  // semicolons get no row, and the last row is the end of input with its result of -1.
  const Calls expected = {
      {1, TT_BACKSLASH, "\\", 0},
      {5, TT_BEGIN, "begin", 0},
      {1, TT_LEFT_BRACE, "{", 0},
      {3, TT_DEF, "def", 0},
      {1, TT_RIGHT_BRACE, "}", 0},
      {4, TT_SPECIFIER, "size", 1},
      {1, TT_OTHER, "=", 0},
      {2, TT_OTHER, "12", 0},
      {5, TT_UNKNOWN, "name=", 0},
      {5, TT_STRING, "\"box\"", 0},
      {3, TT_UNKNOWN, "x=1", 1},
      {6, TT_STRING, "\"it's\"", 0},
      {1, TT_BACKSLASH, "\\", 0},
      {5, TT_SPECIFIER, "WIDTH", 0},
      {1, TT_LESS_THAN, "<", 0},
      {1, TT_SPECIFIER, "w", 0},
      {1, TT_SPECIFIER, "h", 0},
      {1, TT_GREATER_THAN, ">", 0},
      {4, TT_OTHER, "-3.5", 0},
      {1, TT_BACKSLASH, "\\", 1},
      {3, TT_END, "end", 0},
      {1, TT_LEFT_BRACE, "{", 0},
      {3, TT_DEF, "def", 0},
      {1, TT_RIGHT_BRACE, "}", 0},
      {-1, TT_UNKNOWN, "", 1},
  };
  // Compares the number of calls as well as their contents, so a token too many or too few fails
  // here even when the others agree.
  EXPECT_EQ(lx.all(), expected);
}

// A caller may ask again after the end: the tokenizer must keep giving -1 and not return to the
// last token or read on.
TEST(Tokenizer, EndOfInputIsReportedAgainAndAgain) {
  Lexer lx("x\n");
  ASSERT_TRUE(lx.ok());
  EXPECT_EQ(lx.next(), tok(TT_SPECIFIER, "x"));
  // Only the result is compared. The first of these calls also passes the line feed after x, so
  // the three need not agree in their counts.
  for (int i = 0; i < 3; i++) EXPECT_EQ(lx.next().result, -1) << "call " << i;
}

// One input and the calls it must give. The text in what serves as the name of the case when a
// test fails.
struct LexCase {
  const char *what;
  std::string input;
  Calls calls;  // every call up to the end of input
};

// GoogleTest prints a parameter through this operator, which it finds because it stands in the
// namespace of LexCase. Only the description is written: some inputs are longer than a whole
// reader block and would flood the log.
std::ostream &operator<<(std::ostream &os, const LexCase &c) { return os << c.what; }

// Holds no state of its own. Each case of the groups below becomes a separate test with a new
// Lexer, so no line count or buffered text passes from one case to the next.
class Lexes : public ::testing::TestWithParam<LexCase> {};

// The one body that all the groups share. A new lexical rule needs only another LexCase in a
// group, with its calls listed up to and including the end of input.
TEST_P(Lexes, AsExpected) {
  const LexCase &c = GetParam();
  Lexer lx(c.input);
  ASSERT_TRUE(lx.ok());
  EXPECT_EQ(lx.all(), c.calls);
}

// One bare word followed by a line feed.
LexCase word(const char *w, int type) { return {w, cat(w, "\n"), {tok(type, w), end_of_input(1)}}; }

// The first character and the rest decide the type together. A word of identifier characters that
// does not begin with a digit is a specifier; one that begins like an identifier but holds another
// character, as a=b or a.b, is unknown; one that begins otherwise, as 1a or =a, is other. Bytes of
// UTF-8 letters are not identifier characters, and a vertical tab stays in the word instead of
// ending it. Keywords match only whole and in lower case, so begin1 and Begin are plain
// specifiers.
INSTANTIATE_TEST_SUITE_P(
    BareWords, Lexes,
    ::testing::Values(word("a=b", TT_UNKNOWN), word("=a", TT_OTHER), word("=", TT_OTHER), word("x", TT_SPECIFIER),
                      word("_", TT_SPECIFIER), word("_id3", TT_SPECIFIER), word("1", TT_OTHER),
                      word("12", TT_OTHER), word("-3.5", TT_OTHER), word("1.5E+3", TT_OTHER), word("1a", TT_OTHER), word("/", TT_OTHER),
                      word("/x", TT_OTHER), word("a.b", TT_UNKNOWN), word("global-def", TT_UNKNOWN),
                      word("a\\b", TT_UNKNOWN), word("global", TT_SPECIFIER), word("Begin", TT_SPECIFIER),
                      word("begin1", TT_SPECIFIER), word("end_", TT_SPECIFIER), word("DEFINE", TT_SPECIFIER),
                      word("a\xc3\xa9", TT_UNKNOWN), word("\xc3\xa9t\xc3\xa9", TT_OTHER),
                      word("a\x0b", TT_UNKNOWN)));

// The spelling alone makes a keyword: no backslash has to stand before it and no brace around it.
// Whether a directive is meant is thus for the caller to tell from the tokens before.
INSTANTIATE_TEST_SUITE_P(
    Keywords, Lexes,
    ::testing::Values(word("begin", TT_BEGIN), word("end", TT_END), word("header", TT_HEADER), word("def", TT_DEF),
                      word("data", TT_DATA), word("unit", TT_UNIT), word("global_def", TT_GLOBAL_DEF),
                      word("record", TT_RECORD), word("include", TT_INCLUDE), word("define", TT_DEFINE)));

// Single-quoted strings are rewritten as double-quoted ones: \' becomes a bare quote, other
// backslashes are doubled, and an inner double quote gets a backslash. So a\"b in single quotes
// comes out as a\\\"b, two backslashes for the one and then the escaped quote. Double-quoted
// strings pass unchanged. Line feeds inside either kind are not added to the count, and a string
// without its closing quote gives no token, just the end of input.
INSTANTIATE_TEST_SUITE_P(
    Strings, Lexes,
    ::testing::Values(
        LexCase{"a quoted keyword is a string", "\"begin\"\n", {tok(TT_STRING, "\"begin\""), end_of_input(1)}},
        LexCase{"single quotes become double quotes", "'box'\n", {tok(TT_STRING, "\"box\""), end_of_input(1)}},
        LexCase{"an escaped single quote stays inside, as the quote", "'it\\'s'\n",
                {tok(TT_STRING, "\"it's\""), end_of_input(1)}},
        LexCase{"a word with an equal sign, then a string", "name='box'\n",
                {tok(TT_UNKNOWN, "name="), tok(TT_STRING, "\"box\""), end_of_input(1)}},
        LexCase{"an inner double quote gets a backslash", "'say \"hi\"'\n",
                {tok(TT_STRING, "\"say \\\"hi\\\"\""), end_of_input(1)}},
        LexCase{"an inner double quote at the end", "'a\"'\n", {tok(TT_STRING, "\"a\\\"\""), end_of_input(1)}},
        LexCase{"a backslash before an inner double quote is doubled", "'a\\\"b'\n",
                {tok(TT_STRING, "\"a\\\\\\\"b\""), end_of_input(1)}},
        LexCase{"two backslashes before an inner double quote", "'a\\\\\"'\n",
                {tok(TT_STRING, "\"a\\\\\\\\\\\"\""), end_of_input(1)}},
        LexCase{"backslashes are doubled, so that they stay ordinary characters", "'C:\\tmp\\new'\n",
                {tok(TT_STRING, "\"C:\\\\tmp\\\\new\""), end_of_input(1)}},
        LexCase{"a backslash before the escaped quote", "'\\\\\\''\n",
                {tok(TT_STRING, "\"\\\\\\\\'\""), end_of_input(1)}},
        LexCase{"the empty single-quoted string", "''\n", {tok(TT_STRING, "\"\""), end_of_input(1)}},
        LexCase{"a double-quoted string keeps escapes and line feeds", "\"a\\\"b\nc\" x\n",
                {tok(TT_STRING, "\"a\\\"b\nc\""), tok(TT_SPECIFIER, "x"), end_of_input(1)}},
        LexCase{"a single-quoted string keeps line feeds, uncounted", "'a\nb' x\n",
                {tok(TT_STRING, "\"a\nb\""), tok(TT_SPECIFIER, "x"), end_of_input(1)}},
        LexCase{"unterminated double-quoted string", "x \"abc", {tok(TT_SPECIFIER, "x"), end_of_input(0)}},
        LexCase{"unterminated single-quoted string", "x 'abc\n", {tok(TT_SPECIFIER, "x"), end_of_input(0)}},
        LexCase{"end of input after a backslash in single quotes", "'ab\\", {end_of_input(0)}},
        LexCase{"end of input after a backslash in double quotes", "\"ab\\", {end_of_input(0)}}));

// The count covers the line feeds since the last token or separator, those in and after comments
// included: the comments-only case has one after "one", two inside the block comment and one at
// the end, which makes 4. A separator sets it back to 0, so in the case with the semicolon y
// reports 1 and not 2. A slash ends a word, then opens either a comment or a new word. Unlike an
// open string, a bare word cut off by the end of input is still handed out.
INSTANTIATE_TEST_SUITE_P(
    Layout, Lexes,
    ::testing::Values(
        LexCase{"empty input", "", {end_of_input(0)}},
        LexCase{"comments only, their line feeds counted", "// one\n/* two\nthree\n */ \n", {end_of_input(4)}},
        LexCase{"comments before a token", "// c\n/* a\nb */ x\n", {tok(TT_SPECIFIER, "x", 2), end_of_input(1)}},
        LexCase{"asterisks before the closing slash", "/* a **/ x /***/ y\n",
                {tok(TT_SPECIFIER, "x"), tok(TT_SPECIFIER, "y"), end_of_input(1)}},
        LexCase{"a slash after a word may open a comment", "a//z\nb\n",
                {tok(TT_SPECIFIER, "a"), tok(TT_SPECIFIER, "b", 1), end_of_input(1)}},
        LexCase{"a slash after a word begins a new word", "a/b\n",
                {tok(TT_SPECIFIER, "a"), tok(TT_OTHER, "/b"), end_of_input(1)}},
        LexCase{"a separator restarts the count", "x\n;\ny\n",
                {tok(TT_SPECIFIER, "x"), tok(TT_SPECIFIER, "y", 1), end_of_input(1)}},
        LexCase{"separators never come out", "x,y;z\n",
                {tok(TT_SPECIFIER, "x"), tok(TT_SPECIFIER, "y"), tok(TT_SPECIFIER, "z"), end_of_input(1)}},
        LexCase{"carriage returns are not counted", "a\r\n\r\nb\r\n",
                {tok(TT_SPECIFIER, "a"), tok(TT_SPECIFIER, "b", 2), end_of_input(1)}},
        LexCase{"the single-character tokens", "\\{}[]:<>\n",
                {tok(TT_BACKSLASH, "\\"), tok(TT_LEFT_BRACE, "{"), tok(TT_RIGHT_BRACE, "}"),
                 tok(TT_LEFT_BRACKET, "["), tok(TT_RIGHT_BRACKET, "]"), tok(TT_COLON, ":"),
                 tok(TT_LESS_THAN, "<"), tok(TT_GREATER_THAN, ">"), end_of_input(1)}},
        LexCase{"what ends a word", "a}b{c]d[e:f<g>h\"s\"i's'j/k\tl m",
                {tok(TT_SPECIFIER, "a"), tok(TT_RIGHT_BRACE, "}"), tok(TT_SPECIFIER, "b"),
                 tok(TT_LEFT_BRACE, "{"), tok(TT_SPECIFIER, "c"), tok(TT_RIGHT_BRACKET, "]"),
                 tok(TT_SPECIFIER, "d"), tok(TT_LEFT_BRACKET, "["), tok(TT_SPECIFIER, "e"), tok(TT_COLON, ":"),
                 tok(TT_SPECIFIER, "f"), tok(TT_LESS_THAN, "<"), tok(TT_SPECIFIER, "g"),
                 tok(TT_GREATER_THAN, ">"), tok(TT_SPECIFIER, "h"), tok(TT_STRING, "\"s\""),
                 tok(TT_SPECIFIER, "i"), tok(TT_STRING, "\"s\""), tok(TT_SPECIFIER, "j"), tok(TT_OTHER, "/k"),
                 tok(TT_SPECIFIER, "l"), tok(TT_SPECIFIER, "m"), end_of_input(0)}},
        LexCase{"a bare word at the very end of input is handed out", "a b", 
                {tok(TT_SPECIFIER, "a"), tok(TT_SPECIFIER, "b"), end_of_input(0)}},
        LexCase{"a keyword at the very end of input", "\\end", {tok(TT_BACKSLASH, "\\"), tok(TT_END, "end"), end_of_input(0)}},
        LexCase{"a lone slash at the very end of input", "/", {tok(TT_OTHER, "/"), end_of_input(0)}},
        LexCase{"end of input inside a block comment", "x /* open\n", {tok(TT_SPECIFIER, "x"), end_of_input(1)}}));

// Tokens past the size of the record's first buffer, and the seams between
// the blocks that the reader fetches.
INSTANTIATE_TEST_SUITE_P(
    LongTokens, Lexes,
    ::testing::Values(
        LexCase{"a word of 5000 characters", cat(std::string(5000, 'w'), " x\n"),
                {tok(TT_SPECIFIER, std::string(5000, 'w')), tok(TT_SPECIFIER, "x"), end_of_input(1)}},
        LexCase{"a word of 4096 characters at the end of input", std::string(4096, 'w'),
                {tok(TT_SPECIFIER, std::string(4096, 'w')), end_of_input(0)}},
        LexCase{"a string of 10000 characters", cat("\"", std::string(9998, 's'), "\"\n"),
                {tok(TT_STRING, cat("\"", std::string(9998, 's'), "\"")), end_of_input(1)}},
        LexCase{"a single-quoted string of 5000 characters with a double quote",
                cat("'", std::string(4998, 's'), "\"'\n"),
                {tok(TT_STRING, cat("\"", std::string(4998, 's'), "\\\"\"")), end_of_input(1)}},
        LexCase{"a word longer than a block", cat(std::string(VESK_READER_BLOCK + 100, '7'), "\n"),
                {tok(TT_OTHER, std::string(VESK_READER_BLOCK + 100, '7')), end_of_input(1)}},
        LexCase{"a word across a seam", cat(std::string(VESK_READER_BLOCK - 3, ' '), "abcdef\n"),
                {tok(TT_SPECIFIER, "abcdef"), end_of_input(1)}},
        LexCase{"a slash as the last character of a block", cat(std::string(VESK_READER_BLOCK - 1, ' '), "/x\n"),
                {tok(TT_OTHER, "/x"), end_of_input(1)}},
        LexCase{"a comment opening across a seam", cat(std::string(VESK_READER_BLOCK - 1, ' '), "/* c */x\n"),
                {tok(TT_SPECIFIER, "x"), end_of_input(1)}},
        LexCase{"line feeds on both sides of a seam",
                cat(std::string(VESK_READER_BLOCK - 2, ' '), "\n\n\nx\n"),
                {tok(TT_SPECIFIER, "x", 3), end_of_input(1)}}));

// The plain tokens are copied straight from the reader's block to the
// output; those that straddle a block boundary take the whole scan.  Either
// way the preprocessor must write the same text.
TEST(Tokenizer, PlainTokensAcrossBlockBoundariesComeOutTheSame) {
  // A piece of source and what the preprocessor writes for it, without the line feed that ends the
  // output.
  struct Seam {
    const char *text, *out;
  };
  // Each token is written with a blank after it, separators and comments vanish, and the line
  // feeds remain, even those from inside a block comment. No macro is defined here, and the pair
  // <p q> comes out as its second word, q.
  const Seam seams[] = {
      {"abc defgh", "abc defgh "},
      {"a_rather_long_word_of_thirty_two x", "a_rather_long_word_of_thirty_two x "},
      {"\"s t\" \"u;v\" x", "\"s t\" \"u;v\" x "},
      {"\"a string; longer than 16; with semicolons;\" y", "\"a string; longer than 16; with semicolons;\" y "},
      {"a,b;c", "a b c "},
      {"a // c\nd", "a \nd "},
      {"a /* \n*/ d", "a \nd "},
      {"{x}\n\ny <p q> 'r'", "{ x } \n\ny q \"r\" "},
  };
  for (const Seam &seam : seams) {
    std::string text = seam.text;
    // Moves the text back over the seam one byte at a time. At 0 it starts exactly on the second
    // block, at text.size() it ends exactly at the seam, and one step further a blank or its end
    // lies there. With "abc defgh" and a shift of 6, the first block ends in "abc de" and the next
    // begins with "fgh".
    for (size_t shift = 0; shift <= text.size() + 1; shift++) {
      // The padding is blanks because they write nothing, so the expected output is the same for
      // each shift.
      std::string input = std::string(VESK_READER_BLOCK - shift, ' ') + text;
      // The stream reads from the memory of input itself, which therefore has to stay alive and
      // unchanged until in is closed.
      FILE *in = fmemopen(input.data(), input.size(), "r");
      char *out_text = nullptr;
      size_t out_size = 0;
      FILE *out = open_memstream(&out_text, &out_size);
      // Both lists are made anew for each shift, so that a run cannot see definitions or paths
      // left by the one before.
      vesk_path_list *paths = vesk_new_path_list("");
      vesk_definition_alist *macros = vesk_new_definition_alist("", "");
      vesk_process_macro(in, out, paths, macros, "input");
      // Has to come before the comparison: open_memstream brings out_text and out_size up to date
      // only on a flush or a close.
      fclose(out);
      fclose(in);
      // The preprocessor ends its output with a line feed although none of these sources ends in
      // one. EXPECT lets the loop go on after a mismatch, so the memory below is still freed and
      // the other shifts are still tried.
      EXPECT_EQ(std::string(out_text, out_size), std::string(seam.out) + "\n")
          << "\"" << text << "\" starting " << shift << " before the seam";
      // The buffer of open_memstream belongs to the caller once the stream is closed.
      free(out_text);
      vesk_free_path_list(paths);
      vesk_free_definition_alist(macros);
    }
  }
}

// The run of identifier characters, 16 bytes at a time, agrees with the
// table of identifier characters for every byte in every position.
TEST(Tokenizer, IdentifierRunStopsAtTheFirstOtherCharacter) {
  // An int, since an unsigned char would wrap from 255 to 0 and the loop would never end.
  for (int c = 0; c < 256; c++)
    for (size_t at = 0; at <= 16; at++) {
      // Longer than the 16 bytes examined, so that index 16 is still inside the array.
      unsigned char text[32];
      memset(text, 'a', sizeof text);
      text[at] = static_cast<unsigned char>(c);
      // A byte that may continue an identifier leaves the run at its full 16; any other cuts it at
      // its own position, so a blank at 5 gives 5. At position 16 both branches give 16: the byte
      // just past the window must not matter.
      size_t expected = vesk_identifier_chars.rest[c] ? 16 : at;
      EXPECT_EQ(vesk_identifier_run(text), expected) << "byte " << c << " at " << at;
    }
}

}  // namespace
