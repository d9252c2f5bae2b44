// The definition trees: nodes, appends, deep copies and lookups.  The
// walks over a whole tree keep their place on the heap, never on the call
// stack: a tree built from copies of classes may be very deep.
#include "tree.h"

#include "diag.h"
#include "token.h"

#include <cstdlib>
#include <cstring>

#include <libiberty/libiberty.h>

#include "buffer.h"

#include "chain_index.h"

namespace {

long live_nodes = 0;
size_t live_bytes = 0;

size_t node_size(size_t name_length) { return sizeof(vesk_def_node) + name_length + 1; }

void count_bytes(size_t size) {
  if (size > VESK_MAX_DEF_BYTES - live_bytes) {
    if (vesk_diag_before) vesk_diag_before();  // what waits to be reported comes first
    fprintf(stderr, "error: the definitions need more than %zu bytes\n", VESK_MAX_DEF_BYTES);
    exit(1);
  }
  live_bytes += size;
}

// A node and its name are one allocation: one call to malloc and free per
// node, and a lookup that matches a name finds it beside the node.
vesk_def_node *new_node(const char *name, size_t n) {
  if (live_nodes >= VESK_MAX_DEF_NODES) {
    if (vesk_diag_before) vesk_diag_before();
    fprintf(stderr, "error: the definitions need more than %ld nodes\n", VESK_MAX_DEF_NODES);
    exit(1);
  }
  size_t size = node_size(n);
  count_bytes(size);
  live_nodes++;
  // The name's padding is not counted: it only lets the kernels read a
  // short name in one word (VESK_DEF_NAME_PADDING).
  vesk_def_node *node = static_cast<vesk_def_node *>(xcalloc(1, size + VESK_DEF_NAME_PADDING));
  node->name = reinterpret_cast<char *>(node + 1);
  memcpy(node->name, name, n);
  node->name_length = n;
  node->identifier_name = n && vesk_text_is_identifier(node->name, n);
  if (node->identifier_name && n + 3 <= sizeof node->line_head) {
    char head[sizeof node->line_head] = {};
    memcpy(head, name, n);
    memcpy(head + n, " : ", 3);
    memcpy(&node->line_head, head, sizeof head);
  }
  return node;
}

vesk_def_node *new_node(const char *name) { return new_node(name, strlen(name)); }

// A copy of a node: its name, and its original's schema.
vesk_def_node *copy_node(const vesk_def_node *n) {
  vesk_def_node *copy = new_node(n->name, n->name_length);
  copy->schema = n->schema;
  copy->accepts = n->accepts;
  return copy;
}

void free_schema(vesk_def_node *node) {
  if (!node->owns_schema) return;
  live_bytes -= sizeof *node->schema + node->schema->choices_length + node->schema->choice_key_count * sizeof(uint64_t);
  free(node->schema->choices);
  free(node->schema->choice_keys);
  free(node->schema);
}

// The place of a walk over a tree: one frame per level below its start.
template <typename Frame>
struct walk_stack {
  Frame *frames;
  size_t count, capacity;
};

template <typename Frame>
void push(walk_stack<Frame> *s, Frame f) {
  vesk_grow(&s->frames, &s->capacity, s->count, s->count + 1, 64);
  s->frames[s->count++] = f;
}

// Walks from node to the end of its sibling chain, starting at the hint.
vesk_def_node *chain_end(vesk_def_node *node, vesk_def_node *hint) {
  vesk_def_node *n = hint ? hint : node;
  while (n->next) n = n->next;
  return n;
}

vesk_def_node *add_child(vesk_def_node *parent, vesk_def_node *node) {
  if (!parent->child)
    parent->child = node;
  else
    chain_end(parent->child, parent->last_child)->next = node;
  parent->last_child = node;
  return node;
}

// The dump of node (and of its following siblings when siblings is set)
// at depth, in pre-order.
void print_walk(FILE *fp, const vesk_def_node *node, int depth, bool siblings) {
  struct frame {
    const vesk_def_node *node;  // the next node to print at this depth
    int depth;
  };
  walk_stack<frame> stack = {};
  push(&stack, {node, depth});
  while (stack.count) {
    frame *top = &stack.frames[stack.count - 1];
    const vesk_def_node *n = top->node;
    if (!n) {
      stack.count--;
      continue;
    }
    int d = top->depth;
    top->node = siblings || stack.count > 1 ? n->next : nullptr;
    for (int i = 1; i < d; i++) fputs("  ", fp);
    if (d > 0) fputs("+-", fp);
    fprintf(fp, "%s\n", n->name);
    if (n->child) push(&stack, {static_cast<const vesk_def_node *>(n->child), d + 1});
  }
  free(stack.frames);
}

}  // namespace

