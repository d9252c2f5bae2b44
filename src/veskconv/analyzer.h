// The converter's document walker: vesk text in, a Lua chunk out.
#ifndef VESK_CONV_ANALYZER_H
#define VESK_CONV_ANALYZER_H

#include <cstddef>
#include <cstdio>

// Converts the whole of fp to Lua on fp2; input_name names fp in a read
// error.  Returns 1; the fatal errors of the input end the process.
int vesk_analyze(FILE *fp, FILE *fp2, const char *input_name = "standard input");

// The chunks written from now on declare their tables local and return
// them (vesk2lua --module), or assign them to globals (the default).
void vesk_set_module_output(bool module);

// The bytes that the table of record names may take, 0 for the default
// (for tests); past them, names are no longer checked for repeats.
void vesk_set_record_names_bound(size_t bytes);

#endif
