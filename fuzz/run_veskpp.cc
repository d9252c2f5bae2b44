// libFuzzer target: one whole run of the preprocessor, as its main makes it
// for "veskpp -I inc -D HP=100 -D EMPTY", on the input bytes as the input
// file, with the output operand a file in a scratch directory (written to
// a temporary file and put in place, as the program does) and the name
// hash seeded.  Each run is a child process
// (isolate.h), so that fatal paths are fuzzed too.
//
// Include files are looked up from fuzz/include, which holds a few small
// files (a schema, a self-inclusion, a chain).  Inputs that name a file
// under /dev, /proc, /sys or /run are skipped: reading a device or a pipe
// may never end, and that is the caller's choice, not a fault of the tool.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "alist.h"
#include "analyzer.h"
#include "chain_index.h"
#include "files.h"
#include "isolate.h"
#include "scratch_output.h"
#include "list.h"
#include "output.h"

namespace {

bool names_special_file(const uint8_t *data, size_t size) {
  for (const char *dir : {"/dev", "/proc", "/sys", "/run"})
    if (memmem(data, size, dir, strlen(dir))) return true;
  return false;
}

void preprocess(const uint8_t *data, size_t size) {
  // Only the child moves: the fuzzer's own files stay where it was started.
  if (chdir(VESK_FUZZ_INCLUDE_DIR) != 0) {
    vesk_fuzz_report("==vesk fuzz== ERROR: cannot enter %s: %s\n", VESK_FUZZ_INCLUDE_DIR, strerror(errno));
    abort();
  }
  vesk_path_list *xlist = vesk_new_path_list("");
  vesk_add_path_list(xlist, "inc");
  vesk_definition_alist *xalist = vesk_new_definition_alist("", "");
  vesk_add_definition_alist(xalist, "HP", "100");
  vesk_add_definition_alist(xalist, "EMPTY", "");
  FILE *in = vesk_fuzz_open_input(data, size);
  FILE *out = vesk_fuzz_open_output();
  vesk_process_macro(in, out, xlist, xalist, "fuzz input");
  vesk_finish_output(out);
  vesk_commit_outputs();
  fclose(in);
  vesk_free_path_list(xlist);
  vesk_free_definition_alist(xalist);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  vesk_fuzz_keep_single_threaded(argc, argv);
  vesk_fuzz_make_output_directory();
  vesk_seed_name_hash();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (names_special_file(data, size)) return -1;  // not added to the corpus
  vesk_fuzz_run_isolated(preprocess, data, size);
  return 0;
}
