// feed_then_fail TEXT PROGRAM [ARGS...]
//
// Runs PROGRAM with a standard input that delivers the bytes of the file
// TEXT and then fails with a read error (EIO), as a disk or network file
// system may do part way through a file.  The text is copied just in front
// of an unmapped page of this process, and the child reads this process's
// memory through /proc/self/mem, opened here and positioned at the text.
// Exits with the child's status (128 + signal when it was killed), or 77
// when this machine cannot produce the read error this way.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: feed_then_fail TEXT PROGRAM [ARGS...]\n");
    return 2;
  }
  std::vector<char> text;
  FILE *f = fopen(argv[1], "rb");
  if (!f) {
    perror(argv[1]);
    return 2;
  }
  for (int c; (c = fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
  fclose(f);

  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t pages = (text.size() + page - 1) / page + 1;
  void *map = mmap(nullptr, (pages + 1) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) {
    perror("mmap");
    return 2;
  }
  char *base = static_cast<char *>(map);
  char *hole = base + pages * page;
  if (munmap(hole, page) != 0) {
    perror("munmap");
    return 2;
  }
  char *start = hole - text.size();
  memcpy(start, text.data(), text.size());

  int fd = open("/proc/self/mem", O_RDONLY);
  if (fd < 0) {
    perror("no read error on this machine: /proc/self/mem");
    return 77;
  }
  off_t at = static_cast<off_t>(reinterpret_cast<uintptr_t>(start));
  char probe = 0;
  if (!text.empty() && pread(fd, &probe, 1, at) != 1) {
    perror("no read error on this machine: /proc/self/mem does not read");
    return 77;
  }
  errno = 0;
  if (pread(fd, &probe, 1, static_cast<off_t>(reinterpret_cast<uintptr_t>(hole))) != -1) {
    fprintf(stderr, "no read error on this machine: an unmapped page reads\n");
    return 77;
  }
  if (lseek(fd, at, SEEK_SET) == static_cast<off_t>(-1) && errno != 0) {
    perror("lseek");
    return 2;
  }

  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    return 2;
  }
  if (pid == 0) {
    dup2(fd, 0);
    close(fd);
    execv(argv[2], argv + 2);
    perror(argv[2]);
    _exit(127);
  }
  // This process must live while the child reads: its memory is the input.
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) {
      perror("waitpid");
      return 2;
    }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 2;
}
