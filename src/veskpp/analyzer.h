// The preprocessor's worker: expands directives, macros and angle-bracket
// pairs, and writes every other token back out.
#ifndef VESK_PP_ANALYZER_H
#define VESK_PP_ANALYZER_H

#include <cstdio>

#include "alist.h"
#include "list.h"

// Includes nest no deeper than this many files: each holds a stream open.
constexpr int VESK_MAX_INCLUDE_DEPTH = 256;
// A run reads no more includes than this: files that include the next one
// twice would otherwise make 2^N copies from N small files.
constexpr long VESK_MAX_INCLUDES = 100000;

// Processes fp onto fp2 with the search paths xlist and the macro table
// xalist; input_name names fp in messages.  Returns 1 at the end of fp, 0
// when a malformed construct stopped it.  Fatal errors end the process.
int vesk_process_macro(FILE *fp, FILE *fp2, vesk_path_list *xlist, vesk_definition_alist *xalist,
                       const char *input_name = "standard input");

// When set, every file that a later run includes is appended to the list
// (with the path it was opened under), for a dependency file.
void vesk_record_included_files(vesk_path_list *included);

// When set, a later run writes line markers (//#line N "FILE") wherever the
// origin of the text it writes changes, so that the converter can name the
// source file and line of what it reports.
void vesk_write_line_markers(bool on);

#endif
