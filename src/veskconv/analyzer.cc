// The converter's grammar: the document walker and the analysis of
// definition and data blocks.  Definitions go into the trees; data goes out
// at once through the Lua writer, with the value-run and variable-run
// kernels taking the runs of plain values when the fast paths are built.
#include "analyzer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include <libiberty/libiberty.h>

#include "buffer.h"
#include "config.h"
#include "diag.h"
#include "lua_shape.h"
#include "lua_writer.h"
#include "output.h"
#include "reader.h"
#include "schema.h"
#include "tokenizer.h"
#include "tree.h"
#include "value_run.h"
#include "variable_run.h"

namespace {

// Struct and array values, member blocks and class bodies nest no deeper:
// each level is a call, and the stack must hold them all.
constexpr int MAX_NESTING = 1000;

// ORDER PRIMITIVES: "select" is recognised before the table is consulted.
constexpr std::string_view primitives[] = {"int", "long", "short", "float", "double",
                                           "single", "string", "select", "KEY", "ID"};
constexpr int number_of_primitives = sizeof primitives / sizeof primitives[0];

// The name of the variable being written.
vesk_text name_buffer;

// The choices of the select being read.
vesk_text choices_buffer;

// The data block being read, counted from 1: a variable given a value in
// it has this serial in `given'.
unsigned data_serial = 0;

std::string_view text(const vesk_token *xt) { return {xt->string, xt->length}; }

// ---- diagnostics ----

// Set while a stretch of dropped input is being passed over: it draws one
// warning, at its first token.
bool dropping = false;
// Set once the stretch has left the Lua unfinished: the values around a
// value cut short are cut short by the same token, and need no error each.
bool dropping_unfinished = false;

vesk_position place(vesk_reader *in, const vesk_token *xt) { return vesk_token_position(in, xt); }

// A token where none belongs, read as an old-style comment: today's fixed
// line, and a note at its place saying why.
void warn_comment(vesk_reader *in, const vesk_token *xt, const char *why) {
  vesk_fixed_warning("obsolete style comment was found.", place(in, xt), "%s %s; it is dropped",
                     vesk_describe_token(xt, false).text, why);
}

// Input dropped: the first of a stretch is reported, at the token found
// (at_end: the end of input), saying what was expected there.
void drop(vesk_reader *in, const vesk_token *xt, bool at_end, const char *expected, const char *rest) {
  if (!dropping)
    vesk_warning(place(in, xt), "expected %s, found %s; %s", expected, vesk_describe_token(xt, at_end).text, rest);
  dropping = true;
}

// A token that ends a block early: reported as a drop, or, inside a stretch
// already reported, by a note that says where the block ended.
void drop_ends(vesk_reader *in, const vesk_token *xt, bool at_end, const char *expected, const char *rest,
               const char *block) {
  if (!dropping) {
    char in_block[160];
    snprintf(in_block, sizeof in_block, "%s in the %s", expected, block);
    drop(in, xt, at_end, in_block, rest);
    return;
  }
  if (!at_end)
    vesk_note(place(in, xt), "%s ends the %s early, where %s was due; the rest of it is dropped",
              vesk_describe_token(xt, false).text, block, expected);
}

// Input that fits again: the next drop is reported.
void accept(void) { dropping = dropping_unfinished = false; }

// A word that looks like a number but is none, as `1e30' or `007': a note
// with the number meant, when an exponent's sign put in or zeros taken out
// of the front make one.
__attribute__((cold)) void note_number_form(vesk_reader *in, const vesk_token *xt) {
  std::string_view s(xt->string, xt->length);
  if (xt->type != TT_UNKNOWN || xt->quote || s.size() > 64) return;
  size_t p = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  bool digit = p < s.size() && s[p] >= '0' && s[p] <= '9';
  bool point_digit = p + 1 < s.size() && s[p] == '.' && s[p + 1] >= '0' && s[p + 1] <= '9';
  if (!digit && !point_digit) return;
  char meant[2 * 64 + 1];
  size_t n = 0, q = p;
  if (p) meant[n++] = s[0];
  bool zeros = false, sign = false;
  while (q + 1 < s.size() && s[q] == '0' && s[q + 1] >= '0' && s[q + 1] <= '9') q++, zeros = true;
  for (; q < s.size(); q++) {
    meant[n++] = s[q] == 'E' ? 'e' : s[q];
    if ((s[q] == 'e' || s[q] == 'E') && q + 1 < s.size() && s[q + 1] >= '0' && s[q + 1] <= '9') {
      meant[n++] = '+';
      sign = true;
    }
  }
  meant[n] = '\0';  // the classification reads one byte past the word
  size_t exponent;
  if ((!sign && !zeros) || vesk_number_type(meant, n, n + 1, &exponent) == TT_UNKNOWN) {
    vesk_note(place(in, xt), "a number is written as an integer (`-12') or a float with a point or a signed exponent "
                             "(`0.5', `1e+5')");
    return;
  }
  const char *why = sign && zeros ? "an exponent takes its sign, and a number does not begin with 0 before a digit"
                    : sign        ? "an exponent takes its sign"
                                  : "a number does not begin with 0 before a digit";
  vesk_note(place(in, xt), "%s: `%s' is a number", why, meant);
}

// Input dropped where the Lua written waits for it: an error, also in a
// stretch that a warning began, once per stretch.
void drop_unfinished(vesk_reader *in, const vesk_token *xt, bool at_end, const char *expected) {
  if (!dropping_unfinished) {
    vesk_lua_unfinished(place(in, xt), "expected %s, found %s", expected, vesk_describe_token(xt, at_end).text);
    if (!at_end) note_number_form(in, xt);
  }
  dropping = dropping_unfinished = true;
}

void check_depth(int depth) {
  if (depth > MAX_NESTING) {
    if (vesk_diag_before) vesk_diag_before();  // what waits to be reported comes first
    fprintf(stderr, "error: nesting deeper than %d levels\n", MAX_NESTING);
    exit(1);
  }
}

void copy_name(const vesk_token *xt) { vesk_text_set(&name_buffer, xt->string, xt->length); }

// A struct or array value opens one more table in the Lua chunk.
void check_value_depth(void) {
  if (vesk_lua_depth() >= VESK_LUA_MAX_DEPTH) {
    if (vesk_diag_before) vesk_diag_before();
    fprintf(stderr, "error: nesting deeper than %d levels\n", VESK_LUA_MAX_DEPTH);
    exit(1);
  }
}

// Whether the module form is written (vesk2lua --module).
bool module_output = false;

bool is_scalar(const vesk_token *xt) {
  return xt->type == TT_STRING || xt->type == TT_INTEGER || xt->type == TT_FLOAT;
}

bool is(const vesk_token *xt, std::string_view word) { return text(xt) == word; }

// ---- definitions ----

bool next(vesk_reader *in, vesk_token *xt) { return vesk_get_token(in, xt) != -1; }

int analyze_def_items(vesk_reader *in, vesk_writer *out, vesk_token *xt, vesk_def_node *defroot,
                      vesk_def_node *classroot, int depth);

// A definition block from its opening brace; `opener' names what stands
// before it, for the message when the brace is missing (a class's, `class
// NAME :', is made only then: most runs write no message).
int vesk_analyze_def(vesk_reader *in, vesk_writer *out, vesk_token *xt, vesk_def_node *defroot,
                     vesk_def_node *classroot, int depth, const char *opener, const char *class_name = nullptr) {
  bool more = next(in, xt);
  if (!more || xt->type != TT_LEFT_BRACE) {
    char expected[128];
    if (class_name)
      snprintf(expected, sizeof expected, "`{' after `class %.40s :'", class_name);
    else
      snprintf(expected, sizeof expected, "`{' after %s", opener);
    drop(in, xt, !more, expected, more ? "it is dropped" : "the block is empty");
    return 0;
  }
  return analyze_def_items(in, out, xt, defroot, classroot, depth);
}

void analyze_class(vesk_reader *in, vesk_writer *out, vesk_token *xt, vesk_def_node *classroot, int depth) {
  if (!next(in, xt)) {
    drop(in, xt, true, "a class name after `class'", "nothing is declared");
    return;
  }
  vesk_position at = place(in, xt);
  at.file = vesk_keep_file_name(at.file);
  const vesk_def_node *first = vesk_value_checks ? vesk_find_def_node_by_name(classroot, xt->string) : nullptr;
  if (first) {
    vesk_warning(at, "class `%.60s' is declared twice; the first declaration is used", first->name);
    vesk_note(vesk_schema_of(first)->declared, "the first declaration of `%.60s'", first->name);
  }
  vesk_def_node *node = vesk_add_child_def_node(classroot, xt->string);
  vesk_set_member_schema(node, VESK_TYPE_NONE, nullptr, 0, at);
  bool more = next(in, xt);
  if (!more || xt->type != TT_COLON) {
    char expected[128];
    snprintf(expected, sizeof expected, "`:' after the class name `%.40s'", node->name);
    drop(in, xt, !more, expected, "the class has no members, and the token is dropped");
    return;
  }
  node->open = true;
  vesk_analyze_def(in, out, xt, node, classroot, depth + 1, nullptr, node->name);
  node->open = false;
}

// Returns whether the choices were read to their `}': without them
// nothing is checked.
bool analyze_select(vesk_reader *in, vesk_token *xt, vesk_def_node *member) {
  bool more = next(in, xt);
  if (!more || xt->type != TT_LEFT_BRACE) {
    drop(in, xt, !more, "`{' after `select'", "it is dropped");
    return false;
  }
  choices_buffer.length = 0;
  while ((more = next(in, xt)) && xt->type == TT_STRING) vesk_add_choice(&choices_buffer, xt);
  vesk_set_def_choices(member, choices_buffer.text, choices_buffer.length);
  if (!more || xt->type != TT_RIGHT_BRACE) {
    drop(in, xt, !more, "a choice in quotes or `}' in `select { ... }'", "the choices end here, and the token is dropped");
    return false;
  }
  return true;
}

const vesk_def_node *copy_class(vesk_def_node *member, vesk_def_node *classroot, const vesk_token *xt) {
  vesk_def_node *cls = vesk_find_def_node_by_name_or_exit(classroot, xt->string);
  if (cls->open) vesk_fatal("used here", "error: class `%s' is used as a member type inside its own body", cls->name);
  vesk_copy_child_def_node(member, cls);
  return cls;
}

// A member whose name its block already holds: the data fills both by
// position, and a variable is looked up as the first.
void warn_declared_twice(vesk_def_node *defroot, const vesk_def_node *first, vesk_position at) {
  bool root = vesk_schema_of(defroot)->type == VESK_TYPE_NONE && !defroot->open;  // "def" or "header"
  if (root)
    vesk_warning(at, "`%.60s' is declared twice in `%.60s'; its data is checked against the first", first->name,
                 defroot->name);
  else
    vesk_warning(at, "`%.60s' is declared twice in `%.60s'; a struct value fills both, and Lua keeps the last",
                 first->name, defroot->name);
  vesk_note(vesk_schema_of(first)->declared, "the first declaration of `%.60s'", first->name);
}

void analyze_member(vesk_reader *in, vesk_writer *out, vesk_token *xt, vesk_def_node *defroot,
                    vesk_def_node *classroot, int depth) {
  vesk_position at = place(in, xt);
  at.file = vesk_keep_file_name(at.file);
  const vesk_def_node *first = vesk_find_def_node_by_name(defroot, xt->string);
  if (first && vesk_value_checks) warn_declared_twice(defroot, first, at);
  vesk_def_node *member = vesk_add_child_def_node(defroot, xt->string);
  member->repeated = first != nullptr;
  vesk_set_member_schema(member, VESK_TYPE_NONE, nullptr, 0, at);  // until its type is read
  int arrays = 0;
  char expected[128];
  bool more = next(in, xt);
  while (more && xt->type == TT_LEFT_BRACKET) {
    more = next(in, xt);
    if (!more || xt->type != TT_RIGHT_BRACKET) {
      snprintf(expected, sizeof expected, "`]' after `%.40s['", member->name);
      drop(in, xt, !more, expected, "the member has no type, and the token is dropped");
      return;
    }
    arrays++;
    more = next(in, xt);
  }
  if (!more || xt->type != TT_COLON) {
    snprintf(expected, sizeof expected, "`:' after the member `%.40s'", member->name);
    bool reported = !dropping;
    drop(in, xt, !more, expected,
         more ? "the member has no type; the token is dropped, and the next one is read as a new item"
              : "the member has no type");
    std::string_view name(member->name);
    if (reported && more && xt->type == TT_LEFT_BRACE && !arrays &&
        (name == "data" || name == "def" || name == "global" || name == "header" || name == "record" ||
         name == "unit"))
      vesk_note(at, "`%s' begins a block: the definition block before it may lack its `}'", member->name);
    return;
  }
  if (!next(in, xt)) {
    snprintf(expected, sizeof expected, "a type after `%.40s :'", member->name);
    drop(in, xt, true, expected, "the member has no type");
    return;
  }
  if (xt->type == TT_LEFT_BRACE) {
    check_depth(depth + 1);
    vesk_set_member_schema(member, VESK_TYPE_STRUCT, nullptr, arrays, at);
    analyze_def_items(in, out, xt, member, classroot, depth + 1);
  } else if (xt->type == TT_SPECIFIER) {
    if (is(xt, "select")) {
      bool read = analyze_select(in, xt, member);
      vesk_set_member_schema(member, read ? VESK_TYPE_SELECT : VESK_TYPE_NONE, nullptr, arrays, at);
      return;
    }
    for (int i = 0; i < number_of_primitives; i++)
      if (is(xt, primitives[i])) {
        vesk_set_member_schema(member, static_cast<vesk_member_type>(VESK_TYPE_INT + i), nullptr, arrays, at);
        return;
      }
    vesk_set_member_schema(member, VESK_TYPE_CLASS, copy_class(member, classroot, xt), arrays, at);
  } else {
    snprintf(expected, sizeof expected, "a type after `%.40s :'", member->name);
    drop(in, xt, false, expected, "the member has no type, and the token is dropped");
  }
}

// The items of a block whose opening brace has been read.
int analyze_def_items(vesk_reader *in, vesk_writer *out, vesk_token *xt, vesk_def_node *defroot,
                      vesk_def_node *classroot, int depth) {
  check_depth(depth);
  for (;;) {
    if (!next(in, xt)) {
      drop(in, xt, true, "`}' to end the definition block", "the block ends here");
      return 1;
    }
    switch (xt->type) {
      case TT_RIGHT_BRACE:
        accept();
        return 1;
      case TT_LEFT_BRACKET: {
        vesk_token_name opened = vesk_describe_token(xt, false);
        (void)opened;
        bool more;
        while ((more = next(in, xt)) && xt->type != TT_RIGHT_BRACKET) {
        }
        if (!more) drop(in, xt, true, "the `]' that ends a bracketed note", "the definitions end here");
        break;
      }
      case TT_STRING:
        vesk_fixed_warning("obsolete style hint was found.", place(in, xt), "the string %s is dropped",
                           vesk_describe_token(xt, false).text);
        break;
      case TT_SPECIFIER:
        accept();
        if (is(xt, "class"))
          analyze_class(in, out, xt, classroot, depth);
        else
          analyze_member(in, out, xt, defroot, classroot, depth);
        break;
      default:
        drop_ends(in, xt, false, "a member, `class', `[' or `}'", "the rest of the block is dropped", "definition block");
        return 0;
    }
  }
}

// ---- data ----

// The value writers take, beside the definition node, the level of their
// checks (schema.h): for a struct value 0, for an array value the level of
// its elements in the definition, -1 when nothing in it is checked; and
// `element': the struct value is an element of an array.
int vesk_analyze_data_variable_value_array(vesk_reader *in, vesk_writer *out, vesk_token *xt,
                                           vesk_def_node *defroot, int depth, int level);
int vesk_analyze_data_variable_value_struct(vesk_reader *in, vesk_writer *out, vesk_token *xt,
                                            vesk_def_node *defroot, int depth, int level, bool element);

// The fast paths of a struct or array value: the kernel's runs, and the
// nested values they open (of the field's shape in a struct, of the
// element's in an array), with the levels of their checks.  True when a run
// closed the value.
VESK_ALWAYS_INLINE bool copy_value_runs(vesk_reader *in, vesk_writer *out, vesk_token *xt, vesk_value_run *run,
                                        int depth) {
  int level = run->level;
  for (;;) {
    if (!vesk_lua_begin_run(run)) return false;  // the writer takes the next value itself
    vesk_run_end end = vesk_copy_value_run(in, out, run);
    vesk_lua_end_run(run, end);
    switch (end) {
      case VESK_RUN_CLOSED: return true;
      case VESK_RUN_OPENS_STRUCT:
        if (run->keyed)
          vesk_analyze_data_variable_value_struct(in, out, xt, run->field, depth + 1, level, false);
        else
          vesk_analyze_data_variable_value_struct(in, out, xt, run->fields, depth + 1, level < 0 ? -1 : 0, true);
        continue;
      case VESK_RUN_OPENS_ARRAY:
        if (run->keyed)
          vesk_analyze_data_variable_value_array(in, out, xt, run->field, depth + 1, level < 0 ? -1 : 1);
        else
          vesk_analyze_data_variable_value_array(in, out, xt, run->fields, depth + 1, level < 0 ? -1 : level + 1);
        continue;
      case VESK_RUN_STOPPED: return false;
    }
  }
}

// The values of a struct value after its opening brace; level: 0 when its
// fields are checked, else -1; element: it is an element of an array.
int struct_values(vesk_reader *in, vesk_writer *out, vesk_token *xt, vesk_def_node *defroot, int depth, int level,
                  bool element) {
  vesk_value_run run{};
  run.fields = defroot;
  run.keyed = true;
  run.level = level >= 0 && vesk_value_checks ? 0 : -1;
  int inner = run.level;  // the fields are checked against their own definitions
  char expected[160];
  for (;;) {
    if (vesk_fast_paths && copy_value_runs(in, out, xt, &run, depth)) return 1;
    if (vesk_get_token(in, xt) == -1) {
      snprintf(expected, sizeof expected, "`}' to end the struct value of `%.40s'", defroot->name);
      drop_unfinished(in, xt, true, expected);
      return 1;
    }
    if (xt->type == TT_RIGHT_BRACE) {
      if (inner >= 0) vesk_check_struct_end(in, xt, defroot, run.count, element);
      vesk_write_lua_value_close(out);
      return 1;
    }
    if (xt->type == TT_SPECIFIER) {
      warn_comment(in, xt, "stands among the values of a struct");
      continue;
    }
    if (!is_scalar(xt) && xt->type != TT_LEFT_BRACE && xt->type != TT_LEFT_BRACKET) {
      snprintf(expected, sizeof expected, "a value or `}' in the struct value of `%.40s'", defroot->name);
      drop_unfinished(in, xt, false, expected);
      return 0;
    }
    // The fields are taken in order: the next one follows the last.
    run.field = run.field ? run.field->next : defroot->child;
    if (!run.field) vesk_find_def_node_by_index_or_exit(defroot, run.count);  // ends the run
    run.count++;
    int within = vesk_check_value(in, xt, run.field, inner, false);
    vesk_write_lua_key(out, run.field);
    if (xt->type == TT_LEFT_BRACE)
      vesk_analyze_data_variable_value_struct(in, out, xt, run.field, depth + 1, within, false);
    else if (xt->type == TT_LEFT_BRACKET)
      vesk_analyze_data_variable_value_array(in, out, xt, run.field, depth + 1, within);
    else
      vesk_write_lua_scalar(out, xt, VESK_LUA_AFTER_FIELD);
  }
}

// The values of an array value after its opening bracket; level: its
// elements' level in the definition, -1 when they are not checked.
int array_values(vesk_reader *in, vesk_writer *out, vesk_token *xt, vesk_def_node *defroot, int depth, int level) {
  if (!vesk_value_checks) level = -1;
  vesk_value_run run{};
  run.fields = defroot;
  run.level = level;
  run.element_kinds = vesk_member_accepts(defroot, level);
  char expected[160];
  for (;;) {
    if (vesk_fast_paths && copy_value_runs(in, out, xt, &run, depth)) return 1;
    if (vesk_get_token(in, xt) == -1) {
      snprintf(expected, sizeof expected, "`]' to end the array value of `%.40s'", defroot->name);
      drop_unfinished(in, xt, true, expected);
      return 1;
    }
    if (xt->type == TT_RIGHT_BRACKET) {
      vesk_write_lua_value_close(out);
      return 1;
    }
    if (is_scalar(xt)) {
      vesk_check_value(in, xt, defroot, level, true);
      vesk_write_lua_scalar(out, xt, VESK_LUA_AFTER_FIELD);
    } else if (xt->type == TT_LEFT_BRACE) {
      int within = vesk_check_value(in, xt, defroot, level, true);
      vesk_analyze_data_variable_value_struct(in, out, xt, defroot, depth + 1, within, true);
    } else if (xt->type == TT_LEFT_BRACKET) {
      int within = vesk_check_value(in, xt, defroot, level, true);
      vesk_analyze_data_variable_value_array(in, out, xt, defroot, depth + 1, within);
    } else if (xt->type == TT_SPECIFIER) {
      warn_comment(in, xt, "stands among the elements of an array");
    } else {
      snprintf(expected, sizeof expected, "a value or `]' in the array value of `%.40s'", defroot->name);
      drop_unfinished(in, xt, false, expected);
      return 0;
    }
  }
}

// A struct or array value: its table, then its values.  A value cut short
// leaves its tables to the writer, which drops them.
int vesk_analyze_data_variable_value_struct(vesk_reader *in, vesk_writer *out, vesk_token *xt,
                                            vesk_def_node *defroot, int depth, int level, bool element) {
  check_value_depth();
  vesk_write_lua_value_open(out, defroot);
  int lua_level = vesk_lua_depth();
  int result = struct_values(in, out, xt, defroot, depth, level, element);
  vesk_lua_value_ended(lua_level);
  return result;
}

int vesk_analyze_data_variable_value_array(vesk_reader *in, vesk_writer *out, vesk_token *xt,
                                           vesk_def_node *defroot, int depth, int level) {
  check_value_depth();
  vesk_write_lua_value_open(out, nullptr);
  int lua_level = vesk_lua_depth();
  int result = array_values(in, out, xt, defroot, depth, level);
  vesk_lua_value_ended(lua_level);
  return result;
}

// The value of a variable, after its "name = ".  True when the value is
// missing and the `}' found in its place ends the block.
bool analyze_value(vesk_reader *in, vesk_writer *out, vesk_token *xt, vesk_def_node *defcur) {
  char expected[160];
  // The first word that stood where the value is due: a value that never
  // comes is reported there, as the first cause.
  vesk_position word_at{};
  vesk_token_name word{};
  for (;;) {
    bool more = next(in, xt);
    if (more && xt->type == TT_LEFT_BRACE) {
      int within = vesk_check_value(in, xt, defcur, 0, false);
      vesk_analyze_data_variable_value_struct(in, out, xt, defcur, 1, within, false);
      return false;
    } else if (more && xt->type == TT_LEFT_BRACKET) {
      int within = vesk_check_value(in, xt, defcur, 0, false);
      vesk_analyze_data_variable_value_array(in, out, xt, defcur, 1, within);
      return false;
    } else if (more && is_scalar(xt)) {
      vesk_check_value(in, xt, defcur, 0, false);
      vesk_write_lua_scalar(out, xt, ",\n");
      return false;
    } else if (more && xt->type == TT_SPECIFIER) {
      warn_comment(in, xt, "stands where a value is due");
      if (!word_at.file) {
        word_at = place(in, xt);
        word = vesk_describe_token(xt, false);
      }
      continue;
    } else if (word_at.file) {
      if (!dropping_unfinished)
        vesk_lua_unfinished(word_at, "expected a value for `%.40s' (a number or a string in quotes), found %s",
                            name_buffer.text, word.text);
      dropping = dropping_unfinished = true;
    } else {
      snprintf(expected, sizeof expected, "a value for `%.40s'", name_buffer.text);
      drop_unfinished(in, xt, !more, expected);
    }
    // A `}' in the value's place is the block's own.
    return more && xt->type == TT_RIGHT_BRACE;
  }
}

// A variable without a definition ends the run.  A block's word there
// (`record', `data', ...) is most often a data block whose `}' is missing.
[[noreturn]] __attribute__((cold)) void unknown_variable(vesk_def_node *defroot, const vesk_token *xt) {
  static constexpr std::string_view block_words[] = {"data", "def", "global", "header", "record", "unit"};
  std::string_view name(xt->string, xt->length);
  char note[160] = "the name is used here";
  for (std::string_view word : block_words)
    if (name == word)
      snprintf(note, sizeof note, "the name is used here; `%s' begins a block: the data block before it may lack "
               "its `}'", xt->string);
  vesk_fatal(note, "error: cannot find a definition for `%s' in `%s'", xt->string, defroot->name);
}

int vesk_analyze_data(vesk_reader *in, vesk_writer *out, vesk_token *xt, vesk_def_node *defroot) {
  bool more = vesk_take_single(in, xt, '{') || next(in, xt);
  if (!more || xt->type != TT_LEFT_BRACE) {
    drop(in, xt, !more, "`{' after `data'", more ? "it is dropped, and the block is empty" : "the block is empty");
    return 0;
  }
  unsigned serial = ++data_serial;
  char expected[160];
  vesk_def_node *next_variable = defroot->child;
  for (;;) {
    if (vesk_fast_paths) {
      vesk_variable_run run{};
      run.serial = serial;
      run.expected = next_variable;
      vesk_run_end end = VESK_RUN_STOPPED;
      if (vesk_lua_begin_variable_run(&run)) {
        end = vesk_copy_variable_run(in, out, defroot, &run);
        vesk_lua_end_variable_run(&run, end);
        next_variable = run.expected;
      }
      if (run.taken) accept();
      int level = vesk_value_checks ? 0 : -1;  // the kernel opens only values that fit
      if (end == VESK_RUN_OPENS_STRUCT) {
        vesk_analyze_data_variable_value_struct(in, out, xt, run.variable, 1, level, false);
        continue;
      }
      if (end == VESK_RUN_OPENS_ARRAY) {
        vesk_analyze_data_variable_value_array(in, out, xt, run.variable, 1, level < 0 ? -1 : 1);
        continue;
      }
    }
    if (!vesk_take_single(in, xt, '}') && !next(in, xt)) {
      drop(in, xt, true, "`}' to end the data block", "the block ends here");
      return 1;
    }
    if (xt->type == TT_RIGHT_BRACE) {
      accept();
      return 1;
    }
    if (xt->type != TT_SPECIFIER) {
      drop_ends(in, xt, false, "a variable name or `}'", "the rest of the block is dropped", "data block");
      return 0;
    }
    accept();
    vesk_def_node *defcur = vesk_find_def_node_by_name(defroot, xt->string);
    if (!defcur) unknown_variable(defroot, xt);
    if (defcur->given == serial && vesk_value_checks)
      vesk_warning(place(in, xt), "`%.60s' is given twice in this data block; Lua keeps the last value", defcur->name);
    defcur->given = serial;
    copy_name(xt);
    for (;;) {  // after the name
      more = next(in, xt);
      if (more && xt->type == TT_COLON) {
        vesk_write_lua_key(out, std::string_view(name_buffer.text, name_buffer.length));
        if (analyze_value(in, out, xt, defcur)) return 1;
        break;
      }
      if (more && xt->type == TT_SPECIFIER) {
        warn_comment(in, xt, "stands between a variable's name and its `:'");
        copy_name(xt);
        continue;
      }
      if (more && xt->type == TT_LEFT_BRACKET) {
        more = next(in, xt);
        if (more && xt->type == TT_RIGHT_BRACKET) continue;
        snprintf(expected, sizeof expected, "`]' after `%.40s['", name_buffer.text);
        drop(in, xt, !more, expected,
             more ? "the variable is dropped with the token, and the next one is read as a new variable"
                  : "the variable is dropped");
        break;
      }
      snprintf(expected, sizeof expected, "`:' after `%.40s'", name_buffer.text);
      drop(in, xt, !more, expected,
             more ? "the variable is dropped with the token, and the next one is read as a new variable"
                  : "the variable is dropped");
      break;
    }
  }
}

// ---- top level ----

// A block that a chunk assigns to the same name as an earlier one.  The
// first of each kind is kept: at the top level by its place, found once;
// in a header or record, where that would cost a place per record, by its
// input offset, whose place is known while the reader holds it (the blocks
// of a record stand close together), else the note names the file alone.
struct first_block {
  bool seen;
  size_t offset;
  vesk_position at;  // file null: not known
};

void check_second_block(vesk_reader *in, const vesk_token *xt, first_block *first, const char *where, bool top) {
  if (!first->seen) {
    *first = {true, xt->offset, {}};
    if (top) {
      first->at = place(in, xt);
      first->at.file = vesk_keep_file_name(first->at.file);
    }
    return;
  }
  if (!vesk_value_checks) return;
  vesk_warning(place(in, xt), "a second `%s' block %s: it replaces the first when the chunk runs", xt->string, where);
  vesk_note(top ? first->at : vesk_reader_position(in, first->offset), "the first `%s' block %s", xt->string, where);
}

void analyze_header(vesk_reader *in, vesk_writer *out, vesk_token *xt, vesk_def_node *headerroot,
                    vesk_def_node *classroot) {
  bool more = next(in, xt);
  if (!more || xt->type != TT_LEFT_BRACE) {
    drop(in, xt, !more, "`{' after `header'", more ? "it is dropped, and the header is empty" : "the header is empty");
    return;
  }
  first_block first_data = {};
  for (;;) {
    more = next(in, xt);
    if (more && xt->type == TT_SPECIFIER && is(xt, "def")) {
      accept();
      vesk_analyze_def(in, out, xt, headerroot, classroot, 1, "`def'");
    } else if (more && xt->type == TT_SPECIFIER && is(xt, "data")) {
      accept();
      check_second_block(in, xt, &first_data, "in this header", false);
      vesk_write_lua_block_open(out, "data");
      vesk_analyze_data(in, out, xt, headerroot);
      vesk_write_lua_inner_block_close(out);
    } else {
      if (!more || xt->type != TT_RIGHT_BRACE)
        drop_ends(in, xt, !more, "`def', `data' or `}'", "the header ends here", "header block");
      else
        accept();
      return;
    }
  }
}

// The record names read at the top level, by their key: the bytes of the
// Lua string that each writes (see record_key), so that two spellings of
// one key are one name.  A name given again replaces the first record's
// table when the chunk runs.  Each name is an entry in one buffer, in the
// order read:
//   the place of its first record in the input itself, line and column in
//   4 bytes each; until they are counted, its input offset in 8 bytes;
//   the upper 32 bits of its key's hash;
//   the key's length below 255 in one byte; a length of 255 or more is
//   255 there, and then 4 bytes;
//   the key.
// The places are counted when the reader leaves the block of the names, or
// before a line marker changes the places after them: those of all the
// names of the block in one pass over its lines.  Runs of entries keep the
// line marker that their lines were read under.  An open-addressed table
// of 4-byte slots finds the entries: the entry's offset in the buffer plus
// one (0: a free slot), and above it as many of the hash's upper bits as
// the bound leaves room for, so that most slots of other names are passed
// without a look at their entries; the hash's lower bits choose the slot,
// and the table doubles past three quarters full.  The buffer, the slots
// and the runs stay within `bound' bytes: past it the names read are still
// looked up among those recorded, but no longer recorded, and one note
// says so at the first of them.  Names past the first 4 GiB of input are
// not recorded either (their places would not fit in 4 bytes).
// A name's look-up waits until its record is read, so that the load of its
// slot, asked for as the name is read, has arrived by then: its entry is
// written after the last one, counted only when it is found to be new.  The
// look-up is done at the record's end, before the reader leaves the
// name's block and before any other finding is written (vesk_diag_before),
// so that the findings and their places are those of a look-up at once.
//
// A regular file can be read again, which the fast paths use: the table
// then holds no entries and counts no places.  Its slots are 8 bytes, the
// name's input offset above the 32 upper bits of its key's hash, and the
// key of a name whose hash is found is read again from the file, as is the
// place of the first record of a name given again (from the place of the
// block that it was read in, kept as the name is read).  What the entries
// would take is still counted, and the runs, so that the table is full
// where the plain one is.
constexpr size_t RECORD_NAMES_BOUND = 4 << 20;
constexpr size_t RECORD_NAME_FIXED = 13;     // the place, the hash and the length byte
constexpr unsigned RECORD_NAME_LONG = 255;   // the length byte of a key this long or longer
constexpr size_t RECORD_NAME_SLACK = VESK_BLOCK16;  // after the buffer: a short name is copied as a block of 16
constexpr size_t RECORD_NAME_PLACES = 64;  // names placed in one call of the line count

// The entries from `from' on were read after the line marker that said
// that input lines from origin_input_line on came from origin_file (a kept
// name), starting at its line origin_line; origin_file null: no marker.
struct record_file_run {
  size_t from;
  const char *origin_file;
  size_t origin_input_line, origin_line;
};

// The place of an input offset, from which those after it are counted
// when a file is read again: the line feeds before it and the input offset
// of its line's first character.
struct record_checkpoint {
  size_t at, lines, line_start;
};

struct record_names {
  char *entries;
  size_t used;    // bytes of entries
  size_t placed;  // the entries before this offset have their places
  uint32_t *slots;
  size_t slot_count, names;
  uint32_t tag_mask;  // the bits of a slot that hold the hash's
  record_file_run *runs;
  size_t run_count, runs_size;
  const char *file;   // the input's name, kept
  vesk_reader *reader;
  bool full;
  bool waiting;  // the entry at `used' is a name to look up: these the
  uint32_t waiting_h32;  // upper bits of its key's hash, the key's length,
  size_t waiting_length, waiting_need, waiting_offset;  // the entry's size, its input offset
  bool waiting_spelled;  // its text is in `spelling', not the key's
  vesk_text key;       // the key of a name with escapes
  vesk_text spelling;  // and that name as written
  size_t bound;
  // A file read again: the slots, and the places that its offsets are
  // counted from; waiting_key is then the key of the name that waits.
  bool reread;
  int fd;
  off_t origin;  // the file's offset of input offset 0
  uint64_t *cells;  // 64 slots at first, then in `room'
  uint64_t *room;   // room for as many slots as the bound holds: its pages are touched as the slots grow
  size_t room_slots;
  record_checkpoint *checkpoints;
  size_t checkpoint_count, checkpoints_size;
  record_checkpoint counted;  // the last place counted over the file read again
  size_t checkpoint_base;     // the reader's base when the last was kept (SIZE_MAX: none)
  vesk_text waiting_key, again, again_key;  // the name read again from the file, and its key
  size_t waiting_from;           // the input offset of the first name not yet placed
  char *block;                   // what is read again
};
record_names seen_records = {};
size_t record_names_bound = RECORD_NAMES_BOUND;

void free_record_names(void) {
  if (seen_records.reader) {
    seen_records.reader->before_move = seen_records.reader->before_count_passes = nullptr;
    seen_records.reader->first_kept = SIZE_MAX;
  }
  vesk_diag_before = nullptr;
  free(seen_records.entries);
  free(seen_records.slots);
  free(seen_records.runs);
  vesk_free_text(&seen_records.key);
  vesk_free_text(&seen_records.spelling);
  if (seen_records.cells != seen_records.room) free(seen_records.cells);
  free(seen_records.room);
  free(seen_records.checkpoints);
  vesk_free_text(&seen_records.waiting_key);
  vesk_free_text(&seen_records.again);
  vesk_free_text(&seen_records.again_key);
  free(seen_records.block);
  seen_records = {};
}

uint32_t load32(const char *p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

// The key of an entry: its length and where it begins in the entry.
struct record_entry_text {
  size_t length, at;
};
record_entry_text entry_text(const char *entry) {
  unsigned b = static_cast<unsigned char>(entry[12]);
  if (b < RECORD_NAME_LONG) return {b, RECORD_NAME_FIXED};
  return {load32(entry + RECORD_NAME_FIXED), RECORD_NAME_FIXED + 4};
}

size_t entry_size(size_t length) { return RECORD_NAME_FIXED + (length >= RECORD_NAME_LONG ? 4 : 0) + length; }

// A name's key is its text between double quotes (the tokenizer gives a
// single-quoted string its text between double quotes too), except where a
// double-quoted name holds a backslash: its escapes are what Lua reads of
// them, and the key is those bytes between double quotes.  A backslash
// in single quotes is a character.
bool key_is_spelled_otherwise(const vesk_token *xt) {
  if (xt->quote != '"') return false;
  if (vesk_fast_paths && xt->length <= VESK_BLOCK16)  // a token's buffer holds a block of 16
    return vesk_mask16_is(vesk_load16(xt->string), '\\') & ((1u << xt->length) - 1);
  return memchr(xt->string, '\\', xt->length) != nullptr;
}

// The key of the name xt, whose text has escapes, in *key.
__attribute__((noinline, cold)) void record_key(vesk_text *key, const vesk_token *xt) {
  key->length = 0;
  vesk_text_append(key, xt->string, xt->length);  // room for the key, which is no longer
  size_t n = vesk_lua_string_bytes(xt, key->text + 1);
  key->text[n + 1] = '"';
  key->length = n + 2;
}

// Whether the slot value v stands for the key of `length' bytes at s, whose
// hash has the upper bits h32.
bool record_name_is(const record_names *t, uint32_t v, const char *s, size_t length, uint32_t h32) {
  if ((v ^ h32) & t->tag_mask) return false;
  const char *entry = t->entries + (v & ~t->tag_mask) - 1;
  if (load32(entry + 8) != h32) return false;
  record_entry_text e = entry_text(entry);
  return e.length == length && memcmp(entry + e.at, s, length) == 0;
}

// The offset plus one of the entry of the key, 0 for none; *free is then
// the free slot that ends its probe.
size_t find_record_name(const record_names *t, const char *s, size_t length, uint32_t h32, size_t *free) {
  size_t mask = t->slot_count - 1, i = h32 & mask;
  for (; t->slots[i]; i = (i + 1) & mask)
    if (record_name_is(t, t->slots[i], s, length, h32)) return t->slots[i] & ~t->tag_mask;
  *free = i;
  return 0;
}

// Puts the slot value of a name that is not in the table, whose hash has
// the upper bits h32, in its slot.
void enter_record_name(uint32_t *slots, size_t count, uint32_t h32, uint32_t v) {
  size_t j = h32 & (count - 1);
  while (slots[j]) j = (j + 1) & (count - 1);
  slots[j] = v;
}

// The room of the runs once one more is added.
size_t record_runs_room(const record_names *t) {
  return t->run_count < t->runs_size ? t->runs_size : t->runs_size ? 2 * t->runs_size : 4;
}

// The bytes that the table holds: the slots, the entries, the filter and
// the runs.
size_t record_names_bytes(const record_names *t, size_t slot_count, size_t entries, size_t runs) {
  return slot_count * sizeof *t->slots + entries + runs * sizeof *t->runs;
}

// Counts the places of the entries not yet placed, the one waiting for its
// look-up among them: the reader is about to leave their block, a line
// marker to change the places after them, or the line count to pass them.
void place_record_names(vesk_reader *in, void *data) {
  record_names *t = static_cast<record_names *>(data);
  in->first_kept = SIZE_MAX;
  size_t end = t->used + (t->waiting ? t->waiting_need : 0);
  if (t->placed >= end) return;
  const record_file_run *last = t->run_count ? &t->runs[t->run_count - 1] : nullptr;
  if (!last || (last->origin_file != nullptr) != (in->origin_file != nullptr) ||
      last->origin_input_line != in->origin_input_line || last->origin_line != in->origin_line) {
    t->runs = static_cast<record_file_run *>(xrealloc(t->runs, record_runs_room(t) * sizeof *t->runs));
    t->runs_size = record_runs_room(t);
    t->runs[t->run_count++] = {t->reread ? t->waiting_from : t->placed,
                               in->origin_file ? vesk_keep_file_name(in->origin_file) : nullptr,
                               in->origin_input_line, in->origin_line};
  }
  if (t->reread) {  // no places counted: the runs are those of the plain table, by input offset
    t->placed = end;
    return;
  }
  size_t offsets[RECORD_NAME_PLACES], entries[RECORD_NAME_PLACES];
  vesk_line_column at[RECORD_NAME_PLACES];
  for (size_t e = t->placed; e < end;) {
    size_t n = 0;
    for (; n < RECORD_NAME_PLACES && e < end; n++) {
      uint64_t offset;
      memcpy(&offset, t->entries + e, sizeof offset);
      offsets[n] = offset;
      entries[n] = e;
      record_entry_text text = entry_text(t->entries + e);
      e += text.at + text.length;
    }
    vesk_reader_lines(in, offsets, n, at);
    for (size_t k = 0; k < n; k++) {  // within 4 bytes: the offsets are below 4 GiB
      uint32_t line_column[2] = {static_cast<uint32_t>(at[k].line), static_cast<uint32_t>(at[k].column)};
      memcpy(t->entries + entries[k], line_column, sizeof line_column);
    }
  }
  t->placed = end;
}

// Writes the entry of the name read at `offset' whose key is the `length'
// bytes at key, with a hash whose upper bits are h32, after the last one,
// where the buffer has room for it; returns its size.  block: a block of
// 16 may be read at key.
size_t write_record_name(record_names *t, size_t offset, const char *key, size_t length, bool block, uint32_t h32) {
  size_t need = entry_size(length);
  char *entry = t->entries + t->used;
  uint64_t at = offset;
  memcpy(entry, &at, sizeof at);
  memcpy(entry + 8, &h32, sizeof h32);
  if (length < RECORD_NAME_LONG) {
    entry[12] = static_cast<char>(length);
  } else {
    entry[12] = static_cast<char>(RECORD_NAME_LONG);
    uint32_t n = static_cast<uint32_t>(length);
    memcpy(entry + RECORD_NAME_FIXED, &n, sizeof n);
  }
  char *text = entry + need - length;
  if (block && length <= VESK_BLOCK16)  // the buffer's slack holds a block of 16
    memcpy(text, key, VESK_BLOCK16);
  else
    memcpy(text, key, length);
  return need;
}

// Counts the entry written at `used', of `need' bytes, whose hash has the
// upper bits h32 and whose probe ended at free_slot; false when that would
// pass the bound.
bool enter_written_name(record_names *t, size_t need, uint32_t h32, size_t free_slot) {
  bool doubles = 4 * (t->names + 1) > 3 * t->slot_count;
  size_t slots = doubles ? 2 * t->slot_count : t->slot_count;
  if (record_names_bytes(t, slots, t->used + need, record_runs_room(t)) > t->bound) return false;
  uint32_t v = (h32 & t->tag_mask) | static_cast<uint32_t>(t->used + 1);
  t->used += need;
  t->names++;
  if (doubles) {  // all the entries again, in the order read; the slots grown in place touch no new page twice
    t->slot_count = slots;
    t->slots = static_cast<uint32_t *>(xrealloc(t->slots, slots * sizeof *t->slots));
    memset(t->slots, 0, slots * sizeof *t->slots);
    for (size_t e = 0; e < t->used;) {
      uint32_t h = load32(t->entries + e + 8);
      enter_record_name(t->slots, slots, h, (h & t->tag_mask) | static_cast<uint32_t>(e + 1));
      record_entry_text et = entry_text(t->entries + e);
      e += et.at + et.length;
    }
    return true;
  }
  t->slots[free_slot] = v;
  return true;
}

// The place of line and column in the input itself of a name that the
// runs from `from' on cover (an entry's offset, or an input offset).
vesk_position record_run_place(const record_names *t, size_t from, size_t line, size_t column) {
  size_t lo = 0, hi = t->run_count;  // the last run from before the name
  while (hi - lo > 1) {
    size_t mid = lo + (hi - lo) / 2;
    if (t->runs[mid].from <= from) lo = mid; else hi = mid;
  }
  const record_file_run *run = &t->runs[lo];
  if (run->origin_file && line >= run->origin_input_line)
    return {run->origin_file, run->origin_line + (line - run->origin_input_line), column};
  return {t->file, line, column};
}

// The place of the entry at `offset' in the buffer.
vesk_position record_name_place(record_names *t, vesk_reader *in, size_t offset) {
  if (offset >= t->placed) place_record_names(in, t);
  uint32_t line_column[2];
  memcpy(line_column, t->entries + offset, sizeof line_column);
  return record_run_place(t, offset, line_column[0], line_column[1]);
}

vesk_position first_record_place(record_names *t, size_t first);

// A name read at `offset', written as the `length' characters at s, is
// given again: first - 1 is its first record's entry, or its input offset
// in a file read again.
__attribute__((noinline, cold)) void record_name_again(record_names *t, size_t offset, const char *s, size_t length,
                                                       size_t first) {
  vesk_reader *in = t->reader;
  vesk_token name = {};
  name.string = const_cast<char *>(s);
  name.length = length;
  vesk_warning(vesk_reader_position(in, offset),
               "the record name %s is given again: this record replaces the first when the chunk runs",
               vesk_describe_token(&name, false).text);
  vesk_note(t->reread ? first_record_place(t, first - 1) : record_name_place(t, in, first - 1),
            "the first record of that name");
}

__attribute__((noinline, cold)) void table_full(record_names *t, size_t offset) {
  t->full = true;
  // A note of its own, not a finding: large data that is well formed
  // passes --strict.
  vesk_print_position(stderr, vesk_reader_position(t->reader, offset));
  fprintf(stderr, "note: record names from here on are not checked for repeats: the table of the %zu names read so far "
                  "is full (%zu bytes)\n", t->names, t->bound);
}

// ---- a file read again ----

constexpr size_t RECORD_REREAD = 64 * 1024;  // bytes read again at a time

// Reads the bytes from input offset `at' on, at most RECORD_REREAD, into
// t->block; returns how many (0 at the file's end or on an error).
size_t reread(record_names *t, size_t at, size_t n) {
  if (!t->block) t->block = static_cast<char *>(xmalloc(RECORD_REREAD + VESK_BLOCK16));
  n = std::min(n, RECORD_REREAD);
  for (;;) {
    ssize_t got = pread(t->fd, t->block, n, t->origin + static_cast<off_t>(at));
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return 0;
  }
}

// The key of the name read at input offset `at', read again from the file,
// in t->again; false when the file holds no string there any longer.
bool reread_key(record_names *t, size_t at) {
  vesk_text *text = &t->again;
  text->length = 0;
  char quote = 0;
  for (bool backslash = false;;) {
    size_t got = reread(t, at + text->length, RECORD_REREAD);
    if (!got) return false;
    size_t from = 0;
    if (!text->length) {
      quote = t->block[0];
      if (quote != '"' && quote != '\'') return false;
      from = 1;
    }
    for (size_t i = from; i < got; i++) {  // as the tokenizer reads it: a backslash keeps the character after it in "..."
      if (backslash) {
        backslash = false;
      } else if (t->block[i] == quote) {
        vesk_text_append(text, t->block, i + 1);
        text->text[0] = text->text[text->length - 1] = '"';
        vesk_token name = {};
        name.string = text->text;
        name.length = text->length;
        name.quote = quote;
        if (key_is_spelled_otherwise(&name)) {  // which may read a block of 16: the text has room
          record_key(&t->again_key, &name);
          vesk_text_set(text, t->again_key.text, t->again_key.length);
        }
        return true;
      } else if (quote == '"' && t->block[i] == '\\') {
        backslash = true;
      }
    }
    vesk_text_append(text, t->block, got);
  }
}

// The place in the input itself of input offset x, counted from the last
// checkpoint before it over the file read again.
vesk_line_column reread_place(record_names *t, size_t x) {
  size_t lo = 0, hi = t->checkpoint_count;  // the last checkpoint at or before x
  while (hi - lo > 1) {
    size_t mid = lo + (hi - lo) / 2;
    if (t->checkpoints[mid].at <= x) lo = mid; else hi = mid;
  }
  record_checkpoint c = t->checkpoints[lo];
  if (t->counted.at <= x && t->counted.at > c.at) c = t->counted;  // names given again in the order of their first
  while (c.at < x) {
    size_t got = reread(t, c.at, x - c.at);
    if (!got) return {0, 0};
    const unsigned char *b = reinterpret_cast<const unsigned char *>(t->block);
    if (size_t lines = vesk_count_line_feeds(b, got)) {
      c.lines += lines;
      c.line_start = c.at + static_cast<size_t>(static_cast<const unsigned char *>(memrchr(b, '\n', got)) - b) + 1;
    }
    c.at += got;
  }
  t->counted = c;
  return {c.lines + 1, x - c.line_start + 1};
}

vesk_position first_record_place(record_names *t, size_t first) {
  vesk_line_column at = reread_place(t, first);
  if (!at.line) return {t->file, 0, 0};
  return record_run_place(t, first, at.line, at.column);
}

// Keeps the place that the name read at input offset x is counted from:
// its block's start, or, for a name that began before the block, its own.
void keep_checkpoint(record_names *t, vesk_reader *in, size_t x) {
  record_checkpoint c = {vesk_reader_offset(in, in->block.index), in->block.lines, in->block.line_start};
  t->checkpoint_base = in->base;
  if (x < c.at) {  // the reader keeps the place of the token that it reads
    vesk_line_column at;
    vesk_reader_lines(in, &x, 1, &at);
    if (!at.line) return;
    c = {x, at.line - 1, x - (at.column - 1)};
  } else if (t->checkpoint_count && t->checkpoints[t->checkpoint_count - 1].at == c.at) {
    return;
  }
  vesk_grow(&t->checkpoints, &t->checkpoints_size, t->checkpoint_count, t->checkpoint_count + 1, 16);
  t->checkpoints[t->checkpoint_count++] = c;
}

// The input offset plus one of the name whose key is the `length' bytes at
// key, with a hash whose upper bits are h32, 0 for none; *free is then the
// free slot that ends its probe.
size_t find_reread_name(record_names *t, const char *key, size_t length, uint32_t h32, size_t *free) {
  size_t mask = t->slot_count - 1, i = h32 & mask;
  for (; t->cells[i]; i = (i + 1) & mask) {
    uint64_t v = t->cells[i];
    if (static_cast<uint32_t>(v) != h32) continue;
    size_t at = static_cast<size_t>(v >> 32);
    if (reread_key(t, at) && t->again.length == length && memcmp(t->again.text, key, length) == 0) return at + 1;
  }
  *free = i;
  return 0;
}

// Puts the slot value c in the table of `mask' + 1 slots at cells.
void enter_cell(uint64_t *cells, size_t mask, uint64_t c) {
  size_t j = static_cast<uint32_t>(c) & mask;
  while (cells[j]) j = (j + 1) & mask;
  cells[j] = c;
}

// Doubles the table of n slots at cells, which has room for 2n, in place,
// so that its pages are touched once: the slots are taken out and put back
// in the order of the probes, from after a free slot, so that each is put
// back where the slots it passes are there to stay (before it in the same
// run, or in the upper half); one whose probe would wrap past the end is
// put back last.
void double_in_place(uint64_t *cells, size_t n) {
  memset(cells + n, 0, n * sizeof *cells);
  size_t last = 2 * n - 1, s = 0;
  while (cells[s]) s++;  // the table is at most three quarters full
  uint64_t *wraps = nullptr;
  size_t wrap_count = 0, wraps_size = 0;
  for (size_t k = 1; k < n; k++) {
    size_t i = (s + k) & (n - 1);
    uint64_t c = cells[i];
    if (!c) continue;
    cells[i] = 0;
    size_t j = static_cast<uint32_t>(c) & last;
    while (cells[j] && j < last) j++;
    if (cells[j]) {
      vesk_grow(&wraps, &wraps_size, wrap_count, wrap_count + 1, 16);
      wraps[wrap_count++] = c;
    } else {
      cells[j] = c;
    }
  }
  for (size_t k = 0; k < wrap_count; k++) enter_cell(cells, last, wraps[k]);
  free(wraps);
}

// Doubles the slots: in place, in the room that the bound holds, past the
// first 4 KiB.
void double_cells(record_names *t) {
  size_t n = t->slot_count;
  if (t->cells != t->room && n * sizeof *t->cells >= 4096 && !t->room) {
    t->room_slots = size_t{1} << (63 - __builtin_clzll(std::max(t->bound / sizeof *t->cells, 4 * n)));
    t->room = static_cast<uint64_t *>(xmalloc(t->room_slots * sizeof *t->room));
    memcpy(t->room, t->cells, n * sizeof *t->cells);
    free(t->cells);
    t->cells = t->room;
  }
  if (t->cells == t->room && 2 * n <= t->room_slots) {
    double_in_place(t->cells, n);
  } else {  // a table smaller than a page, or past the room
    uint64_t *cells = static_cast<uint64_t *>(xcalloc(2 * n, sizeof *cells));
    for (size_t i = 0; i < n; i++)
      if (t->cells[i]) enter_cell(cells, 2 * n - 1, t->cells[i]);
    if (t->cells != t->room) free(t->cells);
    t->cells = cells;
  }
  t->slot_count = 2 * n;
}

// Counts the name that waits, new, whose probe ended at free_slot; false
// when that would pass the bound (as enter_written_name counts).
__attribute__((noinline)) bool enter_reread_name(record_names *t, size_t free_slot) {
  size_t need = t->waiting_need;
  bool doubles = 4 * (t->names + 1) > 3 * t->slot_count;
  size_t slots = doubles ? 2 * t->slot_count : t->slot_count;
  if (record_names_bytes(t, slots, t->used + need, record_runs_room(t)) > t->bound) return false;
  uint64_t v = static_cast<uint64_t>(t->waiting_offset) << 32 | t->waiting_h32;
  t->used += need;
  t->names++;
  if (doubles) {
    double_cells(t);
    size_t j = t->waiting_h32 & (slots - 1);
    while (t->cells[j]) j = (j + 1) & (slots - 1);
    t->cells[j] = v;
    return true;
  }
  t->cells[free_slot] = v;
  return true;
}

// The name that waits is given again, or does not fit: first - 1 is the
// input offset of its first record, 0 for none.
__attribute__((noinline, cold)) void reread_name_not_entered(record_names *t, size_t first) {
  if (t->placed > t->used) t->placed = t->used;
  if (first && t->waiting_spelled)
    record_name_again(t, t->waiting_offset, t->spelling.text, t->spelling.length, first);
  else if (first)
    record_name_again(t, t->waiting_offset, t->waiting_key.text, t->waiting_length, first);
  else
    table_full(t, t->waiting_offset);
}

// Whether the name read at input offset `at' has the key of the name that
// waits.
__attribute__((noinline, cold)) bool waiting_key_again(record_names *t, size_t at) {
  return reread_key(t, at) && t->again.length == t->waiting_length &&
         memcmp(t->again.text, t->waiting_key.text, t->waiting_length) == 0;
}

__attribute__((noinline)) void look_up_waiting_reread(record_names *t) {
  t->waiting = false;
  uint32_t h32 = t->waiting_h32;
  uint64_t *cells = t->cells;
  size_t mask = t->slot_count - 1, i = h32 & mask;
  for (uint64_t v; (v = cells[i]); i = (i + 1) & mask)
    if (static_cast<uint32_t>(v) == h32 && waiting_key_again(t, static_cast<size_t>(v >> 32)))
      return reread_name_not_entered(t, static_cast<size_t>(v >> 32) + 1);
  size_t need = t->waiting_need;
  if (4 * (t->names + 1) <= 3 * t->slot_count &&
      record_names_bytes(t, t->slot_count, t->used + need, record_runs_room(t)) <= t->bound) {  // as enter_written_name counts
    cells[i] = static_cast<uint64_t>(t->waiting_offset) << 32 | h32;
    t->used += need;
    t->names++;
    return;
  }
  if (!enter_reread_name(t, i)) reread_name_not_entered(t, 0);
}

// Whether the input is a regular file that can be read again; *origin is
// then the file's offset of input offset 0.
bool input_rereads(const vesk_reader *in, off_t *origin) {
  struct stat st;
  int fd = fileno(in->fp);
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  off_t at = ftello(in->fp);
  if (at < 0 || static_cast<size_t>(at) < vesk_reader_offset(in, in->end)) return false;
  *origin = at - static_cast<off_t>(vesk_reader_offset(in, in->end));
  return true;
}

// The look-up of the name whose entry waits at `used'.
__attribute__((noinline)) void look_up_waiting_now(record_names *t) {
  t->waiting = false;
  const char *entry = t->entries + t->used;
  size_t length = t->waiting_length, need = t->waiting_need, free_slot = 0;
  uint32_t h32 = t->waiting_h32;
  size_t first = find_record_name(t, entry + need - length, length, h32, &free_slot);
  if (!first && enter_written_name(t, need, h32, free_slot)) return;
  if (t->placed > t->used) t->placed = t->used;  // its place, counted already, goes with it
  if (first && t->waiting_spelled)
    record_name_again(t, t->waiting_offset, t->spelling.text, t->spelling.length, first);
  else if (first)
    record_name_again(t, t->waiting_offset, entry + need - length, length, first);
  else
    table_full(t, t->waiting_offset);
}

inline void look_up_waiting(record_names *t) {
  if (!t->waiting) return;
  if (t->reread)
    look_up_waiting_reread(t);
  else
    look_up_waiting_now(t);
}

void look_up_waiting_name(void) { look_up_waiting(&seen_records); }

// Before the reader leaves a block or a line marker moves the places.
void record_names_before_move(vesk_reader *in, void *data) {
  record_names *t = static_cast<record_names *>(data);
  look_up_waiting(t);
  place_record_names(in, t);
}

void start_record_names(record_names *t, vesk_reader *in) {
  t->bound = std::min(record_names_bound, size_t{UINT32_MAX});
  // The slot's lower bits hold the entry's offset plus one, at most the bound.
  unsigned offset_bits = 64 - static_cast<unsigned>(__builtin_clzll(t->bound));
  t->tag_mask = offset_bits >= 32 ? 0 : ~static_cast<uint32_t>((1ull << offset_bits) - 1);
  t->slot_count = 64;
  t->reread = vesk_fast_paths && input_rereads(in, &t->origin);
  if (t->reread) {
    t->fd = fileno(in->fp);
    t->checkpoint_base = SIZE_MAX;
    t->cells = static_cast<uint64_t *>(xcalloc(t->slot_count, sizeof *t->cells));
  } else {
    t->entries = static_cast<char *>(xmalloc(t->bound + RECORD_NAME_SLACK));
    t->slots = static_cast<uint32_t *>(xcalloc(t->slot_count, sizeof *t->slots));
  }
  t->file = vesk_keep_file_name(in->file);
  t->reader = in;
  in->before_move = record_names_before_move;
  in->before_count_passes = place_record_names;
  in->before_move_data = t;
  vesk_diag_before = look_up_waiting_name;
}

void check_record_name(vesk_reader *in, const vesk_token *xt) {
  if (!vesk_value_checks) return;
  record_names *t = &seen_records;
  if (!t->slot_count) start_record_names(t, in);
  look_up_waiting(t);
  const char *key = xt->string;
  size_t length = xt->length;
  bool spelled = key_is_spelled_otherwise(xt);
  if (spelled) {
    record_key(&t->key, xt);
    key = t->key.text;
    length = t->key.length;
  }
  uint32_t h32 = static_cast<uint32_t>(vesk_hash_bytes(key, length) >> 32);
  size_t need = entry_size(length);
  if (!t->full && xt->offset < UINT32_MAX && length <= t->bound && t->used + need <= t->bound) {
    if (t->reread) {
      __builtin_prefetch(&t->cells[h32 & (t->slot_count - 1)]);
      if (spelled)
        vesk_text_set(&t->waiting_key, key, length);
      else if (length <= VESK_BLOCK16 && t->waiting_key.capacity > VESK_BLOCK16)  // a token's buffer holds a block of 16
        memcpy(t->waiting_key.text, key, VESK_BLOCK16);
      else
        vesk_text_set(&t->waiting_key, key, length);
      if (t->placed >= t->used) t->waiting_from = xt->offset;
      if (in->base != t->checkpoint_base || xt->offset < in->base) keep_checkpoint(t, in, xt->offset);
    } else {
      write_record_name(t, xt->offset, key, length, !spelled, h32);  // a token's buffer holds a block of 16
    }
    t->waiting = true;
    t->waiting_h32 = h32;
    t->waiting_length = length;
    t->waiting_need = need;
    t->waiting_offset = xt->offset;
    t->waiting_spelled = spelled;
    if (spelled) vesk_text_set(&t->spelling, xt->string, xt->length);
    if (in->first_kept == SIZE_MAX) in->first_kept = xt->offset;
    return;
  }
  size_t free_slot = 0;
  size_t first = t->reread ? find_reread_name(t, key, length, h32, &free_slot)
                           : find_record_name(t, key, length, h32, &free_slot);
  if (first)
    record_name_again(t, xt->offset, xt->string, xt->length, first);
  else if (!t->full)
    table_full(t, xt->offset);
}

// A record's name that is a short plain string ending inside the reader's
// window (see vesk_short_plain_string_at), read into xt as vesk_get_token
// reads it, without the general scan; else nothing is read.
bool take_short_string(vesk_reader *in, vesk_token *xt) {
  if (!vesk_fast_paths) return false;
  vesk_read_window w = vesk_reader_window(in);
  size_t p = w.pos, newlines = 0;
  if (!vesk_skip_gap_at(w.text, &p, w.end, &vesk_converter_lexicon, &newlines)) return false;
  size_t n = vesk_short_plain_string_at(w.text, p, w.end);
  if (!n || n >= xt->capacity) return false;
  vesk_take_plain(in, xt, {p, n, newlines});
  xt->type = vesk_first_char_types.type[static_cast<unsigned char>('"')];
  return true;
}

// Whether xt is a word that begins a block at the top level.
bool is_top_block_word(const vesk_token *xt) {
  return is(xt, "def") || is(xt, "global") || is(xt, "data") || is(xt, "header") || is(xt, "record") ||
         is(xt, "unit");
}

// The record after `record'; true when it stopped at a word that begins
// the next top-level block (a record whose `}' is missing), left in xt to
// be read as such.
bool analyze_record(vesk_reader *in, vesk_writer *out, vesk_token *xt, vesk_def_node *defroot) {
  bool more = take_short_string(in, xt) || next(in, xt);
  if (!more || xt->type != TT_STRING) {
    drop_unfinished(in, xt, !more, "the record's name in quotes after `record'");
    return false;
  }
  check_record_name(in, xt);
  vesk_write_lua_record_open(out, xt);
  more = vesk_take_single(in, xt, '{') || next(in, xt);
  if (!more || xt->type != TT_LEFT_BRACE) {
    drop(in, xt, !more, "`{' after the record's name", more ? "it is dropped, and the record is empty" : "the record is empty");
    return false;
  }
  first_block first_data = {};
  for (;;) {
    more = vesk_take_word(in, xt, "data") || vesk_take_single(in, xt, '}') || next(in, xt);
    if (more && xt->type == TT_SPECIFIER && is(xt, "data")) {
      accept();
      check_second_block(in, xt, &first_data, "in this record", false);
      vesk_write_lua_block_open(out, "data");
      vesk_analyze_data(in, out, xt, defroot);
      vesk_write_lua_inner_block_close(out);
      continue;
    }
    if (more && xt->type == TT_SPECIFIER && is_top_block_word(xt)) {
      drop_ends(in, xt, false, "`data' or `}'", "the record ends before it, and it begins a new block",
                "record block");
      return true;
    }
    if (!more || xt->type != TT_RIGHT_BRACE)
      drop_ends(in, xt, !more, "`data' or `}'", "the record ends here", "record block");
    else
      accept();
    return false;
  }
}

void analyze_unit(vesk_reader *in, vesk_token *xt) {
  bool more = next(in, xt);
  if (!more || xt->type != TT_LEFT_BRACE) {
    drop(in, xt, !more, "`{' after `unit'", more ? "it is dropped" : "the unit is empty");
    return;
  }
  for (;;) {
    if (!next(in, xt)) {
      drop(in, xt, true, "`}' to end the unit block", "the block ends here");
      return;
    }
    if (xt->type == TT_SPECIFIER) {  // name = value
      accept();
      if (!next(in, xt)) {
        drop(in, xt, true, "`=' and a value in the unit block", "the block ends here");
        return;
      }
      if (xt->type == TT_EQUAL) {
        if (!next(in, xt)) {
          drop(in, xt, true, "a value after `=' in the unit block", "the block ends here");
          return;
        }
      } else {
        drop(in, xt, false, "`=' after a name in the unit block", "the entry is dropped with the token, and the next one is read as a new entry");
      }
    } else if (xt->type == TT_LEFT_BRACKET) {  // [index] = [ ... ]
      accept();
      bool ok = next(in, xt) && next(in, xt);
      if (ok && xt->type != TT_RIGHT_BRACKET) {
        drop(in, xt, false, "`]' after the index in the unit block", "the entry is dropped up to the token, and the next one is read as a new entry");
        continue;
      }
      ok = ok && next(in, xt);
      if (ok && xt->type != TT_EQUAL) {
        drop(in, xt, false, "`=' after `[index]' in the unit block", "the entry is dropped up to the token, and the next one is read as a new entry");
        continue;
      }
      while (ok && (ok = next(in, xt)) && xt->type != TT_LEFT_BRACKET) {
      }
      while (ok && (ok = next(in, xt)) && xt->type != TT_RIGHT_BRACKET) {
      }
      if (!ok) {
        drop(in, xt, true, "the rest of the `[index] = [ ... ]' entry in the unit block", "the block ends here");
        return;
      }
    } else {
      if (xt->type != TT_RIGHT_BRACE)
        drop_ends(in, xt, false, "an entry or `}'", "the unit ends here", "unit block");
      else
        accept();
      return;
    }
  }
}

}  // namespace

void vesk_set_module_output(bool module) { module_output = module; }

void vesk_set_record_names_bound(size_t bytes) { record_names_bound = bytes ? bytes : RECORD_NAMES_BOUND; }

int vesk_analyze(FILE *fp, FILE *output, const char *input_name) {
  vesk_writer *out = vesk_new_writer(output);
  vesk_lua_begin_chunk(out, module_output);
  dropping = dropping_unfinished = false;
  vesk_reader *in = vesk_new_reader(fp, input_name);
  in->read_markers = true;  // veskpp --line-markers: report at the source's lines
  vesk_token *xt = vesk_create_token();
  vesk_followed outer = vesk_diag_follow({in, xt});
  vesk_def_node *defroot = vesk_new_def_tree("def");
  vesk_def_node *headerroot = vesk_new_def_tree("header");
  vesk_def_node *classroot = vesk_new_def_tree("class");
  first_block first_data = {}, first_header = {};

  // Set while the tokens that begin no block are passed over: the stretch
  // up to the next block's keyword draws one warning, at its first token.
  bool stray = false;
  bool held = false;  // xt holds a block's word that a record stopped at
  while (held || vesk_take_word(in, xt, "record") || next(in, xt)) {
    held = false;
    if (!is_top_block_word(xt)) {
      if (!stray)
        vesk_fixed_warning("obsolete style comment was found.", place(in, xt),
                           "%s begins no block (def, global, data, header, record, unit); it and the tokens after "
                           "it up to the next of these words are dropped",
                           vesk_describe_token(xt, false).text);
      stray = true;
      continue;
    }
    stray = false;
    if (is(xt, "def") || is(xt, "global")) {
      accept();
      vesk_analyze_def(in, out, xt, defroot, classroot, 1, is(xt, "def") ? "`def'" : "`global'");
    } else if (is(xt, "data")) {
      accept();
      check_second_block(in, xt, &first_data, "at the top level", true);
      vesk_write_lua_block_open(out, "data");
      vesk_analyze_data(in, out, xt, defroot);
      vesk_write_lua_block_close(out);
    } else if (is(xt, "header")) {
      accept();
      check_second_block(in, xt, &first_header, "at the top level", true);
      vesk_write_lua_block_open(out, "header");
      analyze_header(in, out, xt, headerroot, classroot);
      vesk_write_lua_block_close(out);
    } else if (is(xt, "record")) {
      accept();
      vesk_write_lua_record_prefix(out);
      held = analyze_record(in, out, xt, defroot);
      look_up_waiting(&seen_records);
      vesk_write_lua_block_close(out);
    } else {
      accept();
      analyze_unit(in, xt);
    }
  }
  vesk_lua_shape_end();

  vesk_diag_follow(outer);
  free_record_names();
  vesk_free_def_tree(defroot);
  vesk_free_def_tree(headerroot);
  vesk_free_def_tree(classroot);
  vesk_destroy_token(xt);
  vesk_free_reader(in);
  vesk_lua_end_chunk(out);
  vesk_free_writer(out);
  vesk_free_text(&name_buffer);
  vesk_free_text(&choices_buffer);
  vesk_free_kept_file_names();
  return 1;
}
