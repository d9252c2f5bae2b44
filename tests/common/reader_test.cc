// The reader's window over a regular file: a small file is read whole in a
// window of its size, and a file that grows after its size was taken is
// still read to its end, with the characters given back across the seam
// and the places after it right.  Over a pipe: a refill takes what has
// arrived, down to a byte, with the same characters, places and byte
// order mark as a whole block.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "reader.h"

namespace {

// A file in the temporary directory, removed at the end of the test.
class TempFile {
 public:
  explicit TempFile(const std::string &text) {
    const char *dir = getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/vesk-reader-XXXXXX";
    int fd = mkstemp(path_.data());
    if (fd < 0) return;
    close(fd);
    append(text);
  }
  ~TempFile() { unlink(path_.c_str()); }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  const char *path() const { return path_.c_str(); }
  void append(const std::string &text) {
    FILE *fp = fopen(path_.c_str(), "ab");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(fwrite(text.data(), 1, text.size(), fp), text.size());
    ASSERT_EQ(fclose(fp), 0);
  }

 private:
  std::string path_;
};

// Every character up to the end of input.
std::string read_rest(vesk_reader *in) {
  std::string text;
  for (int c; (c = vesk_reader_get(in)) != EOF;) text += static_cast<char>(c);
  return text;
}

// Reads the file given by name through a reader, with `grow' appended
// after the reader is made and before anything is read.
struct ReadCase {
  const char *name;
  std::string text, grow;
  size_t first_read;  // the size of the reader's first read
};

TEST(Reader, ReadsARegularFileWholeWhateverItsSize) {
  const size_t block = VESK_READER_BLOCK;
  const ReadCase cases[] = {
      {"an empty file", "", "", 1},
      {"a small file", "a : 1\nb : 2\n", "", 13},
      {"a file one byte short of a block", std::string(block - 1, 'x'), "", block},
      {"a file of a block", std::string(block, 'x'), "", block},
      {"a file of more than a block", std::string(2 * block + 5, 'x'), "", block},
      {"a small file that grows by a little", "a : 1\n", "b : 2\n", 7},
      {"a small file that grows past a block", "a : 1\n", std::string(block + 100, 'y') + "\nz", 7},
      {"an empty file that grows", "", "abc", 1},
  };
  for (const ReadCase &c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.text);
    FILE *fp = fopen(file.path(), "r");
    ASSERT_NE(fp, nullptr);
    vesk_reader *in = vesk_new_reader(fp, file.path());
    EXPECT_EQ(in->read_size, c.first_read);
    file.append(c.grow);
    std::string got = read_rest(in);
    EXPECT_EQ(got.size(), c.text.size() + c.grow.size());
    EXPECT_TRUE(got == c.text + c.grow);
    EXPECT_EQ(vesk_reader_get(in), EOF);  // and stays at the end
    vesk_free_reader(in);
    fclose(fp);
  }
}

// The window grows at the seam after a small file's first window, which
// the first read fills (the file has grown by then): the two characters
// before the seam can still be given back, and places on both sides count
// the lines of both windows.
TEST(Reader, AWindowThatGrowsKeepsWhatCanBeGivenBack) {
  TempFile file("ab\ncd");
  FILE *fp = fopen(file.path(), "r");
  ASSERT_NE(fp, nullptr);
  vesk_reader *in = vesk_new_reader(fp, "grown");
  ASSERT_EQ(in->read_size, 6u);
  file.append("e\nfg");  // after the size is taken: the first window is "ab\ncde"
  for (char expected : std::string("ab\ncd")) ASSERT_EQ(vesk_reader_get(in), expected);
  ASSERT_EQ(vesk_reader_get(in), 'e');   // the last character of the first window
  ASSERT_EQ(vesk_reader_get(in), '\n');  // read into the grown one
  EXPECT_EQ(in->read_size, VESK_READER_BLOCK);
  vesk_reader_unget(in, '\n');
  vesk_reader_unget(in, 'e');
  EXPECT_EQ(vesk_reader_get(in), 'e');
  EXPECT_EQ(vesk_reader_get(in), '\n');
  vesk_position d = vesk_reader_position(in, 4), f = vesk_reader_position(in, 7);
  EXPECT_EQ(d.line, 2u);
  EXPECT_EQ(d.column, 2u);
  EXPECT_EQ(f.line, 3u);
  EXPECT_EQ(f.column, 1u);
  EXPECT_EQ(read_rest(in), "fg");
  vesk_free_reader(in);
  fclose(fp);
}

