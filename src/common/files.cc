// Opening the files named on a command line; named outputs written to a
// temporary file and put in place when the run succeeds.
#include "files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libiberty/libiberty.h>

#include "chain_index.h"
#include "config.h"
#include "output.h"

namespace {

// A file told apart from every other by its device and inode.
struct file_id {
  dev_t device;
  ino_t inode;
  bool known;
};

file_id regular_file_id(const struct stat &st) {
  if (!S_ISREG(st.st_mode)) return {0, 0, false};
  return {st.st_dev, st.st_ino, true};
}

file_id descriptor_id(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return {0, 0, false};
  return regular_file_id(st);
}

bool same_file(file_id a, file_id b) { return a.known && b.known && a.device == b.device && a.inode == b.inode; }

// A named output: at most the converted text and a dependency file.
struct output_file {
  const char *name;         // as the command line gives it, for messages
  const char *write_error;  // the message format of a failed write
  FILE *fp;
  char *target;             // the file that the temporary one replaces
  char *temporary;          // null when written straight through
  file_id previous;         // the target before the run, when it was a regular file
  file_id written;          // the file that fp writes
};

constexpr int MAX_OUTPUTS = 4;
output_file outputs[MAX_OUTPUTS];
int output_count = 0;
file_id standard_output_file = {0, 0, false};

// Per output, whether its temporary file exists and is not in place: the
// signal handler reads only these and the paths set before them.
volatile sig_atomic_t pending[MAX_OUTPUTS];

constexpr int discarding_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void discard_and_reraise(int sig) {
  vesk_discard_outputs();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns: the run ends as the signal says
}

void discard_at_exit(void) { vesk_discard_outputs(); }

void catch_discarding_signals(void) {
  static bool caught = false;
  if (caught) return;
  caught = true;
  atexit(discard_at_exit);
  for (int sig : discarding_signals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // ignored stays ignored
    struct sigaction sa = {};
    sa.sa_handler = discard_and_reraise;
    sigemptyset(&sa.sa_mask);
    for (int other : discarding_signals) sigaddset(&sa.sa_mask, other);
    sigaction(sig, &sa, nullptr);
  }
}

void block_discarding_signals(int how) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : discarding_signals) sigaddset(&set, sig);
  sigprocmask(how, &set, nullptr);
}

// The directory part of path ("." when it has none) joined with "/" and rest.
char *beside(const char *path, const char *rest) {
  const char *slash = strrchr(path, '/');
  size_t dir = slash ? static_cast<size_t>(slash - path) + 1 : 0;
  size_t n = strlen(rest);
  char *joined = static_cast<char *>(xcalloc(dir + n + 1, 1));
  memcpy(joined, path, dir);
  memcpy(joined + dir, rest, n + 1);
  return joined;
}

// The file that writing to name writes: name itself, or the end of its
// chain of symbolic links (which need not exist yet).  Null, with errno,
// when a link cannot be read or the links loop.
char *follow_links(const char *name) {
  char *path = xstrdup(name);
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    size_t room = static_cast<size_t>(st.st_size) + 2;
    if (room < 256) room = 256;
    char *link = static_cast<char *>(xcalloc(room, 1));
    ssize_t n = readlink(path, link, room - 1);
    if (n < 0 || static_cast<size_t>(n) >= room - 1) {  // gone or grown meanwhile
      free(link);
      free(path);
      errno = n < 0 ? errno : ENAMETOOLONG;
      return nullptr;
    }
    char *next = link[0] == '/' ? xstrdup(link) : beside(path, link);
    free(link);
    free(path);
    path = next;
  }
  free(path);
  errno = ELOOP;
  return nullptr;
}

// The temporary file's path for target: ".NAME.XXXXXX" beside it, with
// NAME cut so that the whole stays a valid file name.
char *temporary_path(const char *target) {
  const char *slash = strrchr(target, '/');
  const char *base = slash ? slash + 1 : target;
  size_t n = strlen(base);
  if (n > 200) n = 200;
  char *rest = static_cast<char *>(xcalloc(n + 9, 1));
  rest[0] = '.';
  memcpy(rest + 1, base, n);
  memcpy(rest + 1 + n, ".XXXXXX", 8);
  char *path = beside(target, rest);
  free(rest);
  return path;
}

