// Diagnostics: the line formats, the cap with its count, --strict and the
// exit status.
#include "diag.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <libiberty/libiberty.h>

#include "chain_index.h"
#include "reader.h"
#include "token.h"

namespace {

// Warnings and errors take one path: report_waiting lets an earlier check write first, failed is
// set where the finding calls for it, and take_finding counts it and decides whether it is
// written. These variables carry the outcome to the notes that follow and to the end of the run,
// where the suppressed findings are counted and the status is given.
bool strict = false;
bool failed = false;
size_t findings = 0;       // written and suppressed
bool last_shown = false;   // whether the last finding was written: its notes follow it
vesk_followed followed = {nullptr, nullptr};

// Counts a finding; true when it is to be written.
bool take_finding(void) {
  // Counted before the comparison: the 100th finding is still written, while the 101st is only
  // counted and silences its notes through last_shown.
  findings++;
  last_shown = findings <= VESK_DIAG_CAP;
  return last_shown;
}

void write_line(vesk_position at, const char *kind, const char *format, va_list args) {
  vesk_print_position(stderr, at);
  fprintf(stderr, "%s: ", kind);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
}

void write_count(void) {
  // With 103 findings and a cap of 100 this reports 3; the test also keeps the unsigned
  // subtraction from wrapping.
  if (findings > VESK_DIAG_CAP) fprintf(stderr, "note: %zu more diagnostics were suppressed\n", findings - VESK_DIAG_CAP);
}

// What is waiting to be reported, before what comes next.
void report_waiting(void) {
  // The pointer is not cleared here, so a hook that reports a finding must first reset it, or it
  // would be called again without end.
  if (vesk_diag_before) vesk_diag_before();
}

}  // namespace

void (*vesk_diag_before)(void) = nullptr;

void vesk_diag_set_strict(bool on) { strict = on; }
bool vesk_diag_strict(void) { return strict; }

void vesk_print_position(FILE *fp, vesk_position at) {
  if (!at.file) return;
  if (!at.line)
    fprintf(fp, "%s: ", at.file);
  else
    fprintf(fp, "%s:%zu:%zu: ", at.file, at.line, at.column);
}

void vesk_warning(vesk_position at, const char *format, ...) {
  report_waiting();
  // Set before the cap is applied, so that a suppressed warning still fails a strict run.
  if (strict) failed = true;
  if (!take_finding()) return;
  va_list args;
  va_start(args, format);
  write_line(at, strict ? "error" : "warning", format, args);
  va_end(args);
}

void vesk_error(vesk_position at, const char *format, ...) {
  report_waiting();
  failed = true;
  if (!take_finding()) return;
  va_list args;
  va_start(args, format);
  write_line(at, "error", format, args);
  va_end(args);
}

void vesk_note(vesk_position at, const char *format, ...) {
  // Does not call report_waiting: a finding written now would come between this note and the one
  // it explains.
  if (!last_shown) return;
  va_list args;
  va_start(args, format);
  write_line(at, "note", format, args);
  va_end(args);
}

void vesk_fixed_warning(const char *text, vesk_position at, const char *note_format, ...) {
  report_waiting();
  if (strict) failed = true;
  if (!take_finding()) return;
  fprintf(stderr, "%s: %s\n", strict ? "error" : "warning", text);
  if (!at.file || !at.line) return;
  va_list args;
  va_start(args, note_format);
  write_line(at, "note", note_format, args);
  va_end(args);
}

void vesk_fatal_line(const char *format, ...) {
  report_waiting();
  failed = true;
  last_shown = true;  // its notes are shown, whatever the cap
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
}

void vesk_fatal(const char *note, const char *format, ...) {
  report_waiting();
  failed = true;
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  if (followed.in && followed.xt) {
    vesk_position at = vesk_diag_followed_position();
    if (at.file && at.line) {
      vesk_print_position(stderr, at);
      fprintf(stderr, "note: %s\n", note);
    }
  }
  vesk_exit_failure();
}

// Only the pointers are kept, so both objects must stay valid until another place is set; passing
// the returned value back restores the earlier one.
vesk_followed vesk_diag_follow(vesk_followed place) {
  vesk_followed before = followed;
  followed = place;
  return before;
}

vesk_position vesk_diag_followed_position(void) {
  if (!followed.in || !followed.xt) return {nullptr, 0, 0};
  return vesk_token_position(followed.in, followed.xt);
}

void vesk_exit_failure(void) {
  report_waiting();
  write_count();
  // exit runs the atexit handlers, which is how temporary output files get removed.
  exit(1);
}

int vesk_diag_finish(void) {
  report_waiting();
  write_count();
  return failed ? 1 : 0;
}

bool vesk_diag_failed(void) { return failed; }

size_t vesk_diag_count(void) { return findings; }

void vesk_diag_reset(void) {
  strict = failed = last_shown = false;
  findings = 0;
  followed = {nullptr, nullptr};
}

// ---- file names kept for the run ----

namespace {

// The copies, by the hash of the name, at most half the slots full: a run
// that reads many files keeps each name at the cost of one probe.
char **kept_slots = nullptr;
size_t kept_slot_count = 0, kept_count = 0;

// Takes over the pointer and checks for neither duplicates nor room: without an empty slot the
// probe would never end.
void keep_in(char **slots, size_t count, char *name) {
  size_t mask = count - 1, i = vesk_hash_name(name) & mask;
  while (slots[i]) i = (i + 1) & mask;
  slots[i] = name;
}

}  // namespace

const char *vesk_keep_file_name(const char *name) {
  if (!name) return nullptr;
  if (kept_slot_count) {
    size_t mask = kept_slot_count - 1;
    for (size_t i = vesk_hash_name(name) & mask; kept_slots[i]; i = (i + 1) & mask)
      if (strcmp(kept_slots[i], name) == 0) return kept_slots[i];
  }
  // Sixteen slots hold eight names; the ninth makes 18 > 16 and doubles the table. Names are
  // placed anew because the mask changes.
  if (2 * (kept_count + 1) > kept_slot_count) {
    size_t count = kept_slot_count ? 2 * kept_slot_count : 16;
    char **slots = static_cast<char **>(xcalloc(count, sizeof *slots));
    for (size_t i = 0; i < kept_slot_count; i++)
      if (kept_slots[i]) keep_in(slots, count, kept_slots[i]);
    free(kept_slots);
    kept_slots = slots;
    kept_slot_count = count;
  }
  char *copy = xstrdup(name);
  keep_in(kept_slots, kept_slot_count, copy);
  kept_count++;
  return copy;
}

// Every pointer that vesk_keep_file_name returned is invalid afterwards; the zeroed counts let a
// later call start a new table.
void vesk_free_kept_file_names(void) {
  for (size_t i = 0; i < kept_slot_count; i++) free(kept_slots[i]);
  free(kept_slots);
  kept_slots = nullptr;
  kept_slot_count = kept_count = 0;
}
