// The definition tree: appends, deep copies, lookups by name and by
// position (short chains and long, indexed ones), the fatal lookups, the
// dumps and freeing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tree.h"
#include "variable_run.h"

namespace {

// Joins its parts; written with += because g++ 12 warns falsely (-Wrestrict)
// about a literal added in front of a std::string.
template <typename... Parts>
std::string cat(const Parts &...parts) {
  std::string s;
  (s += ... += parts);
  return s;
}

// Names of the chain that starts at node, following next.
std::vector<std::string> chain(const vesk_def_node *node) {
  std::vector<std::string> names;
  for (; node; node = node->next) names.push_back(node->name);
  return names;
}

std::vector<std::string> children(const vesk_def_node *parent) { return chain(parent->child); }

// The tree in one line: name(child child(grandchild)) ...
std::string shape(const vesk_def_node *node) {
  std::string s;
  for (; node; node = node->next) {
    if (!s.empty()) s += ' ';
    s += node->name;
    if (node->child) s += cat("(", shape(node->child), ")");
  }
  return s;
}

// Captures what a dump writes.
template <typename Dump>
std::string dumped(Dump dump, const vesk_def_node *node) {
  char *text = nullptr;
  size_t size = 0;
  FILE *fp = open_memstream(&text, &size);
  dump(fp, node);
  fclose(fp);
  std::string s(text, size);
  free(text);
  return s;
}

// Frees the tree when the test ends, however it ends.
struct Tree {
  vesk_def_node *root;
  explicit Tree(const char *name) : root(vesk_new_def_tree(name)) {}
  ~Tree() { vesk_free_def_tree(root); }
  Tree(const Tree &) = delete;
  Tree &operator=(const Tree &) = delete;
};

// The class tree of the dump example: point(x y) rect(origin(x y)).
struct ClassTree : Tree {
  vesk_def_node *point, *rect, *origin;
  ClassTree() : Tree("class") {
    point = vesk_add_child_def_node(root, "point");
    vesk_add_child_def_node(point, "x");
    vesk_add_child_def_node(point, "y");
    rect = vesk_add_child_def_node(root, "rect");
    origin = vesk_add_child_def_node(rect, "origin");
    vesk_copy_child_def_node(origin, point);
  }
};

const char DUMP_EXAMPLE[] =
    "--[[tree\n"
    "class\n"
    "+-point\n"
    "  +-x\n"
    "  +-y\n"
    "+-rect\n"
    "  +-origin\n"
    "    +-x\n"
    "    +-y\n"
    "--tree]]\n";

// ---- building ----

TEST(DefTree, NewTreeIsALoneRootWithItsOwnName) {
  char name[] = "def";
  vesk_def_node *root = vesk_new_def_tree(name);
  name[0] = 'X';
  EXPECT_STREQ(root->name, "def");
  EXPECT_NE(root->name, name);
  EXPECT_EQ(root->child, nullptr);
  EXPECT_EQ(root->next, nullptr);
  vesk_free_def_tree(root);
}

TEST(DefTree, ChildrenAreAppendedInOrderWithCopiedNames) {
  Tree t("def");
  char name[] = "a";
  vesk_def_node *a = vesk_add_child_def_node(t.root, name);
  name[0] = 'b';
  vesk_def_node *b = vesk_add_child_def_node(t.root, name);
  vesk_def_node *a2 = vesk_add_child_def_node(t.root, "a");
  EXPECT_EQ(t.root->child, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, a2);
  EXPECT_EQ(a2->next, nullptr);
  EXPECT_EQ(a2->child, nullptr);
  EXPECT_EQ(children(t.root), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_STREQ(b->name, "b");
  EXPECT_NE(b->name, name);
}

TEST(DefTree, NextNodeGoesToTheEndOfTheChainFromAnyNodeOfIt) {
  Tree t("def");
  vesk_def_node *a = vesk_add_child_def_node(t.root, "a");
  vesk_def_node *b = vesk_add_next_def_node(a, "b");
  vesk_def_node *c = vesk_add_next_def_node(a, "c");  // from the first node: behind b
  vesk_def_node *d = vesk_add_next_def_node(b, "d");  // from the middle
  vesk_def_node *e = vesk_add_child_def_node(t.root, "e");
  vesk_def_node *f = vesk_add_next_def_node(d, "f");  // from a node that is no longer last
  vesk_def_node *g = vesk_add_next_def_node(f, "g");  // from the last node
  EXPECT_EQ(children(t.root), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
  EXPECT_EQ(b->next, c);
  EXPECT_EQ(d->next, e);
  EXPECT_EQ(e->next, f);
  EXPECT_EQ(f->next, g);
  EXPECT_EQ(g->next, nullptr);
  EXPECT_EQ(vesk_find_def_node_by_index(t.root, 6), g);
}

TEST(DefTree, NextNodeOfARootMakesASibling) {
  vesk_def_node *root = vesk_new_def_tree("one");
  vesk_add_next_def_node(root, "two");
  vesk_add_next_def_node(root, "three");
  EXPECT_EQ(chain(root), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(root->child, nullptr);
  long before = vesk_count_def_nodes();
  vesk_free_def_tree(root);  // siblings too
  EXPECT_EQ(vesk_count_def_nodes(), before - 3);
}

// ---- deep copy ----

TEST(DefTree, CopyIsDeepInPreOrderAndAppendsAfterExistingChildren) {
  ClassTree c;
  Tree other("other");
  vesk_def_node *dest = vesk_add_child_def_node(other.root, "dest");
  vesk_add_child_def_node(dest, "x");
  vesk_copy_child_def_node(dest, c.root);
  EXPECT_EQ(shape(dest), "dest(x point(x y) rect(origin(x y)))");
  EXPECT_EQ(shape(c.root), "class(point(x y) rect(origin(x y)))");
  // A name may now occur twice, and lookups find the first.
  EXPECT_EQ(vesk_find_def_node_by_name(dest, "x"), dest->child);
  EXPECT_STREQ(vesk_find_def_node_by_index(dest, 2)->name, "rect");
  // Copying again appends a second copy.
  vesk_copy_child_def_node(dest, c.point);
  EXPECT_EQ(shape(dest), "dest(x point(x y) rect(origin(x y)) x y)");
}

TEST(DefTree, CopySharesNothingWithTheSource) {
  Tree t("def");
  vesk_def_node *src = vesk_new_def_tree("src");
  vesk_def_node *a = vesk_add_child_def_node(src, "a");
  vesk_add_child_def_node(a, "a1");
  Tree target("target");
  vesk_def_node *dest = vesk_add_child_def_node(target.root, "dest");
  vesk_copy_child_def_node(dest, src);
  EXPECT_NE(dest->child, a);
  EXPECT_NE(dest->child->name, a->name);
  EXPECT_NE(dest->child->child->name, a->child->name);
  // Later changes to the source do not reach the copy, and it outlives it.
  vesk_add_child_def_node(src, "b");
  vesk_add_child_def_node(a, "a2");
  a->name[0] = 'Z';
  EXPECT_EQ(shape(dest), "dest(a(a1))");
  vesk_free_def_tree(src);
  EXPECT_EQ(shape(dest), "dest(a(a1))");
}

TEST(DefTree, CopyTakesNeitherTheSourceNodeNorItsSiblings) {
  Tree t("def");
  vesk_def_node *first = vesk_add_child_def_node(t.root, "first");
  vesk_add_child_def_node(first, "inner");
  vesk_add_child_def_node(t.root, "second");
  vesk_def_node *dest = vesk_new_def_tree("dest");
  vesk_copy_child_def_node(dest, first);
  EXPECT_EQ(shape(dest), "dest(inner)");
  vesk_free_def_tree(dest);
}

TEST(DefTree, CopyFromNothingChangesNothing) {
  ClassTree c;
  vesk_def_node *leaf = vesk_find_def_node_by_name(c.point, "x");
  long before = vesk_count_def_nodes();
  vesk_copy_child_def_node(c.point, nullptr);
  vesk_copy_child_def_node(c.point, leaf);
  vesk_copy_child_def_node(leaf, leaf);  // no children: nothing to walk into
  EXPECT_EQ(vesk_count_def_nodes(), before);
  EXPECT_EQ(dumped(vesk_print_def_node, c.root), DUMP_EXAMPLE);
}

// ---- freeing ----

TEST(DefTree, FreeReleasesSubtreeAndFollowingSiblingsOnly) {
  long before = vesk_count_def_nodes();
  {
    ClassTree c;
    EXPECT_EQ(vesk_count_def_nodes(), before + 8);
  }
  EXPECT_EQ(vesk_count_def_nodes(), before);

  // r, then s1 (with a child, a grandchild) and s2 behind it.
  vesk_def_node *r = vesk_new_def_tree("r");
  vesk_add_child_def_node(r, "r1");
  vesk_def_node *s1 = vesk_add_next_def_node(r, "s1");
  vesk_add_child_def_node(vesk_add_child_def_node(s1, "c"), "g");
  vesk_add_next_def_node(r, "s2");
  EXPECT_EQ(vesk_count_def_nodes(), before + 6);
  r->next = nullptr;  // cut the chain before s1, and free it from there
  vesk_free_def_tree(s1);
  EXPECT_EQ(vesk_count_def_nodes(), before + 2);
  EXPECT_EQ(shape(r), "r(r1)");
  vesk_free_def_tree(r);
  EXPECT_EQ(vesk_count_def_nodes(), before);
  vesk_free_def_tree(nullptr);
  EXPECT_EQ(vesk_count_def_nodes(), before);
}

// ---- lookups ----

struct NameCase {
  const char *name;
  int position;  // -1: not found
};

TEST(DefTree, LookupByNameFindsTheFirstExactMatchAmongChildrenOnly) {
  Tree t("def");
  const char *names[] = {"point", "Point", "", "dup", "dup", "x y", "poin"};
  std::vector<vesk_def_node *> nodes;
  for (const char *n : names) nodes.push_back(vesk_add_child_def_node(t.root, n));
  vesk_add_child_def_node(nodes[0], "grandchild");
  const NameCase cases[] = {
      {"point", 0}, {"Point", 1}, {"POINT", -1}, {"", 2},       {"dup", 3},  {"x y", 5},
      {"poin", 6},  {"po", -1},   {"points", -1}, {"grandchild", -1}, {"def", -1}, {"x", -1},
  };
  for (const NameCase &c : cases) {
    vesk_def_node *found = vesk_find_def_node_by_name(t.root, c.name);
    if (c.position < 0)
      EXPECT_EQ(found, nullptr) << "'" << c.name << "'";
    else
      EXPECT_EQ(found, nodes[c.position]) << "'" << c.name << "'";
  }
}

TEST(DefTree, LookupByNameOnNothing) {
  Tree t("def");
  EXPECT_EQ(vesk_find_def_node_by_name(t.root, "a"), nullptr);
  EXPECT_EQ(vesk_find_def_node_by_name(t.root, ""), nullptr);
  EXPECT_EQ(vesk_find_def_node_by_name(nullptr, "a"), nullptr);
}

TEST(DefTree, LookupByIndexReachesEveryChildAndNothingElse) {
  Tree t("def");
  std::vector<vesk_def_node *> nodes;
  for (const char *n : {"a", "b", "a", "c"}) nodes.push_back(vesk_add_child_def_node(t.root, n));
  vesk_add_child_def_node(nodes[1], "b1");
  for (int i = 0; i < 4; i++) EXPECT_EQ(vesk_find_def_node_by_index(t.root, i), nodes[i]) << i;
  for (int i : {4, 5, 16, 17, 1000, INT_MAX, -1, -2, -17, INT_MIN})
    EXPECT_EQ(vesk_find_def_node_by_index(t.root, i), nullptr) << i;
  for (int i : {0, 1, 20, -1}) {
    EXPECT_EQ(vesk_find_def_node_by_index(nodes[0], i), nullptr) << "leaf, " << i;
    EXPECT_EQ(vesk_find_def_node_by_index(nullptr, i), nullptr) << "null, " << i;
  }
}

// ---- fatal lookups ----

TEST(DefTree, FatalLookupsReturnWhatTheyFind) {
  ClassTree c;
  EXPECT_EQ(vesk_find_def_node_by_name_or_exit(c.root, "rect"), c.rect);
  EXPECT_EQ(vesk_find_def_node_by_index_or_exit(c.root, 1), c.rect);
  EXPECT_EQ(vesk_find_def_node_by_index_or_exit(c.origin, 0), c.origin->child);
}

using DefTreeDeathTest = ::testing::Test;

TEST_F(DefTreeDeathTest, MissingNameEndsTheRunNamingNameAndParent) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ClassTree c;
  EXPECT_EXIT(vesk_find_def_node_by_name_or_exit(c.root, "vec3"), ::testing::ExitedWithCode(1),
              "^error: cannot find a definition for `vec3' in `class'\n$");
  EXPECT_EXIT(vesk_find_def_node_by_name_or_exit(c.root, "Point"), ::testing::ExitedWithCode(1),
              "^error: cannot find a definition for `Point' in `class'\n$");
  EXPECT_EXIT(vesk_find_def_node_by_name_or_exit(c.rect, "x"), ::testing::ExitedWithCode(1),
              "^error: cannot find a definition for `x' in `rect'\n$");
  Tree empty("def");
  EXPECT_EXIT(vesk_find_def_node_by_name_or_exit(empty.root, ""), ::testing::ExitedWithCode(1),
              "^error: cannot find a definition for `' in `def'\n$");
}

TEST_F(DefTreeDeathTest, MissingIndexEndsTheRunNamingIndexAndParent) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ClassTree c;
  EXPECT_EXIT(vesk_find_def_node_by_index_or_exit(c.point, 2), ::testing::ExitedWithCode(1),
              "^error: cannot find a definition for index 2 in `point'\n$");
  EXPECT_EXIT(vesk_find_def_node_by_index_or_exit(c.point, -1), ::testing::ExitedWithCode(1),
              "^error: cannot find a definition for index -1 in `point'\n$");
  Tree empty("header");
  EXPECT_EXIT(vesk_find_def_node_by_index_or_exit(empty.root, 0), ::testing::ExitedWithCode(1),
              "^error: cannot find a definition for index 0 in `header'\n$");
}

// ---- dumps ----

TEST(DefTree, DumpExampleFromBothDumps) {
  ClassTree c;
  EXPECT_EQ(dumped(vesk_print_def_node, c.root), DUMP_EXAMPLE);
  EXPECT_EQ(dumped(vesk_print_def_tree, c.root), DUMP_EXAMPLE);
}

TEST(DefTree, DumpOfNodeLeavesOutSiblingsWhichTreeDumpShowsAtDepthZero) {
  ClassTree c;
  EXPECT_EQ(dumped(vesk_print_def_node, c.point), "--[[tree\npoint\n+-x\n+-y\n--tree]]\n");
  EXPECT_EQ(dumped(vesk_print_def_tree, c.point),
            "--[[tree\npoint\n+-x\n+-y\nrect\n+-origin\n  +-x\n  +-y\n--tree]]\n");
  EXPECT_EQ(dumped(vesk_print_def_tree, c.rect), "--[[tree\nrect\n+-origin\n  +-x\n  +-y\n--tree]]\n");
  EXPECT_EQ(dumped(vesk_print_def_node, c.point->child), "--[[tree\nx\n--tree]]\n");
  EXPECT_EQ(dumped(vesk_print_def_tree, c.point->child), "--[[tree\nx\ny\n--tree]]\n");
}

TEST(DefTree, DumpOfNothingAndOfALoneRoot) {
  EXPECT_EQ(dumped(vesk_print_def_tree, nullptr), "--[[tree\n--tree]]\n");
  EXPECT_EQ(dumped(vesk_print_def_node, nullptr), "--[[tree\n--tree]]\n");
  Tree t("def");
  EXPECT_EQ(dumped(vesk_print_def_tree, t.root), "--[[tree\ndef\n--tree]]\n");
  EXPECT_EQ(dumped(vesk_print_def_node, t.root), "--[[tree\ndef\n--tree]]\n");
}

TEST(DefTree, DumpIndentsByDepth) {
  Tree t("r");
  vesk_def_node *n = t.root;
  for (const char *name : {"a", "b", "c", "d"}) n = vesk_add_child_def_node(n, name);
  vesk_add_child_def_node(t.root, "e");
  vesk_add_next_def_node(t.root, "s");  // a sibling of the root
  EXPECT_EQ(dumped(vesk_print_def_node, t.root),
            "--[[tree\nr\n+-a\n  +-b\n    +-c\n      +-d\n+-e\n--tree]]\n");
  EXPECT_EQ(dumped(vesk_print_def_tree, t.root),
            "--[[tree\nr\n+-a\n  +-b\n    +-c\n      +-d\n+-e\ns\n--tree]]\n");
  // A name is printed as it is, whatever it holds.
  Tree odd("100% %s");
  EXPECT_EQ(dumped(vesk_print_def_node, odd.root), "--[[tree\n100% %s\n--tree]]\n");
}

// ---- long chains against a plain walk ----

vesk_def_node *walk_by_name(vesk_def_node *parent, const char *name) {
  for (vesk_def_node *n = parent->child; n; n = n->next)
    if (strcmp(n->name, name) == 0) return n;
  return nullptr;
}

vesk_def_node *walk_by_index(vesk_def_node *parent, int index) {
  if (index < 0) return nullptr;
  vesk_def_node *n = parent->child;
  for (int i = 0; n && i < index; i++) n = n->next;
  return n;
}

// Every name of the pool and some that are missing, every position and a
// few beyond: the tree's lookups give what a walk of the chain gives.
void expect_lookups_match_walk(vesk_def_node *parent, const std::vector<std::string> &pool, int length,
                               const std::string &where) {
  for (const std::string &name : pool)
    ASSERT_EQ(vesk_find_def_node_by_name(parent, name.c_str()), walk_by_name(parent, name.c_str()))
        << where << ", name " << name;
  for (const char *missing : {"", "missing", "n", "n-1"})
    ASSERT_EQ(vesk_find_def_node_by_name(parent, missing), walk_by_name(parent, missing)) << where;
  for (int i = -2; i <= length + 2; i++)
    ASSERT_EQ(vesk_find_def_node_by_index(parent, i), walk_by_index(parent, i)) << where << ", index " << i;
}

std::vector<std::string> name_pool(int size) {
  std::vector<std::string> pool;
  for (int i = 0; i < size; i++) pool.push_back(cat("n", std::to_string(i)));
  return pool;
}

// Grows one parent's children to `count`, appending at random through the
// parent or through a random existing child, with lookups in between so
// that the index is made early and must catch up with later appends.
void grow_and_check(unsigned seed, int count, int names) {
  std::mt19937 rng(seed);
  std::vector<std::string> pool = name_pool(names);
  Tree t("def");
  std::vector<vesk_def_node *> order;
  for (int i = 0; i < count; i++) {
    const std::string &name = pool[rng() % pool.size()];
    vesk_def_node *added;
    if (order.empty() || rng() % 2)
      added = vesk_add_child_def_node(t.root, name.c_str());
    else
      added = vesk_add_next_def_node(order[rng() % order.size()], name.c_str());
    order.push_back(added);
    if (rng() % 97 == 0 || i == 15 || i == 16 || i == 17) {
      expect_lookups_match_walk(t.root, pool, i + 1, cat("seed ", std::to_string(seed), ", after ", std::to_string(i + 1), " appends"));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  // The chain is the append order, and every position gives its node.
  std::vector<vesk_def_node *> walked;
  for (vesk_def_node *n = t.root->child; n; n = n->next) walked.push_back(n);
  ASSERT_EQ(walked, order) << "seed " << seed;
  for (int i = 0; i < count; i++) ASSERT_EQ(vesk_find_def_node_by_index(t.root, i), order[i]);
  expect_lookups_match_walk(t.root, pool, count, cat("seed ", std::to_string(seed), ", at the end"));
  if (::testing::Test::HasFatalFailure()) return;

  // A copy of the long chain into a node whose own index already exists.
  Tree target("target");
  vesk_def_node *dest = vesk_add_child_def_node(target.root, "dest");
  for (int i = 0; i < 20; i++) vesk_add_child_def_node(dest, pool[rng() % pool.size()].c_str());
  expect_lookups_match_walk(dest, pool, 20, "copy target before");
  if (::testing::Test::HasFatalFailure()) return;
  vesk_copy_child_def_node(dest, t.root);
  expect_lookups_match_walk(dest, pool, 20 + count, "copy target after");
}

TEST(DefTreeLongChains, ThousandChildrenFewNames) { grow_and_check(1, 1000, 7); }
TEST(DefTreeLongChains, ThousandChildrenManyDuplicates) { grow_and_check(2, 1000, 60); }
TEST(DefTreeLongChains, ThousandChildrenMostlyDistinct) { grow_and_check(3, 1000, 5000); }
TEST(DefTreeLongChains, ManySeeds) {
  for (unsigned seed = 10; seed < 40 && !HasFatalFailure(); seed++)
    grow_and_check(seed, 17 + static_cast<int>(seed * 37 % 300), 1 + static_cast<int>(seed % 23));
}

// A name first added beyond the short walk, then again earlier in the
// order of lookups: the first in chain order wins however the index was
// made.
TEST(DefTreeLongChains, FirstMatchWinsAcrossTheShortWalk) {
  Tree t("def");
  for (int i = 0; i < 40; i++) vesk_add_child_def_node(t.root, cat("m", std::to_string(i)).c_str());
  vesk_def_node *late = vesk_add_child_def_node(t.root, "late");
  EXPECT_EQ(vesk_find_def_node_by_name(t.root, "late"), late);
  vesk_add_child_def_node(t.root, "late");
  vesk_def_node *last = vesk_add_next_def_node(t.root->child, "m3");
  EXPECT_EQ(vesk_find_def_node_by_name(t.root, "late"), late);
  EXPECT_EQ(vesk_find_def_node_by_name(t.root, "m3"), walk_by_index(t.root, 3));
  EXPECT_EQ(vesk_find_def_node_by_name(t.root, "m39"), walk_by_index(t.root, 39));
  EXPECT_EQ(vesk_find_def_node_by_index(t.root, 42), last);
  EXPECT_EQ(vesk_find_def_node_by_index(t.root, 43), nullptr);
  EXPECT_EQ(vesk_find_def_node_by_name(t.root, "m40"), nullptr);
}

// An index made while the chain was still empty catches up with the
// children appended afterwards, whichever lookup made it.
TEST(DefTreeLongChains, IndexMadeOnAnEmptyChainCatchesUp) {
  Tree t("def");
  EXPECT_EQ(vesk_find_def_node_by_index(t.root, 20), nullptr);
  std::vector<vesk_def_node *> nodes;
  for (int i = 0; i < 30; i++) nodes.push_back(vesk_add_child_def_node(t.root, cat("k", std::to_string(i % 25)).c_str()));
  EXPECT_EQ(vesk_find_def_node_by_index(t.root, 20), nodes[20]);
  EXPECT_EQ(vesk_find_def_node_by_name(t.root, "k24"), nodes[24]);
  EXPECT_EQ(vesk_find_def_node_by_name(t.root, "k3"), nodes[3]);
  vesk_def_node *added = vesk_add_next_def_node(nodes[0], "new");
  EXPECT_EQ(vesk_find_def_node_by_name(t.root, "new"), added);
  EXPECT_EQ(vesk_find_def_node_by_index(t.root, 30), added);
  EXPECT_EQ(vesk_find_def_node_by_index(t.root, 31), nullptr);
}

// ---- depth and seeds ----

// Trees far deeper than a call stack could follow: a chain of a quarter of
// a million levels is copied and freed, and the bytes counted for the bound
// go back to what they were.
TEST(DefTreeDepth, DeepChainIsCopiedAndFreed) {
  constexpr int depth = 250000;
  long nodes_before = vesk_count_def_nodes();
  size_t bytes_before = vesk_count_def_bytes();
  {
    Tree source("source");
    vesk_def_node *n = source.root;
    for (int i = 0; i < depth; i++) n = vesk_add_child_def_node(n, i % 2 ? "odd" : "even");
    vesk_add_child_def_node(source.root, "second");  // after the whole chain, in pre-order
    Tree copy("copy");
    vesk_copy_child_def_node(copy.root, source.root);
    EXPECT_EQ(vesk_count_def_nodes(), nodes_before + 2 * (depth + 2));
    EXPECT_GT(vesk_count_def_bytes(), bytes_before);
    int levels = 0;
    for (const vesk_def_node *c = copy.root->child; c; c = c->child, levels++)
      ASSERT_STREQ(c->name, levels % 2 ? "odd" : "even") << "level " << levels;
    EXPECT_EQ(levels, depth);
    ASSERT_NE(copy.root->child->next, nullptr);
    EXPECT_STREQ(copy.root->child->next->name, "second");
  }
  {  // a dump's indent grows with the depth, so a shallower one
    constexpr int dumped_depth = 2000;
    Tree t("r");
    vesk_def_node *n = t.root;
    for (int i = 0; i < dumped_depth; i++) n = vesk_add_child_def_node(n, "d");
    vesk_add_child_def_node(t.root, "second");
    std::string dump = dumped(vesk_print_def_node, t.root);
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), dumped_depth + 4);  // frame, root, chain, second, frame
    std::string last = cat(std::string(2 * (dumped_depth - 1), ' '), "+-d\n+-second\n--tree]]\n");
    ASSERT_GE(dump.size(), last.size());
    EXPECT_EQ(dump.substr(dump.size() - last.size()), last);
  }
  EXPECT_EQ(vesk_count_def_nodes(), nodes_before);
  EXPECT_EQ(vesk_count_def_bytes(), bytes_before);
}

// Where names land in the index depends on the run's seeds; what a lookup
// finds does not.
TEST(DefTreeSeeds, LookupsMatchTheWalkUnderEverySeed) {
  const uint64_t fixed[2] = {vesk_hash_seeds[0], vesk_hash_seeds[1]};
  const uint64_t seeds[][2] = {{0, 0}, {~0ull, ~0ull}, {1, 0x8000000000000000ull}, {0x123456789abcdefull, 42}};
  for (const auto &s : seeds) {
    vesk_hash_seeds[0] = s[0], vesk_hash_seeds[1] = s[1];
    grow_and_check(7, 600, 400);
    if (HasFatalFailure()) break;
  }
  vesk_seed_name_hash();
  EXPECT_FALSE(vesk_hash_seeds[0] == fixed[0] && vesk_hash_seeds[1] == fixed[1]) << "the seeds were not drawn";
  if (!HasFatalFailure()) grow_and_check(8, 600, 400);
  vesk_hash_seeds[0] = fixed[0], vesk_hash_seeds[1] = fixed[1];
}

// The kernels' compare of a node's name with the characters of a line
// (vesk_same_name, one word for a name of up to 8): equal exactly where
// the bytes are, for names of 1 to 20 characters, against texts that
// differ at each place, that go on past the name, or that stop short.
TEST(DefTree, SameNameAsTheBytes) {
  vesk_def_node *root = vesk_new_def_tree("def");
  for (size_t n = 1; n <= 20; n++) {
    std::string name;
    for (size_t i = 0; i < n; i++) name += static_cast<char>('a' + i % 26);
    vesk_def_node *node = vesk_add_child_def_node(root, name.c_str());
    std::vector<std::string> texts{name, name + "x", name + " : 1", name.substr(0, n - 1) + " "};
    for (size_t i = 0; i < n; i++) {
      std::string t = name + " : 1";
      t[i] = static_cast<char>(t[i] ^ 0x20);
      texts.push_back(t);
    }
    for (std::string t : texts) {
      bool same = t.compare(0, n, name) == 0 && t.size() >= n;
      t.resize(t.size() + 32, '\0');  // the window's slack
      EXPECT_EQ(vesk_same_name(node, t.data(), n), same) << "name " << name << ", text " << t.c_str();
    }
  }
  vesk_free_def_tree(root);
}

}  // namespace
