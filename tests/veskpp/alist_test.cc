// The macro table: creation, append, insert in front, print, the lookups
// and their agreement with a plain walk of the chain on large tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "alist.h"

namespace {

std::string name_of(const char *prefix, unsigned long n) {
  std::string s = prefix;
  s += std::to_string(n);
  return s;
}

std::string printed(const vesk_definition_alist *xalist) {
  char *text = nullptr;
  size_t size = 0;
  FILE *fp = open_memstream(&text, &size);
  vesk_print_definition_alist(fp, xalist);
  fclose(fp);
  std::string s(text, size);
  free(text);
  return s;
}

// Name and definition of every entry from xalist on.
std::vector<std::pair<std::string, std::string>> entries(const vesk_definition_alist *xalist) {
  std::vector<std::pair<std::string, std::string>> v;
  for (; xalist; xalist = xalist->next) v.emplace_back(xalist->name, xalist->definition);
  return v;
}

TEST(MacroTable, NewEntryHoldsCopies) {
  char name[] = "N", definition[] = "body";
  vesk_definition_alist *head = vesk_new_definition_alist(name, definition);
  name[0] = 'X';
  definition[0] = 'X';
  EXPECT_STREQ(head->name, "N");
  EXPECT_STREQ(head->definition, "body");
  EXPECT_EQ(head->next, nullptr);
  vesk_free_definition_alist(head);
  vesk_free_definition_alist(nullptr);  // does nothing
}

TEST(MacroTable, AddAppendsAtTheEndAndReturnsThePredecessor) {
  vesk_definition_alist *head = vesk_new_definition_alist("", "");
  EXPECT_EQ(vesk_add_definition_alist(head, "A", "1"), head);
  vesk_definition_alist *a = head->next;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(vesk_add_definition_alist(head, "B", "2"), a);
  // Appending through an entry other than the head still goes to the end.
  EXPECT_EQ(vesk_add_definition_alist(a, "C", "3"), a->next);
  EXPECT_EQ(vesk_add_definition_alist(head, "D", ""), a->next->next);
  using E = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(entries(head), (E{{"", ""}, {"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", ""}}));
  vesk_free_definition_alist(head);
}

TEST(MacroTable, InsertPutsTheNewEntryInFront) {
  vesk_definition_alist *head = vesk_new_definition_alist("", "");
  vesk_add_definition_alist(head, "A", "1");
  vesk_definition_alist *first = vesk_insert_definition_alist(head, "Z", "26");
  ASSERT_NE(first, head);
  EXPECT_EQ(first->next, head);
  using E = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(entries(first), (E{{"Z", "26"}, {"", ""}, {"A", "1"}}));
  // Appending through the new first entry goes to the end, behind A.
  vesk_add_definition_alist(first, "B", "2");
  EXPECT_EQ(entries(head), (E{{"", ""}, {"A", "1"}, {"B", "2"}}));
  EXPECT_STREQ(vesk_find_definition_from_definition_alist(first, "Z"), "26");
  EXPECT_STREQ(vesk_find_definition_from_definition_alist(first, "B"), "2");
  EXPECT_EQ(vesk_find_definition_from_definition_alist(head, "Z"), nullptr);
  vesk_free_definition_alist(first);
}

TEST(MacroTable, PrintWritesOneLinePerEntryHeadIncluded) {
  vesk_definition_alist *head = vesk_new_definition_alist("", "");
  EXPECT_EQ(printed(head), "\\ = \n");
  vesk_add_definition_alist(head, "B", "x");
  EXPECT_EQ(printed(head), "\\ = \n\\B = x\n");
  vesk_add_definition_alist(head, "P", "{ 1 2 }");
  EXPECT_EQ(printed(head->next), "\\B = x\n\\P = { 1 2 }\n");
  vesk_free_definition_alist(head);
}

TEST(MacroTable, FirstDefinitionOfANameWins) {
  vesk_definition_alist *head = vesk_new_definition_alist("", "");
  vesk_add_definition_alist(head, "A", "1");  // as from -D A=1
  vesk_add_definition_alist(head, "A", "2");  // then a define in the source
  using E = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(entries(head), (E{{"", ""}, {"A", "1"}, {"A", "2"}}));
  const char *found = vesk_find_definition_from_definition_alist(head, "A");
  EXPECT_STREQ(found, "1");
  EXPECT_EQ(found, head->next->definition);  // the entry's own string, no copy
  // Walking from the second entry finds the later one.
  EXPECT_STREQ(vesk_find_definition_from_definition_alist(head->next->next, "A"), "2");
  vesk_free_definition_alist(head);
}

TEST(MacroTable, LookupIsExactAndCaseCounts) {
  vesk_definition_alist *head = vesk_new_definition_alist("", "");
  vesk_add_definition_alist(head, "Width", "10");
  EXPECT_EQ(vesk_find_definition_from_definition_alist(head, "width"), nullptr);
  EXPECT_EQ(vesk_find_definition_from_definition_alist(head, "Widt"), nullptr);
  EXPECT_EQ(vesk_find_definition_from_definition_alist(head, "Width2"), nullptr);
  EXPECT_STREQ(vesk_find_definition_from_definition_alist_or_exit(head, "Width"), "10");
  // The head takes part: its empty name is found, with its empty definition.
  EXPECT_EQ(vesk_find_definition_from_definition_alist(head, ""), head->definition);
  vesk_free_definition_alist(head);
}

TEST(MacroTableDeathTest, MissEndsTheRunNamingTheMacro) {
  vesk_definition_alist *head = vesk_new_definition_alist("", "");
  vesk_add_definition_alist(head, "A", "1");
  EXPECT_EXIT(vesk_find_definition_from_definition_alist_or_exit(head, "a"), ::testing::ExitedWithCode(1),
              "^error: cannot find macro named `a'\n$");
  vesk_free_definition_alist(head);
}

// ---- lookups against a plain walk ----

const vesk_definition_alist *walk(const vesk_definition_alist *from, const std::string &name) {
  for (; from; from = from->next)
    if (name == from->name) return from;
  return nullptr;
}

// Grows random tables with many repeated names, appending through the head,
// through the first entry, through entries in the middle and through the
// last one, and looks names up between the appends, from the head and from
// entries further on.
TEST(MacroTable, LookupsAgreeWithAPlainWalk) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 20; round++) {
    vesk_definition_alist *head = vesk_new_definition_alist("", "");
    std::vector<vesk_definition_alist *> all = {head};
    int size = 1 + static_cast<int>(random() % 3000);
    int names = 1 + static_cast<int>(random() % 400);
    auto some_name = [&] { return name_of("m", random() % names); };
    for (int i = 0; i < size; i++) {
      vesk_definition_alist *through = head;
      switch (random() % 4) {
        case 0: break;
        case 1: through = all[random() % all.size()]; break;
        case 2: through = all.back(); break;
        case 3: through = all[all.size() / 2]; break;
      }
      std::string definition = name_of("d", i);
      vesk_definition_alist *before = vesk_add_definition_alist(through, some_name().c_str(), definition.c_str());
      ASSERT_EQ(before, all.back()) << "round " << round << ", append " << i;
      all.push_back(before->next);
      ASSERT_NE(all.back(), nullptr);
      ASSERT_EQ(all.back()->next, nullptr);
      if (random() % 8 == 0) {
        vesk_definition_alist *from = random() % 2 ? head : all[random() % all.size()];
        for (int k = 0; k < 20; k++) {
          std::string name = random() % 10 ? some_name() : name_of("absent", k);
          const vesk_definition_alist *expected = walk(from, name);
          const char *found = vesk_find_definition_from_definition_alist(from, name.c_str());
          ASSERT_EQ(found, expected ? expected->definition : nullptr)
              << "round " << round << ", after " << i << " appends, name " << name;
          // By the characters at the front of a longer text: m1 within "m12tail".
          std::string longer = name + "2tail";
          ASSERT_EQ(vesk_find_macro(from, longer.c_str(), name.size()), expected)
              << "round " << round << ", after " << i << " appends, name " << name << " in " << longer;
          longer.append(16, ' ');  // the block lookup reads 16 bytes at a time
          ASSERT_EQ(vesk_find_macro_in_block(from, longer.c_str(), name.size()), expected)
              << "round " << round << ", after " << i << " appends, name " << name << " in " << longer;
        }
      }
    }
    // Order is kept: the chain holds the appends in the order they were made.
    ASSERT_EQ(static_cast<int>(entries(head).size()), size + 1);
    int position = 0;
    for (const vesk_definition_alist *e = head; e; e = e->next, position++) ASSERT_EQ(e, all[position]);
    for (int k = 0; k < names + 5; k++) {
      std::string name = name_of("m", k);
      const vesk_definition_alist *expected = walk(head, name);
      EXPECT_EQ(vesk_find_definition_from_definition_alist(head, name.c_str()),
                expected ? expected->definition : nullptr)
          << "round " << round << ", name " << name;
    }
    vesk_free_definition_alist(head);
  }
}