// What a plain create would give a new file.
mode_t created_mode(void) {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void output_is_input(const char *name) { fprintf(stderr, "error: the output file is the input file: %s\n", name); }

[[noreturn]] void commit_failed(const output_file *o) {
  vesk_discard_outputs();
  fprintf(stderr, o->write_error, o->name);
  exit(1);
}

}  // namespace

void vesk_start_program(void) {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Opened the other way round: reading a closed standard input or
    // writing a closed standard output still fails, as it would have.
    int taken = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (taken != fd) exit(1);  // the lowest number is the closed one; without /dev/null nothing is safe
  }
  // libiberty's message gives the growth of the heap since the program
  // name was set (here the empty one, so that the message names nothing);
  // allocations that bypass the heap would be missing from it.
  xmalloc_set_program_name("");
  mallopt(M_MMAP_MAX, 0);
  vesk_seed_name_hash();
}

bool vesk_has_options(int argc, char **argv) {
  if (!vesk_fast_paths) return true;
  for (int i = 1; i < argc; i++)
    if (argv[i][0] == '-' && argv[i][1] != '\0') return true;
  return false;
}

namespace {

// vesk_open_input, with the id of the file opened (not known: fstat failed).
FILE *open_input(const char *name, file_id *id) {
  FILE *fp = fopen(name, "rt");
  if (!fp) return nullptr;
  struct stat st;
  bool known = fstat(fileno(fp), &st) == 0;
  if (known && S_ISDIR(st.st_mode)) {
    fclose(fp);
    errno = EISDIR;
    return nullptr;
  }
  *id = known ? regular_file_id(st) : file_id{0, 0, false};
  return fp;
}

}  // namespace

FILE *vesk_open_input(const char *name) {
  file_id id;
  return open_input(name, &id);
}

void vesk_note_file_error(int error) {
  if (error) fprintf(stderr, "note: %s\n", strerror(error));
}

bool vesk_open_operands(char **operands, int count, vesk_streams *streams) {
  *streams = {stdin, stdout, "standard input"};
  file_id input = {0, 0, false};  // an input file's, taken as it is opened
  if (count >= 1) {
    streams->input_name = operands[0];
    streams->in = open_input(operands[0], &input);
    if (!streams->in) {
      int error = errno;
      fprintf(stderr, "cannot open input file: %s\n", operands[0]);
      vesk_note_file_error(error);
      return false;
    }
  }
  if (count == 2) {
    if (!vesk_check_output_is_not_input(streams->in, operands[1])) return false;
    streams->out = vesk_open_output(operands[1], "error: cannot write output file: %s\n");
    if (!streams->out) {
      int error = errno;
      fprintf(stderr, "cannot open output file: %s\n", operands[1]);
      vesk_note_file_error(error);
      return false;
    }
    vesk_set_output_name(operands[1]);
  } else {
    standard_output_file = descriptor_id(STDOUT_FILENO);
    if (count == 0) input = descriptor_id(fileno(streams->in));
    if (same_file(standard_output_file, input)) {
      output_is_input("standard output");
      return false;
    }
  }
  setvbuf(streams->out, nullptr, _IONBF, 0);  // the workers buffer their output themselves
  return true;
}

bool vesk_check_output_is_not_input(FILE *in, const char *name) {
  struct stat st;
  if (stat(name, &st) != 0 || !same_file(regular_file_id(st), descriptor_id(fileno(in)))) return true;
  output_is_input(name);
  return false;
}

