// feed_in_pieces PROGRAM [ARGS...]
//
// Runs PROGRAM with pipes for its standard input and output, as a pipe of
// commands would, but with the bytes cut at as many places as possible.
// The input (this process's own standard input, read whole) goes into the
// pipe in pieces of 1, 1, 2, 3, 5, ... bytes, each written only once the
// program has taken everything before it, so that each of its reads gets
// exactly one piece.  The output pipe holds a single page (until the
// program widens it, as it does past its first block), and it is read a
// few bytes at a time and copied to this process's standard output: the
// program's writes wait on a slow reader.  Standard error is the program's
// own.  Exits with the program's status (128 + signal when it was killed).
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Sizes below PIPE_BUF, so that each piece arrives whole.
constexpr size_t input_pieces[] = {1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597, 2584, 4095, 7};
constexpr size_t output_reads[] = {1, 2, 3, 7, 64, 4096};

bool write_all(int fd, const char *s, size_t n) {
  while (n) {
    ssize_t w = write(fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    s += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: feed_in_pieces PROGRAM [ARGS...] < INPUT\n");
    return 2;
  }
  std::vector<char> text;
  char chunk[65536];
  for (ssize_t n; (n = read(0, chunk, sizeof chunk)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      perror("feed_in_pieces: standard input");
      return 2;
    }
    text.insert(text.end(), chunk, chunk + n);
  }
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    perror("feed_in_pieces: pipe");
    return 2;
  }
  fcntl(out[1], F_SETPIPE_SZ, 4096);  // the smallest pipe: its writer waits often
  signal(SIGPIPE, SIG_IGN);           // a program that stops reading ends the feeding
  pid_t pid = fork();
  if (pid < 0) {
    perror("feed_in_pieces: fork");
    return 2;
  }
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    execv(argv[1], argv + 1);
    perror(argv[1]);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  int feed = in[1];
  size_t fed = 0, piece = 0, reads = 0;
  std::vector<char> buffer(4096);
  for (;;) {
    if (feed >= 0) {
      int queued = 0;
      if (ioctl(feed, FIONREAD, &queued) != 0) queued = 0;
      if (queued == 0 && fed == text.size()) {
        close(feed);  // the end of input
        feed = -1;
      } else if (queued == 0) {
        size_t n = input_pieces[piece++ % (sizeof input_pieces / sizeof *input_pieces)];
        if (n > text.size() - fed) n = text.size() - fed;
        if (write_all(feed, text.data() + fed, n)) {
          fed += n;
        } else {  // the program no longer reads
          close(feed);
          feed = -1;
        }
      }
    }
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {feed, 0, 0}};
    // While a piece waits to be taken, look again soon: no event says that
    // a pipe has become empty.
    const struct timespec soon = {0, 20000};
    if (ppoll(fds, feed >= 0 ? 2 : 1, feed >= 0 ? &soon : nullptr, nullptr) < 0 && errno != EINTR) {
      perror("feed_in_pieces: ppoll");
      return 2;
    }
    if (feed >= 0 && (fds[1].revents & (POLLERR | POLLHUP))) {
      close(feed);
      feed = -1;
    }
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      size_t want = output_reads[reads++ % (sizeof output_reads / sizeof *output_reads)];
      ssize_t n = read(out[0], buffer.data(), want);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the program has closed its output
      if (!write_all(1, buffer.data(), static_cast<size_t>(n))) {
        perror("feed_in_pieces: standard output");
        return 2;
      }
    }
  }
  if (feed >= 0) close(feed);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) {
      perror("feed_in_pieces: waitpid");
      return 2;
    }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 2;
}