// A name defined once at the end of a long table, and looked up before and
// after it was appended.
TEST(MacroTable, LookupSeesEntriesAppendedAfterIt) {
  vesk_definition_alist *head = vesk_new_definition_alist("", "");
  for (int i = 0; i < 1000; i++) vesk_add_definition_alist(head, (name_of("n", i)).c_str(), "x");
  EXPECT_EQ(vesk_find_definition_from_definition_alist(head, "late"), nullptr);
  vesk_definition_alist *middle = head;
  for (int i = 0; i < 500; i++) middle = middle->next;
  EXPECT_EQ(vesk_find_definition_from_definition_alist(middle, "late"), nullptr);
  vesk_add_definition_alist(middle, "late", "first");
  vesk_add_definition_alist(head, "late", "second");
  EXPECT_STREQ(vesk_find_definition_from_definition_alist(head, "late"), "first");
  EXPECT_STREQ(vesk_find_definition_from_definition_alist(middle, "late"), "first");
  EXPECT_STREQ(vesk_find_definition_from_definition_alist(head, "n999"), "x");
  EXPECT_EQ(vesk_find_definition_from_definition_alist(middle, "n3"), nullptr);  // it stands before middle
  vesk_free_definition_alist(head);
}

// Two names of a table that take the same slot of the copy loop's cache,
// looked up in turn: the cache soon takes another hash, after which both
// stay cached (with one slot for both, each would push the other out).
TEST(MacroCache, NamesThatShareASlotEndInSlotsOfTheirOwn) {
  vesk_definition_alist *head = vesk_new_definition_alist("", "");
  uint64_t keys[2][2];
  std::string names[2];
  std::vector<std::pair<size_t, std::string>> seen;
  for (unsigned long i = 0; names[1].empty(); i++) {  // two names of one slot under the current hash
    std::string name = name_of("M", i), text = name + std::string(16, ' ');
    uint64_t low, high;
    vesk_macro_cache_key(text.c_str(), name.size(), &low, &high);
    size_t slot = vesk_macro_cache_index(vesk_macro_cache_now(), low, high);
    for (const auto &[other_slot, other] : seen)
      if (other_slot == slot) names[0] = other, names[1] = name;
    seen.emplace_back(slot, name);
  }
  for (int k = 0; k < 2; k++) {
    vesk_add_definition_alist(head, names[k].c_str(), ("d_" + names[k]).c_str());
    std::string text = names[k] + std::string(16, ' ');
    vesk_macro_cache_key(text.c_str(), names[k].size(), &keys[k][0], &keys[k][1]);
  }
  for (int round = 0; round < 1000; round++)
    for (int k = 0; k < 2; k++) {
      std::string text = names[k] + std::string(16, ' ');
      const vesk_definition_alist *found =
          vesk_find_macro_cached(head, keys[k][0], keys[k][1], text.c_str(), names[k].size());
      ASSERT_NE(found, nullptr);
      ASSERT_EQ(found->name, names[k]);
    }
  for (int k = 0; k < 2; k++) {
    const vesk_definition_alist *hit = vesk_macro_cache_hit(head, keys[k][0], keys[k][1]);
    ASSERT_NE(hit, nullptr) << names[k] << " and " << names[1 - k];
    EXPECT_EQ(hit->name, names[k]);
  }
  vesk_free_definition_alist(head);
}

