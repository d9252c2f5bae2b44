// The scratch output file of the whole-program fuzz targets.
#include "scratch_output.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "files.h"
#include "isolate.h"

namespace {

std::string directory;  // absolute: the veskpp target changes directory
std::string output;
pid_t fuzzer = 0;

// Only the fuzzer removes them: a child's exit never reaches this handler.
void remove_output_directory(void) {
  if (getpid() != fuzzer) return;
  unlink(output.c_str());
  rmdir(directory.c_str());
}

}  // namespace

void vesk_fuzz_make_output_directory(void) {
  const char *tmp = getenv("TMPDIR");
  char base[PATH_MAX];
  if (!realpath(tmp && *tmp ? tmp : "/tmp", base)) {
    vesk_fuzz_report("==vesk fuzz== ERROR: no directory for the output: %s\n", strerror(errno));
    abort();
  }
  std::string pattern = std::string(base) + "/vesk-fuzz-output.XXXXXX";
  if (!mkdtemp(pattern.data())) {
    vesk_fuzz_report("==vesk fuzz== ERROR: cannot make %s: %s\n", pattern.c_str(), strerror(errno));
    abort();
  }
  directory = pattern;
  output = directory + "/out";
  fuzzer = getpid();
  atexit(remove_output_directory);
}

FILE *vesk_fuzz_open_output(void) {
  FILE *fp = vesk_open_output(output.c_str(), "error: cannot write output file: %s\n");
  if (!fp) {
    vesk_fuzz_report("==vesk fuzz== ERROR: cannot open %s: %s\n", output.c_str(), strerror(errno));
    abort();
  }
  return fp;
}
