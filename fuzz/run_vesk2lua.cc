// libFuzzer target: one whole run of the converter, as its main makes it,
// on the input bytes as the input file and /dev/null as the output.  Each
// run is a child process (isolate.h), so that fatal paths are fuzzed too.
#include <cstdint>
#include <cstdio>

#include "analyzer.h"
#include "isolate.h"
#include "output.h"

namespace {

void convert(const uint8_t *data, size_t size) {
  FILE *in = vesk_fuzz_open_input(data, size);
  FILE *out = fopen("/dev/null", "w");
  if (!out) return;
  vesk_analyze(in, out, "fuzz input");
  vesk_finish_output(out);
  fclose(out);
  fclose(in);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  vesk_fuzz_keep_single_threaded(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vesk_fuzz_run_isolated(convert, data, size);
  return 0;
}
