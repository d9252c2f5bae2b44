// The diagnostics module: the line forms, the cap and its count, --strict
// and the exit status the findings call for.
#include <gtest/gtest.h>

#include <string>

#include "diag.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

const vesk_position AT = {"in.vesk", 3, 7};
const vesk_position FILE_ONLY = {"in.vesk", 0, 0};
const vesk_position NOWHERE = {nullptr, 0, 0};

TEST(Diag, LineForms) {
  struct Case {
    const char *name;
    void (*emit)(void);
    bool strict;
    const char *expected;
    int status;
  };
  const Case cases[] = {
      {"warning", [] { vesk_warning(AT, "expected `%s', found `%s'", ":", "="); }, false,
       "in.vesk:3:7: warning: expected `:', found `='\n", 0},
      {"strict warning", [] { vesk_warning(AT, "x"); }, true, "in.vesk:3:7: error: x\n", 1},
      {"error", [] { vesk_error(AT, "y"); }, false, "in.vesk:3:7: error: y\n", 1},
      {"file only", [] { vesk_warning(FILE_ONLY, "z"); }, false, "in.vesk: warning: z\n", 0},
      {"no place", [] { vesk_warning(NOWHERE, "z"); }, false, "warning: z\n", 0},
      {"note", [] { vesk_warning(AT, "w"); vesk_note({"inc.vesk", 1, 2}, "included here"); }, false,
       "in.vesk:3:7: warning: w\ninc.vesk:1:2: note: included here\n", 0},
      {"fixed", [] { vesk_fixed_warning("obsolete style comment was found.", AT, "the word `%s'", "hp"); }, false,
       "warning: obsolete style comment was found.\nin.vesk:3:7: note: the word `hp'\n", 0},
      {"fixed, strict", [] { vesk_fixed_warning("obsolete style hint was found.", AT, "here"); }, true,
       "error: obsolete style hint was found.\nin.vesk:3:7: note: here\n", 1},
      {"fixed, no place", [] { vesk_fixed_warning("obsolete style hint was found.", FILE_ONLY, "here"); }, false,
       "warning: obsolete style hint was found.\n", 0},
      {"fatal line", [] { vesk_fatal_line("error: cannot find macro named `%s'", "M"); vesk_note(AT, "n"); }, false,
       "error: cannot find macro named `M'\nin.vesk:3:7: note: n\n", 1},
  };
  for (const Case &c : cases) {
    vesk_diag_reset();
    vesk_diag_set_strict(c.strict);
    CaptureStderr();
    c.emit();
    int status = vesk_diag_finish();
    EXPECT_EQ(GetCapturedStderr(), c.expected) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
  }
  vesk_diag_reset();
}

// After the cap, findings and their notes are counted, not written; a fatal
// line is written whatever the count.
TEST(Diag, CapCountsTheRest) {
  for (size_t n : {VESK_DIAG_CAP, VESK_DIAG_CAP + 1, VESK_DIAG_CAP + 5000}) {
    vesk_diag_reset();
    CaptureStderr();
    for (size_t i = 0; i < n; i++) {
      if (i % 2)
        vesk_fixed_warning("obsolete style comment was found.", AT, "n");
      else
        vesk_warning(AT, "w");
      vesk_note(AT, "n");
    }
    vesk_fatal_line("error: last");
    int status = vesk_diag_finish();
    std::string err = GetCapturedStderr();
    std::string expected;
    for (size_t i = 0; i < VESK_DIAG_CAP; i++)
      expected += i % 2 ? "warning: obsolete style comment was found.\nin.vesk:3:7: note: n\nin.vesk:3:7: note: n\n"
                        : "in.vesk:3:7: warning: w\nin.vesk:3:7: note: n\n";
    expected += "error: last\n";
    if (n > VESK_DIAG_CAP) expected += "note: " + std::to_string(n - VESK_DIAG_CAP) + " more diagnostics were suppressed\n";
    EXPECT_EQ(err, expected) << n;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(vesk_diag_count(), n);
  }
  vesk_diag_reset();
}

}  // namespace
