// The converter's grammar: the document walker and the analysis of
// definition and data blocks.  Definitions go into the trees; data goes out
// at once through the Lua writer, with the value-run kernel taking the runs
// of plain values when the fast paths are built.
#include "analyzer.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include <libiberty/libiberty.h>

#include "config.h"
#include "lua_writer.h"
#include "output.h"
#include "reader.h"
#include "tokenizer.h"
#include "tree.h"
#include "value_run.h"

namespace {

// Struct and array values, member blocks and class bodies nest no deeper:
// each level is a call, and the stack must hold them all.
constexpr int MAX_NESTING = 1000;

// ORDER PRIMITIVES: "select" is recognised before the table is consulted.
constexpr std::string_view primitives[] = {"int", "long", "short", "float", "double",
                                           "single", "string", "select", "KEY", "ID"};
constexpr int number_of_primitives = sizeof primitives / sizeof primitives[0];

// The name of the variable being written; it grows with the longest name.
char *name_buffer = nullptr;
size_t name_capacity = 0;

std::string_view text(const vesk_token *xt) { return {xt->string, xt->length}; }

void warn_comment(void) { fputs("warning: obsolete style comment was found.\n", stderr); }

void check_depth(int depth) {
  if (depth > MAX_NESTING) {
    fprintf(stderr, "error: nesting deeper than %d levels\n", MAX_NESTING);
    exit(1);
  }
}

void copy_name(const vesk_token *xt) {
  if (xt->length + 1 > name_capacity) {
    free(name_buffer);
    name_capacity = xt->length + 1 > 4096 ? xt->length + 1 : 4096;
    name_buffer = static_cast<char *>(xcalloc(name_capacity, 1));
  }
  memcpy(name_buffer, xt->string, xt->length + 1);
}

bool is_scalar(const vesk_token *xt) {
  return xt->type == TT_STRING || xt->type == TT_INTEGER || xt->type == TT_FLOAT;
}

bool is(const vesk_token *xt, std::string_view word) { return text(xt) == word; }

// ---- definitions ----

int analyze_def_items(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *defroot,
                      vesk_def_node *classroot, int depth);

int vesk_analyze_def(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *defroot,
                     vesk_def_node *classroot, int depth) {
  if (vesk_get_token(fp, xt) == -1 || xt->type != TT_LEFT_BRACE) return 0;
  return analyze_def_items(fp, fp2, xt, defroot, classroot, depth);
}

void analyze_class(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *classroot, int depth) {
  if (vesk_get_token(fp, xt) == -1) return;
  vesk_def_node *node = vesk_add_child_def_node(classroot, xt->string);
  if (vesk_get_token(fp, xt) == -1 || xt->type != TT_COLON) return;
  node->open = true;
  vesk_analyze_def(fp, fp2, xt, node, classroot, depth + 1);
  node->open = false;
}

void analyze_select(vesk_reader *fp, vesk_token *xt) {
  if (vesk_get_token(fp, xt) == -1 || xt->type != TT_LEFT_BRACE) return;
  while (vesk_get_token(fp, xt) != -1 && xt->type == TT_STRING) {
  }
}

void copy_class(vesk_def_node *member, vesk_def_node *classroot, const vesk_token *xt) {
  vesk_def_node *cls = vesk_find_def_node_by_name_or_exit(classroot, xt->string);
  if (cls->open) {
    fprintf(stderr, "error: class `%s' is used as a member type inside its own body\n", cls->name);
    exit(1);
  }
  vesk_copy_child_def_node(member, cls);
}

void analyze_member(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *defroot,
                    vesk_def_node *classroot, int depth) {
  vesk_def_node *member = vesk_add_child_def_node(defroot, xt->string);
  if (vesk_get_token(fp, xt) == -1) return;
  while (xt->type == TT_LEFT_BRACKET) {
    if (vesk_get_token(fp, xt) == -1 || xt->type != TT_RIGHT_BRACKET) return;
    if (vesk_get_token(fp, xt) == -1) return;
  }
  if (xt->type != TT_COLON) return;
  if (vesk_get_token(fp, xt) == -1) return;
  if (xt->type == TT_LEFT_BRACE) {
    check_depth(depth + 1);
    analyze_def_items(fp, fp2, xt, member, classroot, depth + 1);
  } else if (xt->type == TT_SPECIFIER) {
    if (is(xt, "select")) {
      analyze_select(fp, xt);
      return;
    }
    for (int i = 0; i < number_of_primitives; i++)
      if (is(xt, primitives[i])) return;
    copy_class(member, classroot, xt);
  }
}

// The items of a block whose opening brace has been read.
int analyze_def_items(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *defroot,
                      vesk_def_node *classroot, int depth) {
  check_depth(depth);
  for (;;) {
    if (vesk_get_token(fp, xt) == -1) return 1;
    switch (xt->type) {
      case TT_RIGHT_BRACE:
        return 1;
      case TT_LEFT_BRACKET:
        while (vesk_get_token(fp, xt) != -1 && xt->type != TT_RIGHT_BRACKET) {
        }
        break;
      case TT_STRING:
        fputs("warning: obsolete style hint was found.\n", stderr);
        break;
      case TT_SPECIFIER:
        if (is(xt, "class"))
          analyze_class(fp, fp2, xt, classroot, depth);
        else
          analyze_member(fp, fp2, xt, defroot, classroot, depth);
        break;
      default:
        return 0;
    }
  }
}

// ---- data ----

int vesk_analyze_data_variable_value_array(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt,
                                           vesk_def_node *defroot, int depth);

// A struct value after its opening brace: its values, each named after the
// next field of defroot.
int vesk_analyze_data_variable_value_struct(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt,
                                            vesk_def_node *defroot, int depth) {
  check_depth(depth);
  vesk_write_lua_value_open(fp2);
  vesk_value_run run = {defroot, nullptr, 0, true};
  for (;;) {
    if (vesk_fast_paths) {
      switch (vesk_copy_value_run(fp, fp2, &run)) {
        case VESK_RUN_CLOSED: return 1;
        case VESK_RUN_OPENS_STRUCT: vesk_analyze_data_variable_value_struct(fp, fp2, xt, run.field, depth + 1); continue;
        case VESK_RUN_OPENS_ARRAY: vesk_analyze_data_variable_value_array(fp, fp2, xt, run.field, depth + 1); continue;
        case VESK_RUN_STOPPED: break;
      }
    }
    if (vesk_get_token(fp, xt) == -1) return 1;
    if (xt->type == TT_RIGHT_BRACE) {
      vesk_write_lua_value_close(fp2);
      return 1;
    }
    if (xt->type == TT_SPECIFIER) {
      warn_comment();
      continue;
    }
    if (!is_scalar(xt) && xt->type != TT_LEFT_BRACE && xt->type != TT_LEFT_BRACKET) return 0;
    // The fields are taken in order: the next one follows the last.
    run.field = run.field ? run.field->next : defroot->child;
    if (!run.field) vesk_find_def_node_by_index_or_exit(defroot, run.count);  // ends the run
    run.count++;
    vesk_write_lua_key(fp2, run.field);
    if (xt->type == TT_LEFT_BRACE)
      vesk_analyze_data_variable_value_struct(fp, fp2, xt, run.field, depth + 1);
    else if (xt->type == TT_LEFT_BRACKET)
      vesk_analyze_data_variable_value_array(fp, fp2, xt, run.field, depth + 1);
    else
      vesk_write_lua_scalar(fp2, xt, VESK_LUA_AFTER_FIELD);
  }
}

// An array value after its opening bracket: its elements, each of the
// shape of defroot.
int vesk_analyze_data_variable_value_array(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt,
                                           vesk_def_node *defroot, int depth) {
  check_depth(depth);
  vesk_write_lua_value_open(fp2);
  vesk_value_run run = {defroot, nullptr, 0, false};
  for (;;) {
    if (vesk_fast_paths) {
      switch (vesk_copy_value_run(fp, fp2, &run)) {
        case VESK_RUN_CLOSED: return 1;
        case VESK_RUN_OPENS_STRUCT: vesk_analyze_data_variable_value_struct(fp, fp2, xt, defroot, depth + 1); continue;
        case VESK_RUN_OPENS_ARRAY: vesk_analyze_data_variable_value_array(fp, fp2, xt, defroot, depth + 1); continue;
        case VESK_RUN_STOPPED: break;
      }
    }
    if (vesk_get_token(fp, xt) == -1) return 1;
    if (xt->type == TT_RIGHT_BRACKET) {
      vesk_write_lua_value_close(fp2);
      return 1;
    }
    if (is_scalar(xt))
      vesk_write_lua_scalar(fp2, xt, VESK_LUA_AFTER_FIELD);
    else if (xt->type == TT_LEFT_BRACE)
      vesk_analyze_data_variable_value_struct(fp, fp2, xt, defroot, depth + 1);
    else if (xt->type == TT_LEFT_BRACKET)
      vesk_analyze_data_variable_value_array(fp, fp2, xt, defroot, depth + 1);
    else if (xt->type == TT_SPECIFIER)
      warn_comment();
    else
      return 0;
  }
}

// The value of a variable, after its "name = ".
void analyze_value(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *defcur) {
  for (;;) {
    if (vesk_get_token(fp, xt) == -1) return;
    if (xt->type == TT_LEFT_BRACE)
      vesk_analyze_data_variable_value_struct(fp, fp2, xt, defcur, 1);
    else if (xt->type == TT_LEFT_BRACKET)
      vesk_analyze_data_variable_value_array(fp, fp2, xt, defcur, 1);
    else if (is_scalar(xt))
      vesk_write_lua_scalar(fp2, xt, ",\n");
    else if (xt->type == TT_SPECIFIER) {
      warn_comment();
      continue;
    }
    return;
  }
}

int vesk_analyze_data(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *defroot) {
  if (vesk_get_token(fp, xt) == -1 || xt->type != TT_LEFT_BRACE) return 0;
  for (;;) {
    if (vesk_get_token(fp, xt) == -1) return 1;
    if (xt->type == TT_RIGHT_BRACE) return 1;
    if (xt->type != TT_SPECIFIER) return 0;
    vesk_def_node *defcur = vesk_find_def_node_by_name_or_exit(defroot, xt->string);
    copy_name(xt);
    for (;;) {  // after the name
      if (vesk_get_token(fp, xt) == -1) break;
      if (xt->type == TT_COLON) {
        vesk_write_lua_key(fp2, std::string_view(name_buffer));
        analyze_value(fp, fp2, xt, defcur);
        break;
      }
      if (xt->type == TT_SPECIFIER) {
        warn_comment();
        copy_name(xt);
        continue;
      }
      if (xt->type == TT_LEFT_BRACKET) {
        if (vesk_get_token(fp, xt) == -1 || xt->type != TT_RIGHT_BRACKET) break;
        continue;
      }
      break;
    }
  }
}

// ---- top level ----

void analyze_header(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *headerroot,
                    vesk_def_node *classroot) {
  if (vesk_get_token(fp, xt) == -1 || xt->type != TT_LEFT_BRACE) return;
  for (;;) {
    if (vesk_get_token(fp, xt) == -1 || xt->type != TT_SPECIFIER) return;
    if (is(xt, "def")) {
      vesk_analyze_def(fp, fp2, xt, headerroot, classroot, 1);
    } else if (is(xt, "data")) {
      vesk_write_lua_block_open(fp2, "data");
      vesk_analyze_data(fp, fp2, xt, headerroot);
      vesk_write_lua_inner_block_close(fp2);
    } else {
      return;
    }
  }
}

void analyze_record(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *defroot) {
  if (vesk_get_token(fp, xt) == -1 || xt->type != TT_STRING) return;
  vesk_write_lua_record_open(fp2, xt);
  if (vesk_get_token(fp, xt) == -1 || xt->type != TT_LEFT_BRACE) return;
  for (;;) {
    if (vesk_get_token(fp, xt) == -1 || xt->type != TT_SPECIFIER || !is(xt, "data")) return;
    vesk_write_lua_block_open(fp2, "data");
    vesk_analyze_data(fp, fp2, xt, defroot);
    vesk_write_lua_inner_block_close(fp2);
  }
}

void analyze_unit(vesk_reader *fp, vesk_token *xt) {
  if (vesk_get_token(fp, xt) == -1 || xt->type != TT_LEFT_BRACE) return;
  for (;;) {
    if (vesk_get_token(fp, xt) == -1) return;
    if (xt->type == TT_SPECIFIER) {  // name = value
      if (vesk_get_token(fp, xt) == -1) return;
      if (xt->type == TT_EQUAL && vesk_get_token(fp, xt) == -1) return;
    } else if (xt->type == TT_LEFT_BRACKET) {  // [index] = [ ... ]
      if (vesk_get_token(fp, xt) == -1) return;
      if (vesk_get_token(fp, xt) == -1) return;
      if (xt->type != TT_RIGHT_BRACKET) continue;
      if (vesk_get_token(fp, xt) == -1) return;
      if (xt->type != TT_EQUAL) continue;
      do {
        if (vesk_get_token(fp, xt) == -1) return;
      } while (xt->type != TT_LEFT_BRACKET);
      do {
        if (vesk_get_token(fp, xt) == -1) return;
      } while (xt->type != TT_RIGHT_BRACKET);
    } else {
      return;
    }
  }
}

}  // namespace