// Two tables that define the same name: the cache gives each its own
// entry, whichever filled the slot last.
TEST(MacroCache, EachTableFindsItsOwnEntry) {
  vesk_definition_alist *tables[2] = {vesk_new_definition_alist("", ""), vesk_new_definition_alist("", "")};
  vesk_add_definition_alist(tables[0], "M", "first");
  vesk_add_definition_alist(tables[1], "M", "second");
  std::string text = "M";
  text.append(16, ' ');  // the name and the slack that the lookup may read
  uint64_t low, high;
  vesk_macro_cache_key(text.c_str(), 1, &low, &high);
  for (int k : {0, 1, 1, 0, 0, 1}) {
    const vesk_definition_alist *found = vesk_find_macro_cached(tables[k], low, high, text.c_str(), 1);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->definition, k ? "second" : "first");
    EXPECT_EQ(vesk_macro_cache_hit(tables[k], low, high), found);
    EXPECT_EQ(vesk_macro_cache_hit(tables[1 - k], low, high), nullptr);
  }
  for (vesk_definition_alist *table : tables) vesk_free_definition_alist(table);
}

}  // namespace

// Long names that differ only in their last character, or in length, around
// the 16-byte steps of the block lookup; the table is long enough to be
// indexed.
TEST(MacroTable, BlockLookupComparesWholeNames) {
  vesk_definition_alist *head = vesk_new_definition_alist("", "");
  for (int i = 0; i < 40; i++) vesk_add_definition_alist(head, name_of("filler", i).c_str(), "f");
  std::vector<std::string> names;
  for (size_t n : {1, 15, 16, 17, 31, 32, 33, 48}) {
    std::string base(n - 1, 'K');
    for (char last : {'a', 'b'}) names.push_back(base + last);
  }
  for (const std::string &name : names) vesk_add_definition_alist(head, name.c_str(), ("d_" + name).c_str());
  EXPECT_EQ(vesk_find_macro(head, "filler0"), head->next);  // builds the index
  for (const std::string &name : names) {
    for (const std::string &text : {name + std::string(16, ' '), name + "x" + std::string(16, ' ')}) {
      const vesk_definition_alist *found = vesk_find_macro_in_block(head, text.c_str(), name.size());
      ASSERT_NE(found, nullptr) << name;
      EXPECT_EQ(found->name, name);
      EXPECT_EQ(std::string(found->definition), "d_" + name);
    }
    std::string shorter = name.substr(0, name.size() - 1) + "c" + std::string(16, ' ');
    EXPECT_EQ(vesk_find_macro_in_block(head, shorter.c_str(), name.size()), nullptr) << shorter;
  }
  vesk_free_definition_alist(head);
}

