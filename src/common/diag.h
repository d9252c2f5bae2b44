// Diagnostics of both programs: one line each on standard error,
// "FILE:LINE:COL: warning: MESSAGE" (or error:, note:), at most
// VESK_DIAG_CAP findings per run and one line counting the rest, and the
// exit status that they call for.
#ifndef VESK_DIAG_H
#define VESK_DIAG_H

#include <cstddef>
#include <cstdio>

// A place in an input: line and column are 1-based, the column counted in
// bytes.  line 0: the file is known, the line is not; file null: nothing
// is known.
struct vesk_position {
  const char *file;
  size_t line, column;
};

// Findings written in one run; the rest are counted.
constexpr size_t VESK_DIAG_CAP = 100;

// Called before each finding, fatal line and end of the run: a check that
// finishes a look-up after reading on writes its finding then, so that the
// findings keep the order of the input.  Null when none is waiting.
extern void (*vesk_diag_before)(void);

// --strict: every warning is written as an error and fails the run.
void vesk_diag_set_strict(bool strict);
bool vesk_diag_strict(void);

// A located warning: input was dropped, and the run goes on.  The message
// says what was expected and what was found.  Under --strict it reads
// "error:" and the run ends with status 1.
void vesk_warning(vesk_position at, const char *format, ...) __attribute__((format(printf, 2, 3)));

// A located error that lets the run go on to the end, with status 1.
void vesk_error(vesk_position at, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Context for the finding just written: shown when that one was.
void vesk_note(vesk_position at, const char *format, ...) __attribute__((format(printf, 2, 3)));

// A warning whose text is fixed ("obsolete style comment was found."),
// on a line of its own as "warning: TEXT", then a note at its place when
// that is known.  Capped like every finding.
void vesk_fixed_warning(const char *text, vesk_position at, const char *note_format, ...)
    __attribute__((format(printf, 3, 4)));

// A fatal error: its fixed line (the whole formatted text, "error: ..."),
// never capped; notes may follow, then vesk_exit_failure.
void vesk_fatal_line(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A fatal error at the token followed (vesk_diag_follow): the fixed line,
// a note "FILE:LINE:COL: note: NOTE" at that token, and the end of the run.
[[noreturn]] void vesk_fatal(const char *note, const char *format, ...) __attribute__((format(printf, 2, 3)));

struct vesk_reader;
struct vesk_token;
// The token that fatal errors point at: the one read last from in.  Null
// for none.  Returns the one followed before.
struct vesk_followed {
  vesk_reader *in;
  const vesk_token *xt;
};
vesk_followed vesk_diag_follow(vesk_followed place);

// The place of the token followed; the file alone, or nothing, when that
// is all that is known.
vesk_position vesk_diag_followed_position(void);

// Ends the run with status 1, after the count of suppressed findings.
[[noreturn]] void vesk_exit_failure(void);

// The run is over: writes the count of suppressed findings and returns the
// exit status that the findings call for, 0 or 1.
int vesk_diag_finish(void);

// Whether a finding so far fails the run (an error, or a warning under
// --strict).
bool vesk_diag_failed(void);

// The findings written and suppressed so far (for tests).
size_t vesk_diag_count(void);

// Starts a new run: no findings, not strict (for tests and fuzzing).
void vesk_diag_reset(void);

// Writes "FILE:LINE:COL: " for at, "FILE: " when the line is unknown,
// nothing when the file is.
void vesk_print_position(FILE *fp, vesk_position at);

// A copy of a file name that lives until vesk_free_kept_file_names, for
// places kept after their reader is gone; the same name gives the same
// copy.
const char *vesk_keep_file_name(const char *name);
void vesk_free_kept_file_names(void);

#endif
