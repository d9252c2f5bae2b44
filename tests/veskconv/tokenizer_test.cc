// The converter's tokenizer: forms of bare words, a whole input call by
// call, the lexical corner cases, long tokens and the reader's block seams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lexed.h"
#include "lua_writer.h"

namespace {

// Every text of 1 to `longest` characters of the string `alphabet`, each
// at the start of a zeroed buffer of VESK_PADDED_TEXT bytes with a blank
// after it, passed to check.
constexpr size_t VESK_PADDED_TEXT = 40;
template <size_t N, typename Check>
void for_each_text(const char (&alphabet)[N], size_t longest, Check check) {
  // N counts the literal's closing NUL, which must not become a letter: "-0159. }" has N = 9 and 8
  // letters.
  constexpr size_t letters = N - 1;
  for (size_t n = 1; n <= longest; n++) {
    // There are letters to the power n texts of length n, so the work grows steeply with longest:
    // 8 letters and a longest of 7 end with a round of 8^7 = 2097152 texts.
    size_t count = 1;
    for (size_t i = 0; i < n; i++) count *= letters;
    for (size_t k = 0; k < count; k++) {
      // A fresh zeroed buffer for each text keeps characters of the text before it from standing
      // behind a shorter or different one. The index n must stay inside it, so longest has to be
      // below VESK_PADDED_TEXT.
      unsigned char padded[VESK_PADDED_TEXT] = {};
      // Reads k as a number in base letters, lowest digit first, so that each k gives a different
      // text. With "-0159. }", n = 2 and k = 10, the digits are 10 % 8 = 2 and then 1, which picks
      // '1' and '0': the text "10".
      for (size_t i = 0, r = k; i < n; i++, r /= letters) padded[i] = alphabet[r % letters];
      padded[n] = ' ';
      check(padded);
    }
  }
}

// Joins its parts; written with += because g++ 12 warns falsely (-Wrestrict)
// about a literal added in front of a std::string.
template <typename... Parts>
std::string cat(const Parts &...parts) {
  // The fold below expands to ((s += a) += b) and so on, so the parts are appended from left to
  // right into this one string, and no parts at all give an empty one.
  std::string s;
  (s += ... += parts);
  return s;
}

// ---- the record itself ----

TEST(Token, StartsEmptyAndIsFreedWhenNull) {
  vesk_token *xt = vesk_create_token();
  // Fatal, because the lines below read through xt and would crash on null instead of reporting a
  // failure.
  ASSERT_NE(xt, nullptr);
  EXPECT_EQ(xt->type, 0);
  ASSERT_NE(xt->string, nullptr);
  EXPECT_STREQ(xt->string, "");
  EXPECT_EQ(xt->newlines, 0);
  vesk_destroy_token(xt);
  // Destroying null has to be a no-op; the test passes this line simply by surviving it.
  vesk_destroy_token(nullptr);
}

TEST(Token, WhiteSpaceIsSpaceTabLineFeedAndCarriageReturnOnly) {
  // The counter is an int because an unsigned char would wrap at 256 and never end the loop. Where
  // char is signed, the cast turns 128 to 255 into negative values, so these are covered as
  // arguments too. The result is compared with exactly 1, not just with nonzero.
  for (int c = 0; c < 256; c++) {
    bool white = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    EXPECT_EQ(vesk_char_is_white_space(static_cast<char>(c)), white ? 1 : 0) << "character " << c;
  }
}

// ---- bare words ----

struct WordCase {
  // Given without a line feed, since one test adds it and the other needs the word to touch the
  // end of input. Being a C string, it cannot hold a NUL.
  const char *word;
  int type;
  // Differs from word where the tokenizer rewrites it: the capital E of a float becomes small, so
  // "1.5E+3" comes out as "1.5e+3", while "1.5E3" is no float and keeps its E.
  const char *text;  // afterwards
};

// googletest uses this operator to show the parameter of a failing row; without it the struct
// would be printed as raw bytes.
std::ostream &operator<<(std::ostream &os, const WordCase &c) { return os << '"' << c.word << '"'; }

// Holds no state, as each test builds its own Lexer. Both tests below run for every row of both
// tables, so a new row is checked before a line feed and at the end of input.
class BareWord : public ::testing::TestWithParam<WordCase> {};

// A word followed by a line feed is one token, and the line feed is
// counted by the call that then meets the end.
TEST_P(BareWord, FollowedByLineFeed) {
  const WordCase &c = GetParam();
  Lexer lx(cat(c.word, "\n"));
  ASSERT_TRUE(lx.ok());
  // The word itself carries no line feeds: the one that ends it is left for the following call,
  // here the one that reports the end.
  EXPECT_EQ(lx.all(), (std::vector<Lexed>{tok(c.type, c.text), end_of_input(1)}));
}

// A word that runs up to the end of input is handed out all the same; the
// next call reports the end.
TEST_P(BareWord, RunningToEndOfInput) {
  const WordCase &c = GetParam();
  Lexer lx(c.word);
  EXPECT_EQ(lx.all(), (std::vector<Lexed>{tok(c.type, c.text), end_of_input(0)}));
}

// The forms table of the format's description, row for row.
INSTANTIATE_TEST_SUITE_P(FormsTable, BareWord,
                         ::testing::Values(WordCase{"0", TT_INTEGER, "0"},
                                           WordCase{"-0", TT_INTEGER, "-0"},
                                           WordCase{"+7", TT_INTEGER, "+7"},
                                           WordCase{"007", TT_UNKNOWN, "007"},
                                           WordCase{"5.", TT_FLOAT, "5."},
                                           WordCase{".5", TT_FLOAT, ".5"},
                                           WordCase{"+.", TT_FLOAT, "+."},
                                           WordCase{"0.25", TT_FLOAT, "0.25"},
                                           WordCase{"1.5E+3", TT_FLOAT, "1.5e+3"},
                                           WordCase{"1e+5", TT_FLOAT, "1e+5"},
                                           WordCase{"1.5e-", TT_FLOAT, "1.5e-"},
                                           WordCase{"1e5", TT_UNKNOWN, "1e5"},
                                           WordCase{"1.5e3", TT_UNKNOWN, "1.5e3"},
                                           WordCase{"0e+5", TT_UNKNOWN, "0e+5"},
                                           WordCase{"00.5", TT_UNKNOWN, "00.5"},
                                           WordCase{".", TT_UNKNOWN, "."},
                                           WordCase{"1.2.3", TT_UNKNOWN, "1.2.3"},
                                           WordCase{"e5", TT_SPECIFIER, "e5"},
                                           WordCase{"_id3", TT_SPECIFIER, "_id3"},
                                           WordCase{"x-y", TT_UNKNOWN, "x-y"}));

// The borders of each form.
INSTANTIATE_TEST_SUITE_P(
    FormBorders, BareWord,
    ::testing::Values(
        // integers
        WordCase{"+0", TT_INTEGER, "+0"}, WordCase{"-12", TT_INTEGER, "-12"},
        WordCase{"1234567890123456789012345", TT_INTEGER, "1234567890123456789012345"},
        WordCase{"+", TT_UNKNOWN, "+"}, WordCase{"-", TT_UNKNOWN, "-"},
        WordCase{"+-1", TT_UNKNOWN, "+-1"}, WordCase{"0x10", TT_UNKNOWN, "0x10"},
        WordCase{"1_000", TT_UNKNOWN, "1_000"}, WordCase{"9a", TT_UNKNOWN, "9a"},
        // floats
        WordCase{"0.", TT_FLOAT, "0."}, WordCase{"-.", TT_FLOAT, "-."},
        WordCase{"-0.5E+1", TT_FLOAT, "-0.5e+1"}, WordCase{"1E-", TT_FLOAT, "1e-"},
        WordCase{"12.E+", TT_FLOAT, "12.e+"}, WordCase{".e+1", TT_FLOAT, ".e+1"},
        WordCase{"0.e-7", TT_FLOAT, "0.e-7"}, WordCase{"1e", TT_UNKNOWN, "1e"},
        WordCase{"1.e", TT_UNKNOWN, "1.e"}, WordCase{"1.5e+3x", TT_UNKNOWN, "1.5e+3x"},
        WordCase{"1.5e+3.", TT_UNKNOWN, "1.5e+3."}, WordCase{"1.5E3", TT_UNKNOWN, "1.5E3"},
        WordCase{"0.5.", TT_UNKNOWN, "0.5."}, WordCase{"e+5", TT_UNKNOWN, "e+5"},
        WordCase{"E+5", TT_UNKNOWN, "E+5"}, WordCase{"+e+5", TT_UNKNOWN, "+e+5"},
        WordCase{"05.", TT_UNKNOWN, "05."}, WordCase{"1e++5", TT_UNKNOWN, "1e++5"},
        // identifiers
        WordCase{"_", TT_SPECIFIER, "_"}, WordCase{"A9_z", TT_SPECIFIER, "A9_z"},
        WordCase{"Zz", TT_SPECIFIER, "Zz"}, WordCase{"a.b", TT_UNKNOWN, "a.b"},
        WordCase{"a$", TT_UNKNOWN, "a$"},
        // a slash opening no comment, a backslash inside a word
        WordCase{"/abc", TT_UNKNOWN, "/abc"}, WordCase{"/", TT_UNKNOWN, "/"},
        WordCase{"a\\b", TT_UNKNOWN, "a\\b"},
        // vertical tab, form feed and bytes from 0x80 are ordinary characters
        WordCase{"\v", TT_UNKNOWN, "\v"}, WordCase{"a\fb", TT_UNKNOWN, "a\fb"},
        WordCase{"\x80", TT_UNKNOWN, "\x80"}, WordCase{"caf\xc3\xa9", TT_UNKNOWN, "caf\xc3\xa9"},
        WordCase{"\xff" "12", TT_UNKNOWN, "\xff" "12"}, WordCase{"1\xb2", TT_UNKNOWN, "1\xb2"}));

// ---- a whole input, call by call ----

TEST(Tokenizer, WholeInput) {
  // Four lines that mix separators, both comment forms, both quotes and words that touch
  // punctuation, so that state left over from one construct would show up in the token after it.
  Lexer lx(
      "size = 12, name='box'; /* note */ ratio = -0.5E+1\n"
      "// comment line\n"
      "flags : [ 0 007 1e5 +. ]\n"
      "\\ \"say \\\"hi\\\"\" _id3 {a<b>}\n");
  // Each row is result, type, text and line feeds counted before the token. The result is the
  // length of the text with its quotes and backslashes, so the string with hi in it gives 12. The
  // comma and semicolon give no row. The row of flags counts 2: the line feed that ends the first
  // line and the one that ends the line comment. At the end the result is -1 with an empty text.
  std::vector<Lexed> expected = {
      {4, TT_SPECIFIER, "size", 0},
      {1, TT_EQUAL, "=", 0},
      {2, TT_INTEGER, "12", 0},
      {4, TT_SPECIFIER, "name", 0},
      {1, TT_EQUAL, "=", 0},
      {5, TT_STRING, "\"box\"", 0},
      {5, TT_SPECIFIER, "ratio", 0},
      {1, TT_EQUAL, "=", 0},
      {7, TT_FLOAT, "-0.5e+1", 0},
      {5, TT_SPECIFIER, "flags", 2},
      {1, TT_COLON, ":", 0},
      {1, TT_LEFT_BRACKET, "[", 0},
      {1, TT_INTEGER, "0", 0},
      {3, TT_UNKNOWN, "007", 0},
      {3, TT_UNKNOWN, "1e5", 0},
      {2, TT_FLOAT, "+.", 0},
      {1, TT_RIGHT_BRACKET, "]", 0},
      {1, TT_BACKSLASH, "\\", 1},
      {12, TT_STRING, "\"say \\\"hi\\\"\"", 0},
      {4, TT_SPECIFIER, "_id3", 0},
      {1, TT_LEFT_BRACE, "{", 0},
      {1, TT_SPECIFIER, "a", 0},
      {1, TT_LESS_THAN, "<", 0},
      {1, TT_SPECIFIER, "b", 0},
      {1, TT_GREATER_THAN, ">", 0},
      {1, TT_RIGHT_BRACE, "}", 0},
      {-1, TT_UNKNOWN, "", 1},
  };
  EXPECT_EQ(lx.all(), expected);
}

// ---- corner cases, each a whole input ----

struct InputCase {
  // A label for messages only; it takes no part in the check.
  const char *what;
  std::string input;
  // Includes the final end of input, with the line feeds that call has to report.
  std::vector<Lexed> calls;
};

// Prints the label alone, which keeps raw line feeds and control characters of the input out of
// the test's parameter text.
std::ostream &operator<<(std::ostream &os, const InputCase &c) { return os << c.what; }

class Input : public ::testing::TestWithParam<InputCase> {};

TEST_P(Input, GivesTheseCalls) {
  Lexer lx(GetParam().input);
  ASSERT_TRUE(lx.ok());
  EXPECT_EQ(lx.all(), GetParam().calls);
}

// Short forms for the tables and for the tests further down, which use them as well.
const int S = TT_SPECIFIER, STR = TT_STRING, U = TT_UNKNOWN, I = TT_INTEGER;

// Rules that the rows fix together: a semicolon or comma sets the line feed count back to zero, so
// "x\n;\ny" gives y a count of 1, not 2. Line feeds in comments are counted, even in a comment
// left open, but those inside strings are not, so the open double quote reports 2 and not 3.
// Single quotes come out as double quotes, and a backslash in them escapes nothing: 'a\' is
// already complete. In double quotes a backslash does shield the quote after it.
INSTANTIATE_TEST_SUITE_P(
    Corners, Input,
    ::testing::Values(
        InputCase{"empty", "", {end_of_input(0)}},
        InputCase{"only white space", " \t\r\n \n\r\n", {end_of_input(3)}},
        InputCase{"only comments", "// one\n/* two\nthree\n*/ \n// end", {end_of_input(4)}},
        InputCase{"single characters", "\\{}[]:=<>",
                  {tok(TT_BACKSLASH, "\\"), tok(TT_LEFT_BRACE, "{"), tok(TT_RIGHT_BRACE, "}"),
                   tok(TT_LEFT_BRACKET, "["), tok(TT_RIGHT_BRACKET, "]"), tok(TT_COLON, ":"),
                   tok(TT_EQUAL, "="), tok(TT_LESS_THAN, "<"), tok(TT_GREATER_THAN, ">"),
                   end_of_input(0)}},
        InputCase{"a=1", "a=1\n", {tok(S, "a"), tok(TT_EQUAL, "="), tok(I, "1"), end_of_input(1)}},
        InputCase{"semicolon", "x;y\n", {tok(S, "x"), tok(S, "y"), end_of_input(1)}},
        InputCase{"comma", "x,y\n", {tok(S, "x"), tok(S, "y"), end_of_input(1)}},
        InputCase{"separator restarts the count", "x\n;\ny\n",
                  {tok(S, "x"), tok(S, "y", 1), end_of_input(1)}},
        InputCase{"separators alone", "\n;,\n;\n\n", {end_of_input(2)}},
        InputCase{"slash ends a word", "a/b\n", {tok(S, "a"), tok(U, "/b"), end_of_input(1)}},
        InputCase{"line comment after a word", "a//z\nb\n",
                  {tok(S, "a"), tok(S, "b", 1), end_of_input(1)}},
        InputCase{"block comment after a word", "a/*z*/b", {tok(S, "a"), tok(S, "b"), end_of_input(0)}},
        InputCase{"slash then a brace", "/{", {tok(U, "/"), tok(TT_LEFT_BRACE, "{"), end_of_input(0)}},
        InputCase{"slash then a quote", "/\"q\"", {tok(U, "/"), tok(STR, "\"q\""), end_of_input(0)}},
        InputCase{"run of asterisks closes", "/* x ***/a\n", {tok(S, "a"), end_of_input(1)}},
        InputCase{"first asterisk-slash ends the comment", "/* x */ y */\n",
                  {tok(S, "y"), tok(U, "*"), tok(U, "/"), end_of_input(1)}},
        InputCase{"shortest block comment", "/**/a", {tok(S, "a"), end_of_input(0)}},
        InputCase{"slash and asterisk inside a comment", "/* / * /* */b", {tok(S, "b"), end_of_input(0)}},
        InputCase{"slash right after a block comment", "/**//x", {tok(U, "/x"), end_of_input(0)}},
        InputCase{"slash after the opening is no closing", "/*/ */y", {tok(S, "y"), end_of_input(0)}},
        InputCase{"three-line block comment", "/* a\nb\nc */d\n", {tok(S, "d", 2), end_of_input(1)}},
        InputCase{"line feed after asterisk in a comment", "/* *\n*/e", {tok(S, "e", 1), end_of_input(0)}},
        InputCase{"single-quoted", "'box'\n", {tok(STR, "\"box\""), end_of_input(1)}},
        InputCase{"backslash in single quotes", "'a\\'b\n", {tok(STR, "\"a\\\""), tok(S, "b"), end_of_input(1)}},
        InputCase{"double quote in single quotes", "'a\"b'", {tok(STR, "\"a\"b\""), end_of_input(0)}},
        InputCase{"empty strings", "'' \"\"", {tok(STR, "\"\""), tok(STR, "\"\""), end_of_input(0)}},
        InputCase{"escaped quote", "\"a\\\"b\" c", {tok(STR, "\"a\\\"b\""), tok(S, "c"), end_of_input(0)}},
        InputCase{"escaped backslash ends before quote", "\"a\\\\\"b",
                  {tok(STR, "\"a\\\\\""), tok(S, "b"), end_of_input(0)}},
        InputCase{"line feed inside a string", "\"a\nb\"\nc\n",
                  {tok(STR, "\"a\nb\""), tok(S, "c", 1), end_of_input(1)}},
        InputCase{"line feed inside single quotes", "'a\n\nb' c",
                  {tok(STR, "\"a\n\nb\""), tok(S, "c"), end_of_input(0)}},
        InputCase{"comment marks inside a string", "\"/* // ; ,\"",
                  {tok(STR, "\"/* // ; ,\""), end_of_input(0)}},
        InputCase{"quote ends a word", "a\"b\"c'd'",
                  {tok(S, "a"), tok(STR, "\"b\""), tok(S, "c"), tok(STR, "\"d\""), end_of_input(0)}},
        InputCase{"word enders", "a{b}c[d]e:f=g<h>i",
                  {tok(S, "a"), tok(TT_LEFT_BRACE, "{"), tok(S, "b"), tok(TT_RIGHT_BRACE, "}"), tok(S, "c"),
                   tok(TT_LEFT_BRACKET, "["), tok(S, "d"), tok(TT_RIGHT_BRACKET, "]"), tok(S, "e"),
                   tok(TT_COLON, ":"), tok(S, "f"), tok(TT_EQUAL, "="), tok(S, "g"), tok(TT_LESS_THAN, "<"),
                   tok(S, "h"), tok(TT_GREATER_THAN, ">"), tok(S, "i"), end_of_input(0)}},
        InputCase{"backslash inside and at the start", "a\\b \\c\n",
                  {tok(U, "a\\b"), tok(TT_BACKSLASH, "\\"), tok(S, "c"), end_of_input(1)}},
        InputCase{"line feed that ends a word counts for the next", "a\nb",
                  {tok(S, "a"), tok(S, "b", 1), end_of_input(0)}},
        InputCase{"carriage returns are never counted", "a\r\nb\r\r\n\r\nc\r",
                  {tok(S, "a"), tok(S, "b", 1), tok(S, "c", 2), end_of_input(0)}},
        InputCase{"vertical tab and form feed do not separate", "a\vb c\fd",
                  {tok(U, "a\vb"), tok(U, "c\fd"), end_of_input(0)}},
        InputCase{"word of a number and a brace", "12}", {tok(I, "12"), tok(TT_RIGHT_BRACE, "}"), end_of_input(0)}},
        // The end of input inside a token drops what was read of it.
        InputCase{"open double quote", "x\n\n\"abc\ndef", {tok(S, "x"), end_of_input(2)}},
        InputCase{"open single quote", "'abc", {end_of_input(0)}},
        InputCase{"backslash at the end of a string", "\n\"ab\\", {end_of_input(1)}},
        InputCase{"open block comment", "a /* b\n", {tok(S, "a"), end_of_input(1)}},
        InputCase{"open block comment ending in an asterisk", "/*\n*", {end_of_input(1)}},
        InputCase{"line comment without a line feed", "a // b", {tok(S, "a"), end_of_input(0)}},
        InputCase{"slash at the very end", "a /", {tok(S, "a"), tok(U, "/"), end_of_input(0)}}));

// A count is handed out once: the first report of the end carries the 2 line feeds, and later
// calls give the same end with 0.
TEST(Tokenizer, EndOfInputIsReportedAgainAndAgain) {
  Lexer lx("a\n\n");
  EXPECT_EQ(lx.next(), tok(S, "a"));
  EXPECT_EQ(lx.next(), end_of_input(2));
  EXPECT_EQ(lx.next(), end_of_input(0));
  EXPECT_EQ(lx.next(), end_of_input(0));
}

// The text of the token is NUL-terminated and as long as the result says,
// also after a longer token filled the buffer.
TEST(Tokenizer, ShorterTokenAfterLongerOne) {
  Lexer lx("abcdefgh xy");
  EXPECT_EQ(lx.next(), tok(S, "abcdefgh"));
  EXPECT_EQ(lx.next(), tok(S, "xy"));
  // The longer token before had its 'c' at this index, so a missing terminator would be seen here.
  EXPECT_EQ(lx.token()->string[2], '\0');
}

// ---- long tokens: no limit ----

struct LongCase {
  // Stands for the row in messages, where the input itself could fill a megabyte.
  const char *what;
  std::string input;
  // Kept apart from input because the two can differ: single quotes become double quotes and a
  // float's E becomes e.
  std::string text;
  int type;
  // Line feeds expected on the word "after", that is, those between the long token and it.
  int final_newlines;
};

std::ostream &operator<<(std::ostream &os, const LongCase &c) { return os << c.what; }

class LongToken : public ::testing::TestWithParam<LongCase> {};

// Every input must consist of the long token, some white space and the word "after" as the next
// token. Finding that word intact, with the right count, shows that reading went on at the right
// character.
TEST_P(LongToken, ComesOutWhole) {
  const LongCase &c = GetParam();
  Lexer lx(c.input);
  Lexed t = lx.next();
  EXPECT_EQ(t.result, static_cast<int>(c.text.size()));
  EXPECT_EQ(t.type, c.type);
  // Compared inside EXPECT_TRUE so that a failure prints only the length; EXPECT_EQ would print
  // both texts, up to a megabyte each.
  EXPECT_TRUE(t.text == c.text) << "text of " << t.text.size() << " characters differs";
  EXPECT_EQ(lx.next(), tok(S, "after", c.final_newlines));
}

const std::string MB(1 << 20, 'x');
// Starts with 1 because a leading zero before more digits makes a word TT_UNKNOWN, as with 007.
// The whole number has 70001 characters.
const std::string LONG_NUMBER = cat("1", std::string(70000, '0'));

// The count of backslashes in the escape row must stay even: 200000 of them pair up into 100000
// escaped backslashes and leave the closing quote free to end the string. An odd count would
// escape that quote. The opening quote shifts the pairs to odd offsets, so a block boundary at an
// even offset falls between the two halves of a pair.
INSTANTIATE_TEST_SUITE_P(
    NoLimit, LongToken,
    ::testing::Values(
        LongCase{"4096-character word", cat(std::string(4096, 'w'), " after"), std::string(4096, 'w'), S, 0},
        LongCase{"1 MB word", cat(MB, "\nafter"), MB, S, 1},
        LongCase{"1 MB double-quoted string", cat("\"", MB, "\" after"), cat("\"", MB, "\""), STR, 0},
        LongCase{"1 MB single-quoted string", cat("'", MB, "'\nafter"), cat("\"", MB, "\""), STR, 1},
        LongCase{"string of escapes across blocks", cat("\"", std::string(200000, '\\'), "\" after"),
                 cat("\"", std::string(200000, '\\'), "\""), STR, 0},
        LongCase{"long number", cat(LONG_NUMBER, " after"), LONG_NUMBER, I, 0},
        LongCase{"long float", cat(LONG_NUMBER, ".5E-1 after"), cat(LONG_NUMBER, ".5e-1"), TT_FLOAT, 0}));

// Here nothing follows the word to end it, so the end of input has to hand out the whole megabyte
// first and be reported only by the next call.
TEST(Tokenizer, LongWordRunningToEndOfInput) {
  Lexer lx(MB);
  Lexed t = lx.next();
  EXPECT_EQ(t.result, static_cast<int>(MB.size()));
  EXPECT_EQ(t.type, S);
  EXPECT_TRUE(t.text == MB);
  EXPECT_EQ(lx.next(), end_of_input(0));
}

TEST(Tokenizer, LongCommentsAreSkippedAndCounted) {
  std::string lines;
  // Each line has 24 characters, so the block comment is 720000 characters long and holds 30000
  // line feeds, which must all arrive in the count of the token after it.
  for (int i = 0; i < 30000; i++) lines += "some words of a comment\n";
  Lexer lx(cat("/*", lines, "*/ a // ", MB, "\n b"));
  EXPECT_EQ(lx.next(), tok(S, "a", 30000));
  // The line feed that closes the line comment is counted for b, and the count of 30000 given to a
  // must not be carried over.
  EXPECT_EQ(lx.next(), tok(S, "b", 1));
}

// ---- the seams between the reader's blocks ----

// The reader fills its buffer in blocks; every construct that looks ahead
// or gives characters back must work when it straddles a block boundary.
TEST(Tokenizer, ConstructsAcrossBlockBoundaries) {
  struct Seam {
    const char *text;
    std::vector<Lexed> calls;  // before the final end of input
  };
  // No text here ends in a line feed or a separator, and the line feeds in them are counted by a
  // token behind them. That is why one end_of_input(0) can be added to every row below; a new row
  // has to keep to this.
  const std::vector<Seam> seams = {
      {"a/b c", {tok(S, "a"), tok(U, "/b"), tok(S, "c")}},
      {"/x", {tok(U, "/x")}},
      {"/{", {tok(U, "/"), tok(TT_LEFT_BRACE, "{")}},
      {"a//c\nd", {tok(S, "a"), tok(S, "d", 1)}},
      {"/* ** */e", {tok(S, "e")}},
      {"/**/f", {tok(S, "f")}},
      {"/*\n*\n*/g", {tok(S, "g", 2)}},
      {"/* *\n/ **/h", {tok(S, "h", 1)}},
      {"word{", {tok(S, "word"), tok(TT_LEFT_BRACE, "{")}},
      {"'s' \"t\\\"u\"", {tok(STR, "\"s\""), tok(STR, "\"t\\\"u\"")}},
      {"1.5E+3;x", {tok(TT_FLOAT, "1.5e+3"), tok(S, "x")}},
  };
  const size_t block = VESK_READER_BLOCK;
  for (const Seam &seam : seams) {
    std::string text = seam.text;
    // Shift 0 puts the first character at the start of the second block, and shift 1 splits "/x"
    // between its two characters. A shift of the text's size makes the input end exactly at the
    // boundary, and one more makes it end one character short of it.
    for (size_t shift = 0; shift <= text.size() + 1; shift++) {
      // The block must be longer than the longest text plus one, or this unsigned subtraction
      // would wrap.
      size_t start = block - shift;  // where the construct begins
      // Blanks are used as filling because they give neither a token nor a line feed, so the
      // expected calls are the same for every shift.
      std::string input = std::string(start, ' ') + text;
      Lexer lx(input);
      std::vector<Lexed> expected = seam.calls;
      expected.push_back(end_of_input(0));
      EXPECT_EQ(lx.all(), expected) << "\"" << text << "\" starting " << shift << " before the seam";
    }
  }
}

// The quick test of common numbers says yes only for numbers without an
// exponent, in every word of these characters up to six long.
TEST(Tokenizer, PlainDecimalsAreNumbersWithoutExponent) {
  // Eight letters, so lengths 1 to 6 make 8 + 64 + ... + 8^6 = 299592 words. The array's sizeof is
  // 9 with the NUL, hence the - 1 in the loops.
  const char alphabet[] = "-0159.e+";
  std::string word;
  size_t accepted = 0;
  for (size_t n = 1; n <= 6; n++) {
    size_t count = 1;
    for (size_t i = 0; i < n; i++) count *= sizeof alphabet - 1;
    for (size_t k = 0; k < count; k++) {
      word.clear();
      for (size_t i = 0, r = k; i < n; i++, r /= sizeof alphabet - 1) word += alphabet[r % (sizeof alphabet - 1)];
      char padded[32] = {};
      memcpy(padded, word.data(), n);
      // Only a yes is checked against the full classification. A no proves nothing, because the
      // quick test may turn down real numbers: "+1" and "1." are in the list of refusals below
      // although the tokenizer types such forms as integer and float.
      if (!vesk_is_plain_decimal(padded, n)) continue;
      accepted++;
      size_t exponent;
      vesk_token_type type = vesk_number_type(padded, n, sizeof padded, &exponent);
      EXPECT_TRUE(type == TT_INTEGER || type == TT_FLOAT) << word;
      // An exponent position equal to the length means that the word has no exponent letter.
      EXPECT_EQ(exponent, n) << word;
    }
  }
  // Without this the loop would pass even if the quick test refused everything.
  EXPECT_GT(accepted, 0u);
  // The last one has 16 digits: this test has no bound of 15 characters, unlike
  // vesk_plain_decimal_at in the next test.
  for (const char *yes : {"0", "-0", "7", "12", "-3.25", "0.5", "-0.05", "1234567890123456"}) {
    char padded[32] = {};
    memcpy(padded, yes, strlen(yes));
    EXPECT_TRUE(vesk_is_plain_decimal(padded, strlen(yes))) << yes;
  }
  for (const char *no : {"01", "1.", ".5", "-", "1..2", "1.2.3", "-.5", "+1", "1e+5", "00.5", "5-"}) {
    char padded[32] = {};
    memcpy(padded, no, strlen(no));
    EXPECT_FALSE(vesk_is_plain_decimal(padded, strlen(no))) << no;
  }
}

// The plain decimal ahead is the word up to the first character that ends
// one, when that word is a plain decimal of at most 15 characters: every
// text of these characters up to seven long, and the same at each length
// of digit runs around the bound of one block.
TEST(Tokenizer, PlainDecimalAheadIsTheWordWhenItIsAPlainDecimal) {
  // The blank and the brace end a word, so many of these texts hold a short word with more
  // characters behind it, and some begin with an ender and have an empty word.
  const char alphabet[] = "-0159. }";
  auto check = [](const unsigned char *padded) {
    // The slow reference: walks to the first character of the class that ends a word. The blank
    // that the callers put behind the text makes sure that the walk stops.
    size_t word = 0;
    while (!(vesk_converter_lexicon.cls[padded[word]] & VESK_CC_ENDS_WORD)) word++;
    // The bound of 15 is applied here because the quick test does not apply it. The sign and the
    // point count too: "-123456789123.7" has 15 characters and is expected, and one more digit
    // makes the expected length 0.
    bool plain = word >= 1 && word <= 15 && vesk_is_plain_decimal(reinterpret_cast<const char *>(padded), word);
    bool integer = false;
    size_t n = vesk_plain_decimal_at(padded, &integer);
    const char *text = reinterpret_cast<const char *>(padded);
    EXPECT_EQ(n, plain ? word : 0) << text;
    // The integer flag is compared only when a number was found; nothing is asked of it otherwise.
    if (n) {
      EXPECT_EQ(integer, memchr(text, '.', n) == nullptr) << text;
    }
  };
  for_each_text(alphabet, 7, check);
  // Runs of 0 to 17 digits on either side of the point go past the 15 character bound from both
  // directions. Without a point the two runs join into a single one of up to 34 digits.
  for (size_t sign = 0; sign <= 1; sign++)
    for (size_t whole = 0; whole <= 17; whole++)
      for (size_t fraction = 0; fraction <= 17; fraction++)
        for (int point = 0; point <= 1; point++) {
          // The longest text is a sign, 17 digits, a point and 17 digits, which makes 36
          // characters, and the blank at index 36 still fits.
          unsigned char padded[40] = {};
          size_t i = 0;
          if (sign) padded[i++] = '-';
          // Cycles through 1 to 9, so the whole part never starts with a zero, which would get the
          // word refused for another reason than its length.
          for (size_t d = 0; d < whole; d++) padded[i++] = static_cast<unsigned char>('1' + d % 9);
          if (point) padded[i++] = '.';
          for (size_t d = 0; d < fraction; d++) padded[i++] = '7';
          padded[i] = ' ';
          check(padded);
        }
}

// A plain decimal ahead is found with its length only when a character
// that ends a word follows it.
TEST(Tokenizer, PlainDecimalAheadEndsWhereTheWordEnds) {
  struct Case {
    const char *text;
    // 0 stands for not found.
    size_t length;
  };
  // In "12.5x " the digits look complete, but the x belongs to the word, so nothing is found, not
  // even the 4 characters before it. The last row is a plain decimal of 16 characters, one beyond
  // the bound.
  const Case cases[] = {{"12.5 x", 4}, {"-3}", 2}, {"0,", 1}, {"7;", 1}, {"12.5x ", 0}, {"1e+5 ", 0},
                        {"abc ", 0},   {"01 ", 0},  {"- ", 0}, {"1234567890123456 ", 0}};
  for (const Case &c : cases) {
    unsigned char padded[32] = {};
    memcpy(padded, c.text, strlen(c.text));
    // Called without the integer flag, which shows that a caller who needs only the length may
    // leave it out.
    EXPECT_EQ(vesk_plain_decimal_at(padded), c.length) << c.text;
  }
}

// A float in exponent form ahead is found only where the word up to the
// first character that ends one is a float whose exponent letter is e and
// which the writer copies as it is: every text of these characters up to
// seven long, then the shapes that it must take and those it must leave.
TEST(Tokenizer, ExponentFloatAheadIsAWordThatTheWriterCopies) {
  // Nine letters, the blank among them, make 5380839 texts up to length 7. A capital E is not
  // among them and is covered by a row of the table below.
  const char alphabet[] = "-0159.e+ ";
  size_t found = 0;
  for_each_text(alphabet, 7, [&found](const unsigned char *padded) {
    const char *text = reinterpret_cast<const char *>(padded);
    size_t length = vesk_plain_exponent_at(padded);
    // The sweep is one-sided: a float that is passed over is no failure here. Which shapes have to
    // be found is fixed by the table.
    if (!length) return;
    found++;
    size_t word = 0;
    while (!(vesk_converter_lexicon.cls[padded[word]] & VESK_CC_ENDS_WORD)) word++;
    // Fatal because the checks below rely on the length. In a lambda it only leaves this one call,
    // and the sweep goes on with the next text.
    ASSERT_EQ(length, word) << text;
    size_t exponent;
    EXPECT_EQ(vesk_number_type(text, length, VESK_PADDED_TEXT, &exponent), TT_FLOAT) << text;
    EXPECT_LT(exponent, length) << text;
    EXPECT_EQ(padded[exponent], 'e') << text;
    // Ties the fast path to the writer: a number found here must be one that needs no rewriting in
    // the Lua output.
    EXPECT_TRUE(vesk_lua_number_stands(text, length)) << text;
  });
  EXPECT_GT(found, 0u);
  struct Case {
    const char *text;
    size_t length;
  };
  // A length of 0 does not mean that the word is no float: "-0.5e+1", "1.e+1" and ".5e+1" are left
  // to the general path. Among the rows found the longest has 14 characters, "9.1234567e+123",
  // while the 16 of "9.12345678e+1234" are refused.
  const Case cases[] = {{"3.75e+2 ", 7},    {"0.08e+1}", 7}, {"12e-3,", 5},        {"-1.5e+10 ", 8},
                        {"9.123456e+123 ", 13}, {"0e+1 ", 0},    {"-0.5e+1 ", 0},      {"1e5 ", 0},
                        {"1E+5 ", 0},       {"1e+ ", 0},     {"01.5e+1 ", 0},      {"1.e+1 ", 0},
                        {".5e+1 ", 0},      {"1.5e+1x ", 0}, {"1.5 ", 0},          {"9.1234567e+123 ", 14},
                        {"9.12345678e+1234 ", 0}};
  for (const Case &c : cases) {
    // The zeroed rest gives the lookup defined bytes to read behind the short text; the longest
    // row fills 17 of the 32.
    unsigned char padded[32] = {};
    memcpy(padded, c.text, strlen(c.text));
    EXPECT_EQ(vesk_plain_exponent_at(padded), c.length) << c.text;
  }
}

}  // namespace
