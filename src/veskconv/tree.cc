#include "tree.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include <libiberty/libiberty.h>

// Children by position and by name (first occurrence), for chains longer
// than a short walk.  It covers the chain up to `last` and catches up with
// whatever was appended since, however it was appended.
struct vesk_def_index {
  vesk_def_node **children;
  size_t count, capacity;
  vesk_def_node **slots;  // open addressing on the name's hash
  size_t slot_count;      // a power of two
  size_t names;
  vesk_def_node *last;
};

namespace {

constexpr int SHORT_WALK = 16;  // chains up to this long are simply walked

long live_nodes = 0;

vesk_def_node *new_node(const char *name) {
  if (live_nodes >= VESK_MAX_DEF_NODES) {
    fprintf(stderr, "error: the definitions need more than %ld nodes\n", VESK_MAX_DEF_NODES);
    exit(1);
  }
  live_nodes++;
  vesk_def_node *node = static_cast<vesk_def_node *>(xcalloc(1, sizeof(vesk_def_node)));
  node->name = xstrdup(name);
  return node;
}

size_t hash_name(const char *name) {
  size_t h = 14695981039346656037ull;
  for (const unsigned char *s = reinterpret_cast<const unsigned char *>(name); *s; s++)
    h = (h ^ *s) * 1099511628211ull;
  return h;
}

void index_insert_name(vesk_def_index *ix, vesk_def_node *node) {
  size_t mask = ix->slot_count - 1;
  for (size_t i = hash_name(node->name) & mask;; i = (i + 1) & mask) {
    if (!ix->slots[i]) {
      ix->slots[i] = node;
      ix->names++;
      return;
    }
    if (strcmp(ix->slots[i]->name, node->name) == 0) return;  // the first one stays
  }
}

void index_grow_slots(vesk_def_index *ix) {
  vesk_def_node **old = ix->slots;
  size_t old_count = ix->slot_count;
  ix->slot_count = old_count ? old_count * 2 : 64;
  ix->slots = static_cast<vesk_def_node **>(xcalloc(ix->slot_count, sizeof(vesk_def_node *)));
  ix->names = 0;
  for (size_t i = 0; i < old_count; i++)
    if (old[i]) index_insert_name(ix, old[i]);
  free(old);
}

void index_add(vesk_def_index *ix, vesk_def_node *node) {
  if (ix->count == ix->capacity) {
    size_t capacity = ix->capacity ? ix->capacity * 2 : 64;
    vesk_def_node **grown = static_cast<vesk_def_node **>(xcalloc(capacity, sizeof(vesk_def_node *)));
    if (ix->count) memcpy(grown, ix->children, ix->count * sizeof(vesk_def_node *));
    free(ix->children);
    ix->children = grown;
    ix->capacity = capacity;
  }
  ix->children[ix->count++] = node;
  if ((ix->names + 1) * 2 > ix->slot_count) index_grow_slots(ix);
  index_insert_name(ix, node);
  ix->last = node;
}

// The parent's index, made or brought up to date with its child chain.
vesk_def_index *current_index(vesk_def_node *parent) {
  if (!parent->index) parent->index = static_cast<vesk_def_index *>(xcalloc(1, sizeof(vesk_def_index)));
  vesk_def_index *ix = parent->index;
  for (vesk_def_node *n = ix->last ? ix->last->next : parent->child; n; n = n->next) index_add(ix, n);
  return ix;
}

void free_index(vesk_def_index *ix) {
  if (!ix) return;
  free(ix->children);
  free(ix->slots);
  free(ix);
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
    free_index(node->index);
    free(node->name);
    free(node);
    live_nodes--;
    node = next;
  }
}

vesk_def_node *vesk_find_def_node_by_name(vesk_def_node *parent, const char *name) {
  if (!parent) return nullptr;
  vesk_def_node *n = parent->child;
  for (int steps = 0; n && steps < SHORT_WALK; n = n->next, steps++)
    if (strcmp(n->name, name) == 0) return n;
  if (!n) return nullptr;
  vesk_def_index *ix = current_index(parent);
  size_t mask = ix->slot_count - 1;
  for (size_t i = hash_name(name) & mask; ix->slots[i]; i = (i + 1) & mask)
    if (strcmp(ix->slots[i]->name, name) == 0) return ix->slots[i];
  return nullptr;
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
  if (index < SHORT_WALK) {
    vesk_def_node *n = parent->child;
    for (int i = 0; n && i < index; i++) n = n->next;
    return n;
  }
  vesk_def_index *ix = current_index(parent);
  return static_cast<size_t>(index) < ix->count ? ix->children[index] : nullptr;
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
