// The preprocessor's analyzer: directives, macro references, angle-bracket
// pairs and includes, and every other token written back out.
#include "analyzer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include <libiberty/libiberty.h>

#include "buffer.h"
#include "diag.h"
#include "expand.h"
#include "files.h"
#include "output.h"
#include "plain_run.h"
#include "reader.h"
#include "tokenizer.h"

namespace {

// Shared by every include level: a definition is complete before the next
// directive is read.
vesk_text name_buffer;
vesk_text definition_buffer;

// The files being processed, outermost first, told apart by identity.
struct open_file {
  dev_t device;
  ino_t inode;
  bool known;
};
open_file open_files[VESK_MAX_INCLUDE_DEPTH + 1];

vesk_path_list *included_files = nullptr;
bool line_markers = false;

// Where the output stands, for line markers: its line and column, and the
// source line and file that its current line came from.
struct output_place {
  size_t line, column;                 // 1-based line; bytes written on it
  long file;                           // the serial of the file that the last marker named (0: none yet)
  size_t marked_line, marked_source;   // the output line after the last marker, and its source line
};
long files_read = 0;  // serials of the files that levels read, from 1
output_place out_at;
long includes = 0;  // in this run

// For line markers: the place of the directive or macro reference whose
// result is being written, and the ends of the tokens of the \define body
// being read.
vesk_position made_at;
size_t *body_ends = nullptr;
size_t body_tokens = 0, body_room = 0;

open_file identity(FILE *fp) {
  struct stat st;
  if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) return {0, 0, false};
  return {st.st_dev, st.st_ino, true};
}

// Keeps the place of the output up to date with the n characters at s.
void follow_output(const char *s, size_t n) {
  for (const char *end = s + n;;) {
    const char *lf = static_cast<const char *>(memchr(s, '\n', static_cast<size_t>(end - s)));
    if (!lf) {
      out_at.column += static_cast<size_t>(end - s);
      return;
    }
    out_at.line++;
    out_at.column = 0;
    s = lf + 1;
  }
}

// Every write of this file goes through these, so that the place of the
// output is known when line markers are written.
void emit(vesk_writer *out, const char *s, size_t n) {
  vesk_write(out, s, n);
  if (line_markers) follow_output(s, n);
}

template <size_t N>
void emit(vesk_writer *out, const char (&s)[N]) {
  emit(out, s, N - 1);
}

void emit_char(vesk_writer *out, char c) {
  vesk_write_char(out, c);
  if (line_markers) follow_output(&c, 1);
}

void write_token(vesk_writer *out, const vesk_token *xt) {
  vesk_write_padded(out, xt->string, xt->length);
  vesk_write_char(out, ' ');
  if (line_markers) {
    if (xt->quote)  // only a string holds line feeds
      follow_output(xt->string, xt->length);
    else
      out_at.column += xt->length;
    out_at.column++;
  }
}

struct level;
void place_at(const level *lv, vesk_position at);

// The n characters at s, which a directive or a macro reference made: with
// line markers, at the directive's or reference's place.
void emit_made(level *lv, const char *s, size_t n);

struct level {
  vesk_reader *in;
  vesk_writer *out;
  vesk_path_list *search_path;
  vesk_definition_alist *macros;  // the macro table
  vesk_token *xt;
  int depth;            // 0 for the input named on the command line
  const level *parent;  // the level that included this one
  size_t include_at;    // offset of the \include in the parent's input
  long serial;          // this file's, for line markers
};

// ---- diagnostics ----

// Include directives named after a finding; the outer ones are counted.
constexpr int INCLUDES_NAMED = 10;

// Notes naming the include directives that led to lv's file, innermost
// first.
void note_includes(const level *lv) {
  int named = 0;
  for (const level *up = lv; up->parent; up = up->parent, named++) {
    if (named == INCLUDES_NAMED) {
      vesk_note({nullptr, 0, 0}, "and %d more files of includes around these", up->depth);
      return;
    }
    vesk_note(vesk_reader_position(up->parent->in, up->include_at), "included from here");
  }
}

// A malformed construct stops the file: what was expected, what was found,
// at the token found.  The rest of the file is lost, so the run fails.
void stop_file_at(level *lv, vesk_position at, bool at_end, const char *expected, const char *where) {
  vesk_error(at, "expected %s %s, found %s; the rest of this file is dropped", expected, where,
             vesk_describe_token(lv->xt, at_end).text);
  note_includes(lv);
}

