#include "isolate.h"

#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>

// The inline 8-bit coverage counters of the whole executable, as the
// linker delimits their section.
extern "C" {
extern uint8_t __start___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
}

namespace {

// Standard error as it was at start-up, before the fuzzer could close it.
int report_fd = 2;
__attribute__((constructor)) void keep_standard_error(void) {
  int fd = dup(2);
  if (fd >= 0) report_fd = fd;
}

// How the child ended, as its exit status; anything else is a crash.
enum : int {
  CHILD_RETURNED = 64,  // the program's run returned
  CHILD_EXITED_0 = 65,  // the program called exit(0)
  CHILD_EXITED_1 = 66,  // the program called exit(1)
  CHILD_EXITED_OTHER = 67,
  CHILD_LEAKED = 68,
};

struct shared_state {
  int exit_status;  // the status the program gave to exit()
  bool counters_copied;
  uint8_t counters[];
};

shared_state *shared = nullptr;
size_t counters_size = 0;

// Allocations made and freed by the run in the child.
bool counting = false;
size_t mallocs = 0, frees = 0;

void count_malloc(const volatile void *, size_t) {
  if (counting) mallocs++;
}
void count_free(const volatile void *) {
  if (counting) frees++;
}

int count_threads(void) {
  DIR *dir = opendir("/proc/self/task");
  if (!dir) return 1;
  int n = 0;
  while (dirent *entry = readdir(dir))
    if (entry->d_name[0] != '.') n++;
  closedir(dir);
  return n;
}

void setup(void) {
  if (shared) return;
  if (count_threads() > 1) {
    vesk_fuzz_report("==vesk fuzz== ERROR: the fuzzer runs more than one thread, and a fork of it may hang: "
                     "call vesk_fuzz_keep_single_threaded from LLVMFuzzerInitialize\n");
    _Exit(2);  // no finding: the set-up is wrong
  }
  uintptr_t start = reinterpret_cast<uintptr_t>(__start___sancov_cntrs);
  uintptr_t stop = reinterpret_cast<uintptr_t>(__stop___sancov_cntrs);
  if (start && stop > start) counters_size = stop - start;
  void *p = mmap(nullptr, sizeof(shared_state) + counters_size, PROT_READ | PROT_WRITE,
                 MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    vesk_fuzz_report("==vesk fuzz== ERROR: mmap: %s\n", strerror(errno));
    abort();
  }
  shared = static_cast<shared_state *>(p);
  __sanitizer_install_malloc_and_free_hooks(count_malloc, count_free);
}

[[noreturn]] void end_child(int code) {
  counting = false;
  if (counters_size) memcpy(shared->counters, __start___sancov_cntrs, counters_size);
  shared->counters_copied = true;
  _exit(code);
}

// Runs in the child when the program calls exit(), before the exit handlers
// of the fuzzer and the sanitizers (it was registered after them).
void on_program_exit(int status, void *) {
  shared->exit_status = status;
  end_child(status == 0 ? CHILD_EXITED_0 : status == 1 ? CHILD_EXITED_1 : CHILD_EXITED_OTHER);
}

[[noreturn]] void run_child(vesk_fuzz_program program, const uint8_t *data, size_t size, pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // a timeout in the parent ends the child
  if (getppid() != parent) _exit(CHILD_RETURNED);
  // The sanitizers' report stream belongs to the process that set it: set
  // it again here, or the child's reports are lost.
  __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<intptr_t>(report_fd)));
  on_exit(on_program_exit, nullptr);
  mallocs = frees = 0;
  counting = true;
  program(data, size);
  counting = false;
  if (mallocs > frees && __lsan_do_recoverable_leak_check()) end_child(CHILD_LEAKED);
  end_child(CHILD_RETURNED);
}

long child_rss_limit_mb(void) {
  const char *s = getenv("VESK_FUZZ_CHILD_RSS_MB");
  long mb = s ? strtol(s, nullptr, 10) : 0;
  return mb > 0 ? mb : 2048;
}

