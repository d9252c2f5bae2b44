// Runs one fuzz input of a whole program in a child process.
//
// The programs end their fatal paths with exit(1), and libFuzzer takes a
// target that exits for a crash.  So each whole-program input runs in a
// fork of the fuzzer: the program's own exit() ends only the child, every
// input starts from the same clean process state (no static state or
// unfreed memory of an earlier run carries over), and the coverage counters
// of the child are copied back, so that libFuzzer in the parent learns from
// the run as if it had been made in process.
//
// What counts as a finding (the parent aborts, and libFuzzer saves the
// input as a crash):
//   - the child dies by a signal or a sanitizer report;
//   - the program calls exit() with a status other than 0 or 1;
//   - the run returns normally but leaks memory (checked with LeakSanitizer;
//     the fatal paths free nothing by design and are not checked);
//   - the child's resident memory grows past VESK_FUZZ_CHILD_RSS_MB
//     (default 2048).
// A hang is left to libFuzzer's -timeout, which ends the child with it.
#ifndef VESK_FUZZ_ISOLATE_H
#define VESK_FUZZ_ISOLATE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

using vesk_fuzz_program = void (*)(const uint8_t *data, size_t size);

// A fork of a process with other threads may find a lock held for ever (the
// sanitizers' allocator has no fork handling), so the fuzzer that forks must
// run on one thread.  For LLVMFuzzerInitialize: adds -rss_limit_mb=0 to the
// fuzzer's options, which keeps libFuzzer from starting its memory thread
// (each child's memory is watched instead, see above).
void vesk_fuzz_keep_single_threaded(int *argc, char ***argv);

void vesk_fuzz_run_isolated(vesk_fuzz_program program, const uint8_t *data, size_t size);

// Writes a line of a finding's report where the fuzzer's own output goes,
// also when libFuzzer's -close_fd_mask has closed standard error.
void vesk_fuzz_report(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A stream that reads the bytes of data; never null.
FILE *vesk_fuzz_open_input(const uint8_t *data, size_t size);

#endif