int vesk_analyze(FILE *fp, FILE *output, const char *input_name) {
  vesk_writer *fp2 = vesk_new_writer(output);
  vesk_write_lua_prologue(fp2);
  vesk_reader *in = vesk_new_reader(fp, input_name);
  vesk_token *xt = vesk_create_token();
  vesk_def_node *defroot = vesk_new_def_tree("def");
  vesk_def_node *headerroot = vesk_new_def_tree("header");
  vesk_def_node *classroot = vesk_new_def_tree("class");

  while (vesk_get_token(in, xt) != -1) {
    if (is(xt, "def") || is(xt, "global")) {
      vesk_analyze_def(in, fp2, xt, defroot, classroot, 1);
    } else if (is(xt, "data")) {
      vesk_write_lua_block_open(fp2, "data");
      vesk_analyze_data(in, fp2, xt, defroot);
      vesk_write_lua_block_close(fp2);
    } else if (is(xt, "header")) {
      vesk_write_lua_block_open(fp2, "header");
      analyze_header(in, fp2, xt, headerroot, classroot);
      vesk_write_lua_block_close(fp2);
    } else if (is(xt, "record")) {
      vesk_write_lua_record_prefix(fp2);
      analyze_record(in, fp2, xt, defroot);
      vesk_write_lua_block_close(fp2);
    } else if (is(xt, "unit")) {
      analyze_unit(in, xt);
    } else {
      warn_comment();
    }
  }

  vesk_free_def_tree(defroot);
  vesk_free_def_tree(headerroot);
  vesk_free_def_tree(classroot);
  vesk_destroy_token(xt);
  vesk_free_reader(in);
  vesk_free_writer(fp2);
  free(name_buffer);
  name_buffer = nullptr;
  name_capacity = 0;
  return 1;
}