void stop_file(level *lv, bool at_end, const char *expected, const char *where) {
  stop_file_at(lv, vesk_token_position(lv->in, lv->xt), at_end, expected, where);
}

// A fatal error at the current token: the fixed line, then where.
[[noreturn]] void fatal_here(level *lv, const char *note) {
  vesk_note(vesk_token_position(lv->in, lv->xt), "%s", note);
  note_includes(lv);
  vesk_exit_failure();
}

struct level;
int process(level *lv);

// Reads the next token of a construct; at the end of input the file
// stops, with the message of what was expected there.
bool read_any(level *lv, const char *expected, const char *where) {
  if (vesk_get_token(lv->in, lv->xt) != -1) return true;
  stop_file(lv, true, expected, where);
  return false;
}

// Reads the brace (or other punctuation) that a directive needs there.
bool expect(level *lv, int type, const char *expected, const char *where) {
  if (!read_any(lv, expected, where)) return false;
  if (lv->xt->type == type) return true;
  stop_file(lv, false, expected, where);
  return false;
}

// Reads a name that a directive needs there: a closing brace (the name
// left out) or a backslash (a macro reference, which is not expanded there)
// stops the file.
bool read_name(level *lv, const char *expected, const char *where) {
  if (!read_any(lv, expected, where)) return false;
  if (lv->xt->type != TT_RIGHT_BRACE && lv->xt->type != TT_BACKSLASH) return true;
  stop_file(lv, false, expected, where);
  return false;
}

bool process_begin(level *lv) {
  vesk_token *xt = lv->xt;
  if (!expect(lv, TT_LEFT_BRACE, "`{'", "after `\\begin'") || !read_name(lv, "a block name", "in `\\begin{'"))
    return false;
  if (xt->type == TT_RECORD) {
    emit_made(lv, "record ", 7);
    if (!expect(lv, TT_RIGHT_BRACE, "`}'", "after `\\begin{record'") ||
        !expect(lv, TT_LEFT_BRACE, "`{' and the record's name", "after `\\begin{record}'") ||
        !read_name(lv, "the record's name", "in `\\begin{record}{'"))
      return false;
    if (line_markers) place_at(lv, vesk_token_position(lv->in, xt));  // the name stands at its own place
    emit(lv->out, xt->string, xt->length);
    emit_char(lv->out, ' ');
    emit_made(lv, "{", 1);
    return expect(lv, TT_RIGHT_BRACE, "`}'", "after the record's name");
  }
  if (xt->type == TT_GLOBAL_DEF) {
    emit_made(lv, "global ", 7);
    emit_made(lv, "{", 1);
  } else {
    emit_made(lv, xt->string, xt->length);
    emit_char(lv->out, ' ');
    emit_made(lv, "{ ", 2);
  }
  return expect(lv, TT_RIGHT_BRACE, "`}'", "after the block name of `\\begin'");
}

bool process_end(level *lv) {
  if (!expect(lv, TT_LEFT_BRACE, "`{'", "after `\\end'") || !read_name(lv, "a block name", "in `\\end{'"))
    return false;
  emit_made(lv, "} ", 2);
  return expect(lv, TT_RIGHT_BRACE, "`}'", "after the block name of `\\end'");
}

// A file name as a fatal error shows it (vesk_message_name).
vesk_text shown_name;

