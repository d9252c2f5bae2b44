// Definition trees: ordered trees of named nodes that hold the shape of
// every declared class, variable and member.
#ifndef VESK_CONV_TREE_H
#define VESK_CONV_TREE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "chain_index.h"
#include "diag.h"

// What a member holds, for the checks of its data (schema.h).  ORDER
// PRIMITIVES: the scalar types in the order of the analyzer's table, from 1.
enum vesk_member_type : unsigned char {
  VESK_TYPE_NONE = 0,  // not known (a class, or a member whose type was dropped): nothing is checked
  VESK_TYPE_INT,
  VESK_TYPE_LONG,
  VESK_TYPE_SHORT,
  VESK_TYPE_FLOAT,
  VESK_TYPE_DOUBLE,
  VESK_TYPE_SINGLE,
  VESK_TYPE_STRING,
  VESK_TYPE_SELECT,
  VESK_TYPE_KEY,
  VESK_TYPE_ID,
  VESK_TYPE_STRUCT,  // a nested block: the children are its fields
  VESK_TYPE_CLASS,   // a class: the children are copies of its members
};

// The schema of a member: its type, its [] pairs, the class it names, the
// choices of a select and where it was declared.  It belongs to the node
// of the declaration; the deep copies of a class's members point to their
// originals' (classes live until the end of the run).
struct vesk_member_schema {
  vesk_member_type type;
  unsigned char elements;     // the kinds of value its innermost array elements may give (schema.h)
  int arrays;                 // [] pairs declared
  const struct vesk_def_node *cls;  // the class named as its type
  char *choices;              // a select's choices, each as 4 bytes of length, its first 8 bytes zero-filled and the text between its quotes
  size_t choices_length;
  // The choices of up to 7 characters as 8-byte keys (vesk_choice_key), for
  // the kernels; held and counted with the choices.
  uint64_t *choice_keys;
  size_t choice_key_count;
  vesk_position declared;     // file names from vesk_keep_file_name
};

// Zero bytes readable after a node's name and its terminator, so that a
// name of up to 8 characters is read as one word.
constexpr size_t VESK_DEF_NAME_PADDING = 8;

struct vesk_def_node {
  vesk_def_node *next;    // following sibling
  vesk_def_node *child;   // first child
  char *name;
  size_t name_length;
  // Beside the chains, so that appends and lookups need not walk them:
  vesk_def_node *last_child;  // a child at or near the end of the child chain
  vesk_def_node *last_next;   // a node at or near the end of the sibling chain
  vesk_chain_index<vesk_def_node> *index;  // children by name and by position, made on demand
  bool open;                  // a class whose body is being read
  unsigned char accepts;      // the kinds of value its data may give directly (schema.h), for the value-run kernel
  bool owns_schema;
  unsigned given;             // the data block that last gave this variable a value (its serial)
  char *key;                  // the name as the Lua writer writes it as a key, made on first use; freed with the node
  size_t key_length;
  // The start of a line that gives it a value as veskpp writes it, "NAME : ",
  // for the variable-run kernel to match in one word: an identifier of up
  // to 5 characters, the first of its name among its siblings, zero-filled
  // (else 0; cleared where `repeated` is set, vesk_set_def_repeated).  In
  // the place of padding: the node keeps its size.
  uint64_t line_head;
  size_t field_count;         // the children below marked, and counted, their keys made (fields_marked)
  size_t fields_room;         // the most that a struct value of them writes in its constructor, "{ " to "},\n"
  unsigned fields_stamp;      // the Lua writer's mark of the function whose constants hold the children's keys
  bool repeated;              // an earlier sibling has the same name (set as a member is declared, and by the Lua writer)
  bool identifier_name;       // the name is an identifier (vesk_text_is_identifier): the kernels may match it in place
  bool fields_marked;         // the Lua writer has marked the children below
  vesk_member_schema *schema;  // null: nothing is known
};

// Past this many nodes alive at once, or this many bytes in them (each
// node with its name), the run ends: far above any real schema, far below
// what exhausts memory.  The byte bound holds trees of long names, whose
// copies would otherwise take gigabytes below the node bound.
constexpr long VESK_MAX_DEF_NODES = 4L * 1024 * 1024;
constexpr size_t VESK_MAX_DEF_BYTES = 512UL * 1024 * 1024;

// Sets whether an earlier sibling has the node's name; a repeated name
// has no line head, so that the kernel's match of one needs no other test.
inline void vesk_set_def_repeated(vesk_def_node *node, bool repeated) {
  node->repeated = repeated;
  if (repeated) node->line_head = 0;
}

vesk_def_node *vesk_new_def_tree(const char *name);
vesk_def_node *vesk_add_child_def_node(vesk_def_node *parent, const char *name);
vesk_def_node *vesk_add_next_def_node(vesk_def_node *node, const char *name);
void vesk_copy_child_def_node(vesk_def_node *destination, const vesk_def_node *source);
void vesk_free_def_tree(vesk_def_node *node);

vesk_def_node *vesk_find_def_node_by_name(vesk_def_node *parent, const char *name);
vesk_def_node *vesk_find_def_node_by_name_or_exit(vesk_def_node *parent, const char *name);
vesk_def_node *vesk_find_def_node_by_index(vesk_def_node *parent, int index);
vesk_def_node *vesk_find_def_node_by_index_or_exit(vesk_def_node *parent, int index);

void vesk_print_def_tree(FILE *fp, const vesk_def_node *node);
void vesk_print_def_node(FILE *fp, const vesk_def_node *node);

// The member's own schema, made and counted with the node on first use.
vesk_member_schema *vesk_own_def_schema(vesk_def_node *node);

// Gives the member its choices (n bytes at text, in the form above), held
// and counted with the node.
void vesk_set_def_choices(vesk_def_node *node, const char *text, size_t n);
void vesk_set_def_choice_keys(vesk_def_node *node, const uint64_t *keys, size_t n);

// Nodes alive now, and the bytes they hold, for the bounds above.
long vesk_count_def_nodes(void);
size_t vesk_count_def_bytes(void);

#endif
