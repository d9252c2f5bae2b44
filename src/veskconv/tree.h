// Definition trees: ordered trees of named nodes that hold the shape of
// every declared class, variable and member.
#ifndef VESK_CONV_TREE_H
#define VESK_CONV_TREE_H

#include <cstddef>
#include <cstdio>

#include "chain_index.h"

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
  char *key;                  // the name as the Lua writer writes it as a key, made on first use; freed with the node
  size_t key_length;
  bool fields_marked;         // the Lua writer has marked the children below
  size_t field_count;         // and counted them
  unsigned fields_stamp;      // the Lua writer's mark of the function whose constants hold the children's keys
  bool repeated;              // an earlier sibling has the same name (marked by the Lua writer)
};

// Past this many nodes alive at once, or this many bytes in them (each
// node with its name), the run ends: far above any real schema, far below
// what exhausts memory.  The byte bound holds trees of long names, whose
// copies would otherwise take gigabytes below the node bound.
constexpr long VESK_MAX_DEF_NODES = 4L * 1024 * 1024;
constexpr size_t VESK_MAX_DEF_BYTES = 512UL * 1024 * 1024;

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

// Nodes alive now, and the bytes they hold, for the bounds above.
long vesk_count_def_nodes(void);
size_t vesk_count_def_bytes(void);

#endif