vesk_def_node *vesk_new_def_tree(const char *name) { return new_node(name); }

vesk_def_node *vesk_add_child_def_node(vesk_def_node *parent, const char *name) {
  return add_child(parent, new_node(name));
}

vesk_def_node *vesk_add_next_def_node(vesk_def_node *node, const char *name) {
  vesk_def_node *added = new_node(name);
  chain_end(node, node->last_next)->next = added;
  node->last_next = added;
  return added;
}

void vesk_copy_child_def_node(vesk_def_node *destination, const vesk_def_node *source) {
  if (!source) return;
  struct frame {
    const vesk_def_node *source;  // the next node to copy at this level
    vesk_def_node *destination;   // the parent of its copy
  };
  walk_stack<frame> stack = {};
  push(&stack, {static_cast<const vesk_def_node *>(source->child), destination});
  while (stack.count) {  // in pre-order, as the copies are appended
    frame *top = &stack.frames[stack.count - 1];
    const vesk_def_node *n = top->source;
    if (!n) {
      stack.count--;
      continue;
    }
    top->source = n->next;
    vesk_def_node *copy = add_child(top->destination, copy_node(n));
    if (n->child) push(&stack, {static_cast<const vesk_def_node *>(n->child), copy});
  }
  free(stack.frames);
}

void vesk_free_def_tree(vesk_def_node *node) {
  // Each child chain is moved in front of the node's next sibling, so that
  // one walk along next frees the whole tree, at any depth.
  while (node) {
    if (vesk_def_node *child = node->child) {
      chain_end(child, node->last_child)->next = node->next;
      node->next = child;
    }
    vesk_def_node *next = node->next;
    vesk_free_chain_index(node->index);
    free(node->key);
    free_schema(node);
    live_bytes -= node_size(node->name_length);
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
  if (!node) vesk_fatal("the name is used here", "error: cannot find a definition for `%s' in `%s'", name, parent->name);
  return node;
}

vesk_def_node *vesk_find_def_node_by_index(vesk_def_node *parent, int index) {
  if (!parent || index < 0) return nullptr;
  return vesk_find_in_chain_at(&parent->index, parent->child, static_cast<size_t>(index));
}

vesk_def_node *vesk_find_def_node_by_index_or_exit(vesk_def_node *parent, int index) {
  vesk_def_node *node = vesk_find_def_node_by_index(parent, index);
  if (!node) vesk_fatal("the value without a field stands here", "error: cannot find a definition for index %d in `%s'", index, parent->name);
  return node;
}

void vesk_print_def_tree(FILE *fp, const vesk_def_node *node) {
  fputs("--[[tree\n", fp);
  print_walk(fp, node, 0, true);
  fputs("--tree]]\n", fp);
}

void vesk_print_def_node(FILE *fp, const vesk_def_node *node) {
  fputs("--[[tree\n", fp);
  print_walk(fp, node, 0, false);
  fputs("--tree]]\n", fp);
}

vesk_member_schema *vesk_own_def_schema(vesk_def_node *node) {
  if (!node->owns_schema) {
    count_bytes(sizeof *node->schema);
    node->schema = static_cast<vesk_member_schema *>(xcalloc(1, sizeof *node->schema));
    node->owns_schema = true;
  }
  return node->schema;
}

void vesk_set_def_choice_keys(vesk_def_node *node, const uint64_t *keys, size_t n) {
  vesk_member_schema *s = vesk_own_def_schema(node);
  count_bytes(n * sizeof *keys);
  live_bytes -= s->choice_key_count * sizeof *keys;
  free(s->choice_keys);
  s->choice_keys = static_cast<uint64_t *>(xcalloc(n + 1, sizeof *keys));
  if (n) memcpy(s->choice_keys, keys, n * sizeof *keys);
  s->choice_key_count = n;
}

void vesk_set_def_choices(vesk_def_node *node, const char *text, size_t n) {
  vesk_member_schema *s = vesk_own_def_schema(node);
  count_bytes(n);
  live_bytes -= s->choices_length;
  free(s->choices);
  s->choices = static_cast<char *>(xcalloc(1, n + 1));
  if (n) memcpy(s->choices, text, n);  // no choice: no text
  s->choices_length = n;
}

long vesk_count_def_nodes(void) { return live_nodes; }

size_t vesk_count_def_bytes(void) { return live_bytes; }
