// libFuzzer target: one whole run of the converter, as its main makes it,
// on the input bytes as the input file, with the output operand a file in
// a scratch directory (written to a temporary file and put in place, as
// the program does) and the name hash seeded.  Each run is a child process
// (isolate.h), so that fatal paths are fuzzed too.
#include <cstdint>
#include <cstdio>

#include "analyzer.h"
#include "chain_index.h"
#include "files.h"
#include "isolate.h"
#include "scratch_output.h"
#include "output.h"

namespace {

void convert(const uint8_t *data, size_t size) {
  FILE *in = vesk_fuzz_open_input(data, size);
  FILE *out = vesk_fuzz_open_output();
  vesk_analyze(in, out, "fuzz input");
  vesk_finish_output(out);
  vesk_commit_outputs();
  fclose(in);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  vesk_fuzz_keep_single_threaded(argc, argv);
  vesk_fuzz_make_output_directory();
  vesk_seed_name_hash();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vesk_fuzz_run_isolated(convert, data, size);
  return 0;
}
