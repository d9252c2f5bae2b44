// vesk2lua: converts vesk text to a Lua chunk.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>

#include "analyzer.h"
#include "config.h"
#include "diag.h"
#include "files.h"
#include "output.h"

namespace {

const char programstring[] = "vesk2lua";
// A printf format, not plain text: its one %s takes programstring, so a literal percent sign added
// here must be doubled.
const char *const helpstring =
    "Usage: %s [options] [input [output]]\n"
    "Converts vesk text (input, or standard input) to a Lua chunk (output, or\n"
    "standard output).  Diagnostics go to standard error.\n"
    "Options:\n"
    "      --strict             any warning fails the run (written as an error)\n"
    "      --module             declare the tables local and return them\n"
    "  -v, --version            output version information and exit\n"
    "  -h, --help               display this help and exit\n";
// `I:` is missing from the help because it is accepted only to be refused: getopt_long then
// returns 'I' instead of '?', and main can point the user to veskpp.
const char shortopts[] = "vhI:";

// Long options without a short form take values outside the characters.
enum { OPTION_STRICT = 256, OPTION_MODULE };

// Each flag field is null, so getopt_long returns the last field, the value that main switches on.
// The all-zero entry ends the table and must stay last.
const struct option longopts[] = {
    {"version", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"strict", no_argument, nullptr, OPTION_STRICT},
    {"module", no_argument, nullptr, OPTION_MODULE},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int main(int argc, char **argv) {
  vesk_start_program();
  // Operands only: getopt_long would return -1 at once.
  for (bool options = vesk_has_options(argc, argv); options;) {
    int index = 0;
    int c = getopt_long(argc, argv, shortopts, longopts, &index);
    if (c == -1) break;
    switch (c) {
      case 'h':
        fprintf(stderr, helpstring, programstring);
        exit(0);
      case 'v':
        fprintf(stderr, "%s (%s) %s\n", programstring, "vesk", VESK_VERSION);
        exit(0);
      case OPTION_STRICT:
        vesk_diag_set_strict(true);
        break;
      case OPTION_MODULE:
        vesk_set_module_output(true);
        break;
      case '?':  // the parser has said what is wrong; nothing is opened
        fprintf(stderr, helpstring, programstring);
        return 1;
      // Reached by -I, whose code prints as 0111.
      default:
        fprintf(stderr, "error: getopt returned character code 0%o\n", static_cast<unsigned>(c));
        if (c == 'I')
          fprintf(stderr, "note: -I is an option of veskpp, which reads the includes: veskpp -I DIR FILE | %s\n",
                  programstring);
        return 1;
    }
  }

  // With the loop skipped, optind is still 1, so everything after the program name counts. For
  // `vesk2lua --strict a b c`, argc is 5 and optind 2, which makes three operands, and argv[4],
  // `c`, is reported.
  int operands = argc - optind;
  if (operands > 2) {  // said as getopt says what is wrong with an option
    fprintf(stderr, "%s: extra operand '%s'\n", argv[0], argv[optind + 2]);
    fprintf(stderr, helpstring, programstring);
    return 1;
  }
  vesk_streams streams;
  if (!vesk_open_operands(argv + optind, operands, &streams)) return 1;
  vesk_analyze(streams.in, streams.out, streams.input_name);
  vesk_finish_output(streams.out);
  // Taken only after the output is finished; this status alone chooses between commit and discard,
  // and is also the exit status.
  int status = vesk_diag_finish();
  if (status == 0)
    vesk_commit_outputs();
  else
    vesk_discard_outputs();  // the previous output stays
  return status;
}
