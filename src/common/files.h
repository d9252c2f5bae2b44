// Opening the files named on a command line.
#ifndef VESK_FILES_H
#define VESK_FILES_H

#include <cstdio>

// fopen for reading, except that a directory is no input file: it gives
// null with errno EISDIR.
FILE *vesk_open_input(const char *name);

// The streams that a filter's operands name: none, standard input and
// output; one, the input file; two, the input file and then the output
// file, which is not touched when the input cannot be opened.
struct vesk_streams {
  FILE *in, *out;
  const char *input_name;  // for messages
};

// Opens the one or two operands (the caller has counted them); false, after
// the message, when a file cannot be opened.
bool vesk_open_operands(char **operands, int count, vesk_streams *streams);

#endif
