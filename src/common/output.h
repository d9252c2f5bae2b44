// The output stream's name, and the check that a write has not failed.
#ifndef VESK_OUTPUT_H
#define VESK_OUTPUT_H

#include <cstdio>

void vesk_set_output_name(const char *name);

// Ends the run with a message naming the output when a write to fp failed.
void vesk_check_output(FILE *fp);

// Flushes fp and checks it: the last check of a run.
void vesk_finish_output(FILE *fp);

#endif
