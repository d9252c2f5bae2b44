// A target whose faults are chosen by its input, to show that the isolated
// runs tell each kind of ending apart: run.sh expects "exit1", "exit0" and
// "fine" to pass, and "exit2", "leak", "overflow", "signal", "hang" (with a
// timeout) and "memory" (with a small memory limit) to be findings.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "isolate.h"

namespace {

void *volatile kept;

void program(const uint8_t *data, size_t size) {
  std::string_view input(reinterpret_cast<const char *>(data), size);
  if (input == "exit0") exit(0);
  if (input == "exit1") exit(1);
  if (input == "exit2") exit(2);
  if (input == "leak") {
    kept = malloc(64);
    kept = nullptr;
  }
  if (input == "overflow") {
    static char *volatile p;
    p = static_cast<char *>(malloc(8));
    p[8 + (size & 1)] = 1;  // one past the end (the input is 8 bytes long)
    free(p);
  }
  if (input == "signal") raise(SIGSEGV);
  if (input == "hang")
    for (;;) kept = nullptr;
  if (input == "memory")  // a megabyte at a time, touched, and kept
    for (;;) {
      void **block = static_cast<void **>(calloc(1, 1 << 20));
      memset(block, 1, 1 << 20);
      *block = kept;
      kept = block;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  vesk_fuzz_keep_single_threaded(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vesk_fuzz_run_isolated(program, data, size);
  return 0;
}