// A text written into a pipe in pieces, each once the reader has taken
// everything before it (a piece of up to PIPE_BUF bytes arrives whole), so
// that every read gets exactly one piece.
void write_pieces(int fd, const std::vector<std::string> &pieces) {
  for (const std::string &piece : pieces) {
    if (write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
    for (int waiting = 1; waiting > 0;) {
      if (ioctl(fd, FIONREAD, &waiting) != 0) break;
      if (waiting > 0) sched_yield();
    }
  }
  close(fd);
}

struct PieceCase {
  const char *name;
  std::vector<std::string> pieces;
  std::string text;              // what the reader gives
  std::vector<size_t> reads;     // the bytes that each get brought (a mark among them), when every piece is a read
  size_t last_line, last_column;  // the place of the last character
  bool second_known;             // the place of the second character is known at the end
};

TEST(Reader, APipeIsReadAsItArrives) {
  const std::string block(VESK_READER_BLOCK, 'x');
  const PieceCase cases[] = {
      {"a byte at a time", {"a", "b", "\n", "c", "d"}, "ab\ncd", {1, 1, 1, 1, 1}, 2, 2, true},
      {"line feeds at the seams", {"a\n", "\n", "b\nc", "\n", "d"}, "a\n\nb\nc\nd", {2, 1, 3, 1, 1}, 5, 1, true},
      {"a byte order mark in three reads", {"\xEF", "\xBB", "\xBF", "a", "\nb"}, "a\nb", {4, 2}, 2, 1, true},
      {"a byte order mark and text in two", {"\xEF\xBB", "\xBF" "ab"}, "ab", {5}, 1, 2, true},
      {"the start of a mark that is text", {"\xEF", "\xBBx", "y"}, "\xEF\xBBxy", {3, 1}, 1, 4, true},
      // the first block ends where a file's would: its places are gone
      {"a block and a byte", {block, "\n", "z"}, block + "\nz", {}, 2, 1, false},
  };
  for (const PieceCase &c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE *fp = fdopen(fds[0], "r");
    ASSERT_NE(fp, nullptr);
    vesk_reader *in = vesk_new_reader(fp, "pipe");
    EXPECT_TRUE(in->takes_what_arrived);
    std::thread writer(write_pieces, fds[1], c.pieces);
    std::string got;
    std::vector<size_t> reads;
    size_t base = 0, end = in->end;
    for (int ch; (ch = vesk_reader_get(in)) != EOF;) {
      got += static_cast<char>(ch);
      if (in->base == base && in->end == end) continue;
      // A refill: the two characters before the first that it brought can be given back.
      reads.push_back(in->base == base ? in->end - end : in->end - VESK_READER_KEEP);
      base = in->base;
      end = in->end;
      if (got.size() < 3) continue;
      vesk_reader_unget(in, ch);
      vesk_reader_unget(in, got[got.size() - 2]);
      EXPECT_EQ(vesk_reader_get(in), static_cast<unsigned char>(got[got.size() - 2]));
      EXPECT_EQ(vesk_reader_get(in), ch);
    }
    writer.join();
    EXPECT_EQ(vesk_reader_get(in), EOF);
    EXPECT_TRUE(got == c.text);
    if (!c.reads.empty()) {
      EXPECT_EQ(reads, c.reads);
    }
    vesk_position last = vesk_reader_position(in, vesk_reader_offset(in, in->end) - 1);
    EXPECT_EQ(last.line, c.last_line);
    EXPECT_EQ(last.column, c.last_column);
    vesk_position second = vesk_reader_position(in, c.pieces[0][0] == '\xEF' && c.text[0] != '\xEF' ? 4 : 1);
    EXPECT_EQ(second.line, c.second_known ? 1u : 0u);
    EXPECT_EQ(second.column, c.second_known ? 2u : 0u);
    vesk_free_reader(in);
    fclose(fp);
  }
}

}  // namespace
