// Opening the files named on a command line, and writing a named output
// whole or not at all.
#ifndef VESK_FILES_H
#define VESK_FILES_H

#include <cstdio>

// The first call of each main, before any file is opened or any name
// hashed: a standard descriptor that is closed is opened on /dev/null, so
// that no file opened later takes its number; the name hash gets the run's
// seed; the allocator's out-of-memory message gets a true total.
void vesk_start_program(void);

// Whether getopt_long has an option to read in argv: an argument that
// begins with '-' and is more than "-" ("--" included).  A command line of
// operands only gives getopt_long nothing to do but return -1 with optind 1
// and argv as it was; the programs then skip it, and a run is spared the
// page faults of its code and of the environment lookup it makes.  Always
// true without the fast paths, so that the plain build calls getopt_long.
bool vesk_has_options(int argc, char **argv);

// fopen for reading, except that a directory is no input file: it gives
// null with errno EISDIR.
FILE *vesk_open_input(const char *name);

// The streams that a filter's operands name: none, standard input and
// output; one, the input file; two, the input file and then the output
// file (see vesk_open_output), which is not touched when the input cannot
// be opened or when it is the input itself.
struct vesk_streams {
  FILE *in, *out;
  const char *input_name;  // for messages
};

// Opens the one or two operands (the caller has counted them); false, after
// the message, when a file cannot be opened or the output is the input.
bool vesk_open_operands(char **operands, int count, vesk_streams *streams);

// The note after a file's fixed error line that says why the system refused
// it: errno's text ("note: Permission denied").
void vesk_note_file_error(int error);

// Whether the output called name is a file other than the open input in:
// false, after the message, when name names the same regular file.
bool vesk_check_output_is_not_input(FILE *in, const char *name);

// A named output.  A regular file, or a name that does not exist yet, is
// written to a temporary file in the same directory, which takes the place
// of the file (of the file that its symbolic links lead to) in
// vesk_commit_outputs; until then the previous file stays as it was.  The
// temporary file is removed when the run ends otherwise, by exit or by
// SIGINT, SIGTERM, SIGHUP or SIGPIPE.  Anything else (a device, a FIFO, a
// terminal) is written straight through.  Null, with errno, when the file
// cannot be made, or when it is the file of an output opened before.
// write_error (a format with the name as its argument) is the message of a
// failed write at the end.
FILE *vesk_open_output(const char *name, const char *write_error);

// Whether the open file fd is one that this run writes or replaces: an
// output of vesk_open_output, or standard output when it is a regular file.
bool vesk_is_output_file(int fd);

// The end of a run that succeeded: closes every output of vesk_open_output
// and puts each temporary file in place.  A failure ends the run with the
// output's message and status 1, after removing what was not yet in place.
void vesk_commit_outputs(void);

// Removes the temporary files that are not in place; the previous files
// stay.  Safe in a signal handler.
void vesk_discard_outputs(void);

// The capacity asked of a pipe that a run streams through: the program on
// the other side can run this far ahead, so that neither waits on the
// other while the machine is busy.
constexpr int VESK_PIPE_SIZE = 1024 * 1024;

// Widens the pipe fd to VESK_PIPE_SIZE, or to the largest that
// /proc/sys/fs/pipe-max-size allows when that is less; nothing when fd is
// no pipe or is as wide already.  A failure changes nothing.  Called when a
// block of a run's input or output is full, so that a small run costs no
// system call.
void vesk_widen_pipe(int fd);

#endif
