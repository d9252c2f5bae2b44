#include "tree.h"

#include <cstdlib>
#include <cstring>

#include <libiberty/libiberty.h>

#include "chain_index.h"

namespace {

long live_nodes = 0;

// A node and its name are one allocation: one call to malloc and free per
// node, and a lookup that matches a name finds it beside the node.
vesk_def_node *new_node(const char *name) {
  if (live_nodes >= VESK_MAX_DEF_NODES) {
    fprintf(stderr, "error: the definitions need more than %ld nodes\n", VESK_MAX_DEF_NODES);
    exit(1);
  }
  live_nodes++;
  size_t n = strlen(name);
  vesk_def_node *node = static_cast<vesk_def_node *>(xcalloc(1, sizeof(vesk_def_node) + n + 1));
  node->name = reinterpret_cast<char *>(node + 1);
  memcpy(node->name, name, n + 1);
  node->name_length = n;
  return node;
}

// Walks from node to the end of its sibling chain, starting at the hint.
vesk_def_node *chain_end(vesk_def_node *node, vesk_def_node *hint) {
  vesk_def_node *n = hint ? hint : node;
  while (n->next) n = n->next;
  return n;
}

void print_recursive(FILE *fp, const vesk_def_node *node, int depth, bool siblings) {
  for (; node; node = siblings ? node->next : nullptr) {
    for (int i = 1; i < depth; i++) fputs("  ", fp);
    if (depth > 0) fputs("+-", fp);
    fprintf(fp, "%s\n", node->name);
    print_recursive(fp, node->child, depth + 1, true);
  }
}

}  // namespace

vesk_def_node *vesk_new_def_tree(const char *name) { return new_node(name); }

vesk_def_node *vesk_add_child_def_node(vesk_def_node *parent, const char *name) {
  vesk_def_node *node = new_node(name);
  if (!parent->child)
    parent->child = node;
  else
    chain_end(parent->child, parent->last_child)->next = node;
  parent->last_child = node;
  return node;
}

vesk_def_node *vesk_add_next_def_node(vesk_def_node *node, const char *name) {
  vesk_def_node *added = new_node(name);
  chain_end(node, node->last_next)->next = added;
  node->last_next = added;
  return added;
}

void vesk_copy_child_def_node(vesk_def_node *destination, const vesk_def_node *source) {
  if (!source) return;
  for (const vesk_def_node *n = source->child; n; n = n->next) {
    vesk_def_node *copy = vesk_add_child_def_node(destination, n->name);
    vesk_copy_child_def_node(copy, n);
  }
}

void vesk_free_def_tree(vesk_def_node *node) {
  while (node) {  // siblings in a loop: a chain may be millions long
    vesk_def_node *next = node->next;
    vesk_free_def_tree(node->child);
    vesk_free_chain_index(node->index);
    free(node->key);
    free(node);  // with its name
    live_nodes--;
    node = next;
  }
}

vesk_def_node *vesk_find_def_node_by_name(vesk_def_node *parent, const char *name) {
  return parent ? vesk_find_in_chain(&parent->index, parent->child, name) : nullptr;
}

vesk_def_node *vesk_find_def_node_by_name_or_exit(vesk_def_node *parent, const char *name) {
  vesk_def_node *node = vesk_find_def_node_by_name(parent, name);
  if (!node) {
    fprintf(stderr, "error: cannot find a definition for `%s' in `%s'\n", name, parent->name);
    exit(1);
  }
  return node;
}

vesk_def_node *vesk_find_def_node_by_index(vesk_def_node *parent, int index) {
  if (!parent || index < 0) return nullptr;
  return vesk_find_in_chain_at(&parent->index, parent->child, static_cast<size_t>(index));
}

vesk_def_node *vesk_find_def_node_by_index_or_exit(vesk_def_node *parent, int index) {
  vesk_def_node *node = vesk_find_def_node_by_index(parent, index);
  if (!node) {
    fprintf(stderr, "error: cannot find a definition for index %d in `%s'\n", index, parent->name);
    exit(1);
  }
  return node;
}

void vesk_print_def_tree(FILE *fp, const vesk_def_node *node) {
  fputs("--[[tree\n", fp);
  print_recursive(fp, node, 0, true);
  fputs("--tree]]\n", fp);
}

void vesk_print_def_node(FILE *fp, const vesk_def_node *node) {
  fputs("--[[tree\n", fp);
  print_recursive(fp, node, 0, false);
  fputs("--tree]]\n", fp);
}

long vesk_count_def_nodes(void) { return live_nodes; }
