// The converter's grammar: the document walker and the analysis of
// definition and data blocks.  Definitions go into the trees; data goes out
// at once through the Lua writer, with the value-run and variable-run
// kernels taking the runs of plain values when the fast paths are built.
#include "analyzer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <libiberty/libiberty.h>

#include "buffer.h"
#include "config.h"
#include "diag.h"
#include "lua_shape.h"
#include "lua_writer.h"
#include "output.h"
#include "reader.h"
#include "record_names.h"
#include "schema.h"
#include "tokenizer.h"
#include "lua_chunk.h"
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
  vesk_set_def_repeated(member, first != nullptr);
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

// The variables of a data block whose `{' has been read, up to its `}'.
int analyze_data_items(vesk_reader *in, vesk_writer *out, vesk_token *xt, vesk_def_node *defroot) {
  bool more;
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

int vesk_analyze_data(vesk_reader *in, vesk_writer *out, vesk_token *xt, vesk_def_node *defroot) {
  bool more = vesk_take_single(in, xt, '{') || next(in, xt);
  if (!more || xt->type != TT_LEFT_BRACE) {
    drop(in, xt, !more, "`{' after `data'", more ? "it is dropped, and the block is empty" : "the block is empty");
    return 0;
  }
  return analyze_data_items(in, out, xt, defroot);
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

// A record's name that is a short plain string ending inside the reader's
// window (see vesk_short_plain_string_at), read into xt as vesk_get_token
// reads it, without the general scan; else nothing is read.
bool take_short_string(vesk_reader *in, vesk_token *xt) {
  if (!vesk_fast_paths) return false;
  vesk_read_window w = vesk_reader_window(in);
  size_t p = w.pos, newlines = 0;
  if (!vesk_skip_frame_gap(w.text, &p, w.end, &newlines)) return false;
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
// The blocks of a record after its `{' (first_data: its first data block,
// if one was read), up to its `}'.
bool record_blocks(vesk_reader *in, vesk_writer *out, vesk_token *xt, vesk_def_node *defroot, first_block first_data) {
  bool more;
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

bool analyze_record(vesk_reader *in, vesk_writer *out, vesk_token *xt, vesk_def_node *defroot) {
  bool more = take_short_string(in, xt) || next(in, xt);
  if (!more || xt->type != TT_STRING) {
    drop_unfinished(in, xt, !more, "the record's name in quotes after `record'");
    return false;
  }
  vesk_check_record_name(in, xt);
  vesk_write_lua_record_open(out, xt);
  more = vesk_take_single(in, xt, '{') || next(in, xt);
  if (!more || xt->type != TT_LEFT_BRACE) {
    drop(in, xt, !more, "`{' after the record's name", more ? "it is dropped, and the record is empty" : "the record is empty");
    return false;
  }
  return record_blocks(in, out, xt, defroot, {});
}

// The frame of a record as veskpp writes it: `record', a short plain
// string, `{', `data' and `{', each after a frame gap and all inside the
// reader's window.  When it is there, the name is read into xt as
// take_short_string reads it, the reader moves past the data block's `{',
// and *data and *brace are the input offsets of `data' and of that `{', and
// *newlines the line feeds before the brace; else nothing is read.
bool take_record_frame(vesk_reader *in, vesk_token *xt, size_t *data, size_t *brace, size_t *newlines) {
  const unsigned char *cls = vesk_converter_lexicon.cls;
  vesk_read_window w = vesk_reader_window(in);
  const unsigned char *b = w.text;
  size_t p = w.pos, name_newlines = 0, gap = 0;
  if (!vesk_skip_frame_gap(b, &p, w.end, &gap) || memcmp(b + p, "record", 6) != 0 ||
      !(cls[b[p + 6]] & VESK_CC_ENDS_WORD) || p + 6 >= w.end)
    return false;
  p += 6;
  if (!vesk_skip_frame_gap(b, &p, w.end, &name_newlines)) return false;
  size_t name = p, n = vesk_short_plain_string_at(b, p, w.end);
  if (!n || n >= xt->capacity) return false;
  p += n;
  // The two frames that veskpp writes after the name, " {\ndata {" and
  // " { \ndata {", each in one test of 8 bytes and one or two more: the
  // gaps that the tests of each token would take there.
  uint64_t after, brace_line, brace_space_line;
  memcpy(&after, b + p, 8);  // the window's slack holds them
  memcpy(&brace_line, " {\ndata ", 8);
  memcpy(&brace_space_line, " { \ndata", 8);
  size_t word;
  if (after == brace_line && b[p + 8] == '{') {
    word = p + 3;
    p += 8;
    gap = 0;
  } else if (after == brace_space_line && b[p + 8] == ' ' && b[p + 9] == '{') {
    word = p + 4;
    p += 9;
    gap = 0;
  } else {
    if (!vesk_skip_frame_gap(b, &p, w.end, &gap) || b[p] != '{') return false;
    p++;
    if (!vesk_skip_frame_gap(b, &p, w.end, &gap) || memcmp(b + p, "data", 4) != 0 ||
        !(cls[b[p + 4]] & VESK_CC_ENDS_WORD) || p + 4 >= w.end)
      return false;
    word = p;
    p += 4;
    gap = 0;
    if (!vesk_skip_frame_gap(b, &p, w.end, &gap) || b[p] != '{') return false;
  }
  if (p >= w.end) return false;  // the brace lies inside the window, as each test above asks
  vesk_take_plain(in, xt, {name, n, name_newlines});
  xt->type = vesk_first_char_types.type[static_cast<unsigned char>('"')];
  *data = vesk_reader_offset(in, word);
  *brace = vesk_reader_offset(in, p);
  *newlines = gap;
  vesk_reader_seek(in, p + 1);
  return true;
}

// A record whose frame take_record_frame read and whose tables the Lua
// writer opens at once (vesk_lua_record_frame_fits): its name is checked,
// the frame written, its first data block read from its items, and a `}'
// right after that block closes both tables at once.  Otherwise the
// record goes on as analyze_record reads it.  Returns as analyze_record,
// and the record's table is closed.
bool analyze_framed_record(vesk_reader *in, vesk_writer *out, vesk_token *xt, vesk_def_node *defroot, size_t data,
                           size_t brace, size_t newlines) {
  vesk_check_record_name(in, xt);
  vesk_write_lua_record_frame(out, xt);
  // xt as vesk_take_single leaves it with the data block's `{'.
  xt->string[0] = '{';
  xt->string[1] = '\0';
  xt->length = 1;
  xt->newlines = static_cast<int>(newlines);
  xt->quote = 0;
  xt->offset = brace;
  xt->type = TT_LEFT_BRACE;
  accept();
  analyze_data_items(in, out, xt, defroot);
  if (vesk_lua_record_frame_closes() && vesk_take_single(in, xt, '}')) {
    accept();
    vesk_write_lua_record_frame_close(out);
    return false;
  }
  vesk_write_lua_inner_block_close(out);
  bool held = record_blocks(in, out, xt, defroot, {true, data, {}});
  vesk_write_lua_block_close(out);
  return held;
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
  for (;;) {
    // A record framed as veskpp writes it, read and written in one piece.
    size_t data_at, brace_at, newlines;
    if (!held && vesk_lua_record_frame_fits(out) && take_record_frame(in, xt, &data_at, &brace_at, &newlines)) {
      stray = false;
      accept();
      held = analyze_framed_record(in, out, xt, defroot, data_at, brace_at, newlines);
      continue;
    }
    // The word `record' read by its fast path is known: the tests of the
    // other words are skipped.
    bool record_word = !held && vesk_take_word(in, xt, "record");
    if (!record_word && !held && !next(in, xt)) break;
    held = false;
    if (!record_word && !is_top_block_word(xt)) {
      if (!stray)
        vesk_fixed_warning("obsolete style comment was found.", place(in, xt),
                           "%s begins no block (def, global, data, header, record, unit); it and the tokens after "
                           "it up to the next of these words are dropped",
                           vesk_describe_token(xt, false).text);
      stray = true;
      continue;
    }
    stray = false;
    if (record_word || is(xt, "record")) {  // the most frequent block first
      accept();
      vesk_write_lua_record_prefix(out);
      held = analyze_record(in, out, xt, defroot);
      vesk_write_lua_block_close(out);
    } else if (is(xt, "def") || is(xt, "global")) {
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
    } else {
      accept();
      analyze_unit(in, xt);
    }
  }
  vesk_finish_record_names();
  vesk_lua_shape_end();

  vesk_diag_follow(outer);
  vesk_free_record_names();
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