// The 16-byte name comparison of the block lookup, on its own: a lookup
// reaches it only when two names' hashes agree.
TEST(MacroTable, SameName16) {
  struct Case {
    std::string entry, text;
    size_t n;
    bool same;
  };
  std::string k15(15, 'K'), k31(31, 'K');
  const Case cases[] = {
      {"a", "a", 1, true},          {"a", "b", 1, false},           {"ab", "ab", 2, true},
      {k15 + "a", k15 + "a", 16, true}, {k15 + "a", k15 + "b", 16, false}, {"b" + k15, "c" + k15, 16, false},
      {k15 + "ab", k15 + "ab", 17, true}, {k15 + "ab", k15 + "ac", 17, false}, {k15 + "ab", k15 + "bb", 17, false},
      {k31 + "z", k31 + "z", 32, true}, {k31 + "z", k31 + "y", 32, false}, {k31 + "zq", k31 + "zr", 33, false},
      {"abc", "abd", 2, true},       // only n characters count
  };
  for (const Case &c : cases) {
    std::string entry = c.entry + std::string(32, '\0'), text = c.text + std::string(32, '#');
    EXPECT_EQ(vesk_same_name_16(entry.c_str(), text.c_str(), c.n), c.same) << c.entry << " / " << c.text << " / " << c.n;
  }
}
