// A pipe that a run streams through is widened once a block of its input
// or output is full, so that the other side can run ahead; a small run
// leaves it as it was.  The bytes stay the same either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "files.h"
#include "output.h"
#include "reader.h"

namespace {

// The capacity that a widened pipe has here: the wanted one, within the
// bound of the machine.
int widened_size(int before) {
  int want = VESK_PIPE_SIZE;
  if (FILE *fp = fopen("/proc/sys/fs/pipe-max-size", "r")) {
    long max = 0;
    if (fscanf(fp, "%ld", &max) == 1 && max < want) want = static_cast<int>(max);
    fclose(fp);
  }
  return want > before ? want : before;
}

std::string drain(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
  return text;
}

void fill(int fd, const std::string &text) {
  for (size_t at = 0; at < text.size();) {
    ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  close(fd);
}

struct StreamCase {
  const char *name;
  bool reading;  // the reader on the pipe's read end, else the writer on its write end
  size_t bytes;
  bool widens;
};

TEST(Pipe, AStreamWidensItsPipeAndASmallRunDoesNot) {
  const StreamCase cases[] = {
      {"a small input", true, 1000, false},
      {"an input one byte short of a block", true, VESK_READER_BLOCK - 1, false},
      {"an input past its first block", true, VESK_READER_BLOCK + 1, true},
      {"a small output", false, 1000, false},
      {"an output one byte short of a block", false, VESK_WRITER_BLOCK - 1, false},
      {"an output of more than a block", false, VESK_WRITER_BLOCK + 100, true},
  };
  for (const StreamCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (size_t i = 0; i < c.bytes; i++) text += static_cast<char>('a' + i % 26);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int before = fcntl(fds[0], F_GETPIPE_SZ);
    ASSERT_GT(before, 0);
    int after = 0;
    std::string got;
    if (c.reading) {
      std::thread writer(fill, fds[1], text);
      FILE *fp = fdopen(fds[0], "r");
      ASSERT_NE(fp, nullptr);
      vesk_reader *in = vesk_new_reader(fp, "pipe");
      for (int ch; (ch = vesk_reader_get(in)) != EOF;) got += static_cast<char>(ch);
      after = fcntl(fds[0], F_GETPIPE_SZ);
      writer.join();
      vesk_free_reader(in);
      fclose(fp);
    } else {
      std::thread reader([&got, fd = fds[0]] { got = drain(fd); });
      FILE *fp = fdopen(fds[1], "w");
      ASSERT_NE(fp, nullptr);
      setvbuf(fp, nullptr, _IONBF, 0);
      vesk_writer *w = vesk_new_writer(fp);
      for (size_t at = 0; at < text.size(); at += 7) vesk_write(w, text.data() + at, std::min<size_t>(7, text.size() - at));
      vesk_free_writer(w);
      after = fcntl(fds[1], F_GETPIPE_SZ);
      fclose(fp);
      reader.join();
      close(fds[0]);
    }
    EXPECT_TRUE(got == text);
    EXPECT_EQ(after, c.widens ? widened_size(before) : before);
  }
}

}  // namespace
