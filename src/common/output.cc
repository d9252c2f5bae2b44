#include "output.h"

#include <cstdlib>

namespace {
const char *output_name = "standard output";
}

void vesk_set_output_name(const char *name) { output_name = name; }

void vesk_check_output(FILE *fp) {
  if (ferror_unlocked(fp)) {
    fprintf(stderr, "error: cannot write output file: %s\n", output_name);
    exit(1);
  }
}

void vesk_finish_output(FILE *fp) {
  if (fflush(fp) != 0) {
    fprintf(stderr, "error: cannot write output file: %s\n", output_name);
    exit(1);
  }
  vesk_check_output(fp);
}