bool is_directory(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The missing file's fixed line, then the include and every name tried, in
// the order of the search.  When a name tried is a directory, a line that
// says so stands in place of the fixed line, and the note names it one.
[[noreturn]] void include_not_found(level *lv, const char *name) {
  vesk_text tried = {};
  bool any_directory = false;
  for (const vesk_path_list *dir = lv->search_path; dir && !any_directory; dir = dir->next) {
    size_t n = strlen(dir->path);
    if (dir != lv->search_path && !n) continue;
    vesk_text_set(&tried, dir->path, n);
    if (n && dir->path[n - 1] != '/') vesk_text_append(&tried, "/", 1);
    vesk_text_append(&tried, name, strlen(name));
    any_directory = is_directory(tried.text);
  }
  const char *shown = vesk_message_name(name, &shown_name);
  if (any_directory)
    vesk_fatal_line("error: cannot include `%s': it is a directory", shown);
  else
    vesk_fatal_line("error: cannot find the file `%s'", shown);
  vesk_note(vesk_token_position(lv->in, lv->xt), "included here");
  note_includes(lv);
  for (const vesk_path_list *dir = lv->search_path; dir; dir = dir->next) {
    size_t n = strlen(dir->path);
    if (dir != lv->search_path && !n) continue;
    vesk_text_set(&tried, dir->path, n);
    if (n && dir->path[n - 1] != '/') vesk_text_append(&tried, "/", 1);
    vesk_text_append(&tried, name, strlen(name));
    vesk_note({nullptr, 0, 0}, "tried `%s'%s", vesk_message_name(tried.text, &shown_name),
              is_directory(tried.text) ? ", a directory" : "");
  }
  vesk_free_text(&tried);
  vesk_exit_failure();
}

bool process_include(level *lv) {
  vesk_token *xt = lv->xt;
  if (!expect(lv, TT_LEFT_BRACE, "`{'", "after `\\include'") ||
      !read_any(lv, "a file name in double quotes", "in `\\include{'"))
    return false;
  if (xt->type != TT_STRING) {
    stop_file(lv, false, "a file name in double quotes", "in `\\include{'");
    return false;
  }
  size_t include_at = xt->offset;
  char *name = xt->string + 1;
  if (xt->quote == '\'') {
    // The name is what stood between the single quotes: the tokenizer's
    // escapes for the converter come off again.
    size_t to = 0;
    for (size_t i = 1; i + 1 < xt->length; i++) name[to++] = xt->string[i] == '\\' ? xt->string[++i] : xt->string[i];
    name[to] = '\0';
  } else {
    *static_cast<char *>(memchr(name, '"', xt->length - 1)) = '\0';  // the token ends with one
  }
  FILE *included;  // the search opens each candidate once, and the file is read from there
  const char *path = vesk_find_file_from_path_list(lv->search_path, name, &included);
  if (!path) include_not_found(lv, name);
  if (!included) {
    vesk_fatal_line("error: cannot read input file: %s", path);
    fatal_here(lv, "included here");
  }
  open_file id = identity(included);
  for (int i = 0; i <= lv->depth; i++)
    if (id.known && open_files[i].known && open_files[i].device == id.device && open_files[i].inode == id.inode) {
      vesk_fatal_line("error: the file `%s' includes itself", vesk_message_name(name, &shown_name));
      fatal_here(lv, "included here");
    }
  if (vesk_is_output_file(fileno(included))) {
    vesk_fatal_line("error: the file `%s' is the output file", vesk_message_name(name, &shown_name));
    fatal_here(lv, "included here");
  }
  if (++includes > VESK_MAX_INCLUDES) {
    vesk_fatal_line("error: more than %ld includes in one run at `%s'", VESK_MAX_INCLUDES,
                    vesk_message_name(name, &shown_name));
    fatal_here(lv, "included here");
  }
  if (lv->depth + 1 > VESK_MAX_INCLUDE_DEPTH) {
    vesk_fatal_line("error: includes nested deeper than %d files at `%s'", VESK_MAX_INCLUDE_DEPTH,
                    vesk_message_name(name, &shown_name));
    fatal_here(lv, "included here");
  }
  open_files[lv->depth + 1] = id;
  if (included_files) vesk_add_path_list(included_files, path);
  emit(lv->out, "\n\n");
  vesk_reader *in = vesk_new_reader(included, path);
  level inner = {in, lv->out, lv->search_path, lv->macros, nullptr, lv->depth + 1, lv, include_at, ++files_read};
  process(&inner);
  vesk_free_reader(in);
  fclose(included);
  return expect(lv, TT_RIGHT_BRACE, "`}'", "after the file name of `\\include'");
}

bool process_define(level *lv) {
  vesk_token *xt = lv->xt;
  if (!expect(lv, TT_LEFT_BRACE, "`{'", "after `\\define'") || !read_name(lv, "a macro name", "in `\\define{'"))
    return false;
  vesk_text_set(&name_buffer, xt->string, xt->length);
  vesk_position name_at = vesk_token_position(lv->in, xt);
  if (xt->type != TT_SPECIFIER)  // stored all the same, as it always was
    vesk_warning(vesk_token_position(lv->in, xt),
                 "expected a macro name that a reference can use (a letter or `_', then letters, digits and `_', "
                 "and no keyword) in `\\define{', found %s; it can never be referred to",
                 vesk_describe_token(xt, false).text);
  if (!expect(lv, TT_RIGHT_BRACE, "`}'", "after the macro name of `\\define'") ||
      !expect(lv, TT_LEFT_BRACE, "`{' and the macro's body", "after `\\define{NAME}'"))
    return false;
  vesk_text_set(&definition_buffer, "", 0);
  body_tokens = 0;
  long depth = 1;
  for (;;) {
    if (!read_any(lv, "`}'", "to end the body of `\\define' (the macro is not stored)"))
      return false;
    if (xt->type == TT_LEFT_BRACE) depth++;
    if (xt->type == TT_RIGHT_BRACE && --depth == 0) break;
    if (definition_buffer.length) vesk_text_append(&definition_buffer, " ", 1);
    vesk_text_append(&definition_buffer, xt->string, xt->length);
    if (line_markers) {
      if (body_tokens == body_room) {
        body_room = body_room ? 2 * body_room : 64;
        body_ends = static_cast<size_t *>(xrealloc(body_ends, body_room * sizeof *body_ends));
      }
      body_ends[body_tokens++] = definition_buffer.length;
    }
  }
  // The first definition of a name is the one found.  One from the command
  // line is meant to win over the sources' defaults, and the same body
  // given again (a file included twice) changes nothing: neither is told.
  const vesk_definition_alist *first = vesk_find_macro(lv->macros, name_buffer.text);
  if (first && first->defined_at.file && strcmp(first->definition, definition_buffer.text) != 0) {
    vesk_text shown = {};
    const char *name = vesk_message_name(name_buffer.text, &shown);
    vesk_warning(name_at, "the macro `%s' is defined again with another body; the first definition is used", name);
    vesk_note(first->defined_at, "the first definition of `%s'", name);
    note_includes(lv);
    vesk_free_text(&shown);
  }
  name_at.file = vesk_keep_file_name(name_at.file);  // the reader goes with its file
  vesk_add_definition_alist_tokens(lv->macros, name_buffer.text, definition_buffer.text, body_ends,
                                   line_markers ? body_tokens : 0, name_at);
  return true;
}

// With line markers, a macro's tokens each at the reference's place; a
// definition from the command line, whose tokens are not known, as one.
void expand_placed(level *lv, const vesk_definition_alist *macro) {
  const char *text = macro->definition;
  size_t start = 0;
  for (size_t i = 0; i < macro->token_count; i++) {
    size_t end = macro->token_ends[i];
    emit_made(lv, text + start, end - start);
    emit_char(lv->out, ' ');
    start = end + 1;
  }
  if (!macro->token_count) {
    if (macro->definition_length) emit_made(lv, text, macro->definition_length);
    emit_char(lv->out, ' ');
  }
}

bool process_directive(level *lv) {
  made_at = vesk_token_position(lv->in, lv->xt);
  const char *expected = "begin, end, include, define or a macro name";
  if (!read_any(lv, expected, "after `\\'")) return false;
  switch (lv->xt->type) {
    case TT_BEGIN: return process_begin(lv);
    case TT_END: return process_end(lv);
    case TT_INCLUDE: return process_include(lv);
    case TT_DEFINE: return process_define(lv);
    case TT_SPECIFIER: {
      const vesk_definition_alist *macro = vesk_find_macro(lv->macros, lv->xt->string);
      if (!macro) {
        vesk_fatal_line("error: cannot find macro named `%s'", lv->xt->string);
        fatal_here(lv, "referred to here");
      }
      if (line_markers)
        expand_placed(lv, macro);
      else
        vesk_expand_macro(lv->out, macro);
      return true;
    }
    default:
      stop_file(lv, false, expected, "after `\\'");
      return false;
  }
}

// A pair that is cut short is reported at its "<", with the tokens read.
bool process_pair(level *lv) {
  vesk_token *xt = lv->xt;
  vesk_position at = vesk_token_position(lv->in, xt);
  if (vesk_get_token(lv->in, xt) == -1) {
    stop_file_at(lv, at, true, "two tokens and `>'", "after `<'");
    return false;
  }
  char first[VESK_MESSAGE_TEXT + 4], second[VESK_MESSAGE_TEXT + 4], pair[2 * VESK_MESSAGE_TEXT + 24];
  vesk_message_text(xt->string, xt->length, first);
  if (vesk_get_token(lv->in, xt) == -1) {  // A is dropped
    snprintf(pair, sizeof pair, "after `< %s'", first);
    stop_file_at(lv, at, true, "a second token and `>'", pair);
    return false;
  }
  if (line_markers) place_at(lv, vesk_token_position(lv->in, xt));  // at its own place
  write_token(lv->out, xt);  // B stays
  snprintf(pair, sizeof pair, "after `< %s %s'", first, vesk_message_text(xt->string, xt->length, second));
  bool at_end = vesk_get_token(lv->in, xt) == -1;
  if (!at_end && xt->type == TT_GREATER_THAN) return true;
  stop_file_at(lv, at, at_end, "`>'", pair);
  return false;
}

// In line-marker mode: a marker in front of the token that begins a
// top-level item when the output's line would not be the token's source
// line, else its line feeds; then blanks up to its source column.
void place_token(level *lv) {
  vesk_writer *out = lv->out;
  vesk_position at = vesk_token_position(lv->in, lv->xt);
  size_t newlines = static_cast<size_t>(lv->xt->newlines);
  size_t line = out_at.line + newlines;
  if (out_at.file != lv->serial || !at.line || at.line != out_at.marked_source + (line - out_at.marked_line) ||
      (!newlines && out_at.column >= at.column)) {  // the line would not reach it: a longer text went before
    if (out_at.column) emit_char(out, '\n');
    size_t n;
    char *marker = vesk_marker_text(at.line ? at.line : 1, at.file, &n);
    emit(out, marker, n);
    free(marker);
    out_at.file = lv->serial;
    out_at.marked_line = out_at.line;
    out_at.marked_source = at.line;
  } else {
    for (size_t i = 0; i < newlines; i++) emit_char(out, '\n');
  }
  for (; out_at.column + 1 < at.column; out_at.column++) vesk_write_char(out, ' ');
}

// In line-marker mode: the output put at the place at, on the current
// line when it maps to at's line and has not passed its column, else after
// a marker.
void place_at(const level *lv, vesk_position at) {
  if (!at.line) return;
  vesk_writer *out = lv->out;
  size_t source_line = out_at.marked_source + (out_at.line - out_at.marked_line);
  if (out_at.file != lv->serial || at.line != source_line || out_at.column >= at.column) {
    if (out_at.column) emit_char(out, '\n');
    size_t n;
    char *marker = vesk_marker_text(at.line, at.file, &n);
    emit(out, marker, n);
    free(marker);
    out_at.file = lv->serial;
    out_at.marked_line = out_at.line;
    out_at.marked_source = at.line;
  }
  for (; out_at.column + 1 < at.column; out_at.column++) vesk_write_char(out, ' ');
}

void emit_made(level *lv, const char *s, size_t n) {
  if (line_markers) place_at(lv, made_at);
  emit(lv->out, s, n);
}

int process(level *lv) {
  lv->xt = vesk_create_token();
  vesk_token *xt = lv->xt;
  vesk_followed outer = vesk_diag_follow({lv->in, xt});
  int result = 0;
  for (;;) {
    // Most tokens; the rest go the whole way below, which alone keeps the
    // place of the output for line markers.
    if (vesk_fast_paths && !line_markers) vesk_copy_plain_tokens(lv->in, lv->out, lv->macros);
    if (vesk_get_token(lv->in, xt) == -1) {
      emit_char(lv->out, '\n');
      result = 1;
      break;
    }
    if (line_markers)
      place_token(lv);
    else
      for (int i = 0; i < xt->newlines; i++) vesk_write_char(lv->out, '\n');
    bool ok = true;
    if (xt->type == TT_BACKSLASH)
      ok = process_directive(lv);
    else if (xt->type == TT_LESS_THAN)
      ok = process_pair(lv);
    else
      write_token(lv->out, xt);
    if (!ok) break;
  }
  vesk_diag_follow(outer);
  vesk_destroy_token(xt);
  return result;
}

}  // namespace

void vesk_record_included_files(vesk_path_list *included) { included_files = included; }

void vesk_write_line_markers(bool on) { line_markers = on; }

int vesk_process_macro(FILE *fp, FILE *fp2, vesk_path_list *xlist, vesk_definition_alist *xalist,
                       const char *input_name) {
  open_files[0] = identity(fp);
  vesk_reader *in = vesk_new_reader(fp, input_name);
  vesk_writer *out = vesk_new_writer(fp2);
  out_at = {1, 0, 0, 1, 1};
  level top = {in, out, xlist, xalist, nullptr, 0, nullptr, 0, ++files_read};
  int result = process(&top);

  vesk_free_writer(out);
  vesk_free_reader(in);
  return result;
}
