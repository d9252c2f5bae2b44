// Opening the files named on a command line.
#ifndef VESK_FILES_H
#define VESK_FILES_H

#include <cstdio>

// fopen for reading, except that a directory is no input file: it gives
// null with errno EISDIR.
FILE *vesk_open_input(const char *name);

#endif
