// vesk2lua: converts vesk text to a Lua chunk.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>

#include "analyzer.h"
#include "files.h"
#include "output.h"

namespace {

const char programstring[] = "vesk2lua";
const char *const helpstring =
    "Usage: %s [options]\n"
    "Options:\n"
    "  -v, --version            output version information and exit\n"
    "  -h, --help               display this help and exit\n";
const char shortopts[] = "vhI:";
const struct option longopts[] = {
    {"version", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int main(int argc, char **argv) {
  for (;;) {
    int index = 0;
    int c = getopt_long(argc, argv, shortopts, longopts, &index);
    if (c == -1) break;
    switch (c) {
      case 'h':
        fprintf(stderr, helpstring, programstring);
        exit(0);
      case 'v':
        fprintf(stderr, "%s (%s) %s\n", programstring, "vesk", "0.1.1");
        exit(0);
      case '?':
        break;
      default:
        fprintf(stderr, "error: getopt returned character code 0%o\n", static_cast<unsigned>(c));
        return 1;
    }
  }

  FILE *in = stdin, *out = stdout;
  const char *input_name = "standard input";
  int operands = argc - optind;
  if (operands > 2) {
    fprintf(stderr, helpstring, programstring);
    return 1;
  }
  if (operands >= 1) {
    input_name = argv[optind];
    in = vesk_open_input(input_name);
    if (!in) {
      fprintf(stderr, "cannot open input file: %s\n", input_name);
      return 1;
    }
  }
  if (operands == 2) {
    out = fopen(argv[optind + 1], "wt");
    if (!out) {
      fprintf(stderr, "cannot open output file: %s\n", argv[optind + 1]);
      return 1;
    }
    vesk_set_output_name(argv[optind + 1]);
  }
  setvbuf(out, nullptr, _IONBF, 0);  // the worker buffers its output itself
  vesk_analyze(in, out, input_name);
  vesk_finish_output(out);
  return 0;
}
