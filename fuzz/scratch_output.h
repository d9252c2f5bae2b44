// The output operand of the whole-program fuzz targets: a file in a scratch
// directory, opened as the programs open a named output, so that writing
// to a temporary file and putting it in place is fuzzed with the rest.
#ifndef VESK_FUZZ_SCRATCH_OUTPUT_H
#define VESK_FUZZ_SCRATCH_OUTPUT_H

#include <cstdio>

// For LLVMFuzzerInitialize: makes the directory, removed when the fuzzer
// ends.
void vesk_fuzz_make_output_directory(void);

// The run's output file in that directory (vesk_open_output); never null.
// The run ends with vesk_commit_outputs, or its fatal path discards it.
FILE *vesk_fuzz_open_output(void);

#endif