FILE *vesk_open_output(const char *name, const char *write_error) {
  if (output_count == MAX_OUTPUTS) {
    errno = EMFILE;
    return nullptr;
  }
  if (!*name) {  // no file has the empty name
    errno = ENOENT;
    return nullptr;
  }
  int slot = output_count;
  output_file *o = &outputs[slot];
  *o = {name, write_error, nullptr, nullptr, nullptr, {0, 0, false}, {0, 0, false}};
  o->target = follow_links(name);
  if (!o->target) return nullptr;
  struct stat st;
  bool exists = stat(o->target, &st) == 0;
  for (int i = 0; i < slot; i++)  // one would put itself in the place of the other
    if (strcmp(outputs[i].target, o->target) == 0 || (exists && same_file(regular_file_id(st), outputs[i].previous))) {
      free(o->target);
      *o = {};
      errno = EEXIST;
      return nullptr;
    }
  if (exists && !S_ISREG(st.st_mode)) {
    o->fp = fopen(name, "wt");
  } else if (exists && faccessat(AT_FDCWD, o->target, W_OK, AT_EACCESS) != 0) {
    // the previous file is replaced only where it could have been written
  } else {
    o->temporary = temporary_path(o->target);
    catch_discarding_signals();
    block_discarding_signals(SIG_BLOCK);  // made and marked as one step
    int fd = mkstemp(o->temporary);
    if (fd >= 0) pending[slot] = 1;
    block_discarding_signals(SIG_UNBLOCK);
    if (fd >= 0) {
      if (exists) {
        o->previous = regular_file_id(st);
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
          // another owner cannot be given: the file becomes the writer's
        }
      }
      fchmod(fd, exists ? st.st_mode & 07777 : created_mode());
      o->fp = fdopen(fd, "w");
      if (!o->fp) {
        int e = errno;
        close(fd);
        vesk_discard_outputs();
        errno = e;
      }
    }
  }
  if (!o->fp) {
    free(o->temporary);
    free(o->target);
    *o = {};
    return nullptr;
  }
  o->written = descriptor_id(fileno(o->fp));
  output_count++;
  return o->fp;
}

bool vesk_is_output_file(int fd) {
  file_id id = descriptor_id(fd);
  if (same_file(id, standard_output_file)) return true;
  for (int i = 0; i < output_count; i++)
    if (same_file(id, outputs[i].previous) || same_file(id, outputs[i].written)) return true;
  return false;
}

void vesk_commit_outputs(void) {
  for (int i = 0; i < output_count; i++) {
    output_file *o = &outputs[i];
    FILE *fp = o->fp;
    o->fp = nullptr;
    if (fp && fclose(fp) != 0) commit_failed(o);
  }
  bool any_pending = false;
  for (int i = 0; i < output_count; i++) any_pending |= pending[i] != 0;
  if (any_pending) {  // nothing to put in place (standard output, a device): no signal to hold
    block_discarding_signals(SIG_BLOCK);  // all in place, or the run ends with none of the rest
    for (int i = 0; i < output_count; i++) {
      output_file *o = &outputs[i];
      if (!pending[i]) continue;
      if (rename(o->temporary, o->target) != 0) commit_failed(o);
      pending[i] = 0;
    }
    block_discarding_signals(SIG_UNBLOCK);
  }
  for (int i = 0; i < output_count; i++) {
    free(outputs[i].temporary);
    free(outputs[i].target);
  }
  output_count = 0;
}

void vesk_discard_outputs(void) {
  for (int i = 0; i < MAX_OUTPUTS; i++)
    if (pending[i]) {
      unlink(outputs[i].temporary);
      pending[i] = 0;
    }
}

void vesk_widen_pipe(int fd) {
  int size = fcntl(fd, F_GETPIPE_SZ);
  if (size < 0 || size >= VESK_PIPE_SIZE) return;
  int want = VESK_PIPE_SIZE;
  // The bound for users without the privilege to pass it; one with it is
  // held to it too.
  int bound = open("/proc/sys/fs/pipe-max-size", O_RDONLY | O_CLOEXEC);
  if (bound >= 0) {
    char text[24];
    ssize_t n = read(bound, text, sizeof text - 1);
    close(bound);
    if (n > 0) {
      text[n] = '\0';
      long max = strtol(text, nullptr, 10);
      if (max < want) want = static_cast<int>(max);
    }
  }
  if (want > size) fcntl(fd, F_SETPIPE_SZ, want);
}