long rss_mb(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
  FILE *fp = fopen(path, "r");
  if (!fp) return 0;
  long size = 0, resident = 0;
  if (fscanf(fp, "%ld %ld", &size, &resident) != 2) resident = 0;
  fclose(fp);
  return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

// Waits for the child, watching its memory meanwhile when the kernel gives
// a descriptor to wait on; ends it when it grows past the limit.
int wait_child(pid_t pid) {
  static const long limit = child_rss_limit_mb();
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    for (;;) {
      pollfd p = {fd, POLLIN, 0};
      int n = poll(&p, 1, 100);
      if (n > 0) break;
      if (n < 0 && errno != EINTR) break;
      long rss = rss_mb(pid);
      if (rss > limit) {
        kill(pid, SIGKILL);
        vesk_fuzz_report("==vesk fuzz== ERROR: the program used more than %ld MB (%ld MB resident)\n", limit,
                         rss);
        waitpid(pid, nullptr, 0);
        close(fd);
        abort();
      }
    }
    close(fd);
  }
  int status;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) {
      vesk_fuzz_report("==vesk fuzz== ERROR: waitpid: %s\n", strerror(errno));
      abort();
    }
  return status;
}

}  // namespace

// The grown argument vector stays reachable from here: libFuzzer's parent
// of several workers drops its own pointer to it, and the leak check at its
// exit would call it lost.
static char **grown_arguments;

void vesk_fuzz_keep_single_threaded(int *argc, char ***argv) {
  static char option[] = "-rss_limit_mb=0";  // the last of a flag wins
  char **grown = static_cast<char **>(calloc(*argc + 2, sizeof(char *)));
  if (!grown) abort();
  memcpy(grown, *argv, *argc * sizeof(char *));
  grown[(*argc)++] = option;
  *argv = grown_arguments = grown;
}

void vesk_fuzz_report(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vdprintf(report_fd, format, args);
  va_end(args);
}

void vesk_fuzz_run_isolated(vesk_fuzz_program program, const uint8_t *data, size_t size) {
  setup();
  shared->exit_status = -1;
  shared->counters_copied = false;
  fflush(stdout);
  fflush(stderr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    vesk_fuzz_report("==vesk fuzz== ERROR: fork: %s\n", strerror(errno));
    abort();
  }
  if (pid == 0) run_child(program, data, size, parent);

  int status = wait_child(pid);
  if (shared->counters_copied && counters_size)
    memcpy(__start___sancov_cntrs, shared->counters, counters_size);
  if (WIFEXITED(status)) {
    switch (WEXITSTATUS(status)) {
      case CHILD_RETURNED:
      case CHILD_EXITED_0:
      case CHILD_EXITED_1:
        return;
      case CHILD_EXITED_OTHER:
        vesk_fuzz_report("==vesk fuzz== ERROR: the program called exit(%d); only 0 and 1 are allowed\n",
                shared->exit_status);
        abort();
      case CHILD_LEAKED:
        vesk_fuzz_report("==vesk fuzz== ERROR: the run leaked memory (report above)\n");
        abort();
      default:
        vesk_fuzz_report("==vesk fuzz== ERROR: the program crashed: the child ended with status %d\n",
                WEXITSTATUS(status));
        abort();
    }
  }
  vesk_fuzz_report("==vesk fuzz== ERROR: the program was killed by signal %d (%s)\n", WTERMSIG(status),
          strsignal(WTERMSIG(status)));
  abort();
}

FILE *vesk_fuzz_open_input(const uint8_t *data, size_t size) {
  // fmemopen wants at least one byte; an empty input reads from /dev/null.
  FILE *fp = size ? fmemopen(const_cast<uint8_t *>(data), size, "r") : fopen("/dev/null", "r");
  if (!fp) {
    vesk_fuzz_report("==vesk fuzz== ERROR: cannot open the input: %s\n", strerror(errno));
    abort();
  }
  return fp;
}
