// The search-path list: creation, append, insert in front, print, and the
// include-file search with its order, its joining rule, directories passed
// over and paths of any length.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "list.h"

namespace {

// The search, with the stream that it opened closed again: a candidate
// that is found and readable comes open.
const char *search(const vesk_path_list *list, const char *name) {
  FILE *fp = nullptr;
  const char *path = vesk_find_file_from_path_list(list, name, &fp);
  EXPECT_EQ(path != nullptr, fp != nullptr) << name;
  if (fp) fclose(fp);
  return path;
}

const char *find_or_exit(const vesk_path_list *list, const char *name) {
  FILE *fp = nullptr;
  const char *path = vesk_find_file_from_path_list_or_exit(list, name, &fp);
  fclose(fp);
  return path;
}

std::string printed(const vesk_path_list *xlist) {
  char *text = nullptr;
  size_t size = 0;
  FILE *fp = open_memstream(&text, &size);
  vesk_print_path_list(fp, xlist);
  fclose(fp);
  std::string s(text, size);
  free(text);
  return s;
}

std::vector<std::string> paths(const vesk_path_list *xlist) {
  std::vector<std::string> v;
  for (; xlist; xlist = xlist->next) v.emplace_back(xlist->path);
  return v;
}

TEST(PathList, NewEntryHoldsACopy) {
  char path[] = "inc";
  vesk_path_list *head = vesk_new_path_list(path);
  path[0] = 'X';
  EXPECT_STREQ(head->path, "inc");
  EXPECT_EQ(head->next, nullptr);
  vesk_free_path_list(head);
  vesk_free_path_list(nullptr);  // does nothing
}

TEST(PathList, AddAppendsInOrderAndReturnsThePredecessor) {
  vesk_path_list *head = vesk_new_path_list("");
  EXPECT_EQ(vesk_add_path_list(head, "a"), head);
  vesk_path_list *a = head->next;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(vesk_add_path_list(head, "b"), a);
  EXPECT_EQ(vesk_add_path_list(a, "c"), a->next);  // through another entry: still at the end
  EXPECT_EQ(vesk_add_path_list(head, ""), a->next->next);
  EXPECT_EQ(paths(head), (std::vector<std::string>{"", "a", "b", "c", ""}));
  vesk_free_path_list(head);
}

TEST(PathList, InsertPutsTheNewEntryInFront) {
  vesk_path_list *head = vesk_new_path_list("");
  vesk_add_path_list(head, "a");
  vesk_path_list *first = vesk_insert_path_list(head, "z");
  EXPECT_EQ(first->next, head);
  vesk_add_path_list(first, "b");
  EXPECT_EQ(paths(first), (std::vector<std::string>{"z", "", "a", "b"}));
  vesk_free_path_list(first);
}

TEST(PathList, PrintWritesEachPathAndABlankThenALineBreak) {
  vesk_path_list *head = vesk_new_path_list("");
  EXPECT_EQ(printed(head), " \n");
  vesk_add_path_list(head, "a");
  vesk_add_path_list(head, "b");
  EXPECT_EQ(printed(head), " a b \n");
  EXPECT_EQ(printed(head->next), "a b \n");
  vesk_free_path_list(head);
}

// ---- the file search, in a scratch directory that is the working directory ----

class FileSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    char *cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    old_cwd_ = cwd;
    free(cwd);
    std::string templ = ::testing::TempDir() + "veskpp_list_XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    scratch_ = templ;
    ASSERT_EQ(chdir(scratch_.c_str()), 0);
    head_ = vesk_new_path_list("");
  }
  void TearDown() override {
    vesk_free_path_list(head_);
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
    std::error_code error;
    std::filesystem::remove_all(scratch_, error);
    EXPECT_FALSE(error) << error.message();
  }

  static void make_dirs(const std::string &path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    ASSERT_FALSE(error) << path << ": " << error.message();
  }
  static void make_file(const std::string &path) {
    FILE *fp = fopen(path.c_str(), "w");
    ASSERT_NE(fp, nullptr) << path;
    fputs("x\n", fp);
    fclose(fp);
  }
  void add(const char *path) { vesk_add_path_list(head_, path); }
  const char *find(const char *name) { return search(head_, name); }

  std::string old_cwd_, scratch_;
  vesk_path_list *head_ = nullptr;
};

// Nothing found gives none; the message of the exiting lookup is tested
// in FileSearchDeathTest.
#define EXPECT_FOUND(found, expected)           \
  do {                                          \
    const char *f_ = (found);                   \
    ASSERT_NE(f_, nullptr) << "nothing found";  \
    EXPECT_STREQ(f_, expected);                 \
  } while (0)

TEST_F(FileSearch, TheNameItselfComesFirstAndIsReturnedUnchanged) {
  make_dirs("inc");
  make_file("a.txt");
  make_file("inc/a.txt");
  add("inc");
  const char *name = "a.txt";
  EXPECT_EQ(find(name), name);  // the caller's own string
  std::string absolute = scratch_;
  absolute += "/inc/a.txt";
  EXPECT_EQ(find(absolute.c_str()), absolute.c_str());
}

TEST_F(FileSearch, ADirectoryIsJoinedWithOneSlash) {
  make_dirs("inc");
  make_file("inc/a.txt");
  for (const char *dir : {"inc", "inc/", "./inc", "./inc/"}) {
    vesk_path_list *list = vesk_new_path_list("");
    vesk_add_path_list(list, dir);
    const char *found = search(list, "a.txt");
    ASSERT_NE(found, nullptr) << dir;
    EXPECT_EQ(std::string(found), std::string(dir).back() == '/' ? std::string(dir) + "a.txt"
                                                                 : std::string(dir) + "/a.txt");
    vesk_free_path_list(list);
  }
  add("inc/");
  EXPECT_FOUND(find("a.txt"), "inc/a.txt");
}

TEST_F(FileSearch, OnlyASlashCountsAsSeparator) {
  make_dirs("inc\\");
  make_file("inc\\/a.txt");
  add("inc\\");
  EXPECT_FOUND(find("a.txt"), "inc\\/a.txt");
}

TEST_F(FileSearch, DirectoriesAreTriedInOrderAndTheFirstHitWins) {
  make_dirs("one");
  make_dirs("two");
  make_dirs("three");
  make_file("two/a.txt");
  make_file("three/a.txt");
  make_file("three/b.txt");
  add("one");
  add("");  // an empty directory is skipped like the head
  add("two");
  add("three");
  EXPECT_FOUND(find("a.txt"), "two/a.txt");
  EXPECT_FOUND(find("b.txt"), "three/b.txt");
  EXPECT_EQ(find("c.txt"), nullptr);
  // The name may hold directories of its own.
  make_dirs("two/sub");
  make_file("two/sub/c.txt");
  EXPECT_FOUND(find("sub/c.txt"), "two/sub/c.txt");
}

TEST_F(FileSearch, ADirectoryIsNeverTakenForTheFile) {
  make_dirs("one/a.txt");  // a directory of that name
  make_dirs("two");
  make_file("two/a.txt");
  make_dirs("b.txt");  // in the working directory
  make_dirs("three");
  make_file("three/b.txt");
  add("one");
  add("two");
  add("three");
  EXPECT_FOUND(find("a.txt"), "two/a.txt");
  EXPECT_FOUND(find("b.txt"), "three/b.txt");
  make_dirs("only/d");
  vesk_path_list *list = vesk_new_path_list("");
  vesk_add_path_list(list, "only");
  EXPECT_EQ(search(list, "d"), nullptr);
  EXPECT_EQ(search(list, "only"), nullptr);
  vesk_free_path_list(list);
}

// A search directory of 3700 characters, in components that the file
// system allows, and a directory longer than any path the system takes.
TEST_F(FileSearch, LongDirectoriesWorkAndTooLongOnesAreNotFound) {
  std::string dir = "long";
  while (dir.size() < 3700) {
    dir += '/';
    dir.append(std::min<size_t>(200, 3700 - dir.size()), 'd');
  }
  ASSERT_EQ(dir.size(), 3700u);
  make_dirs(dir);
  make_file(dir + "/a.txt");
  add("missing");
  add(dir.c_str());
  EXPECT_FOUND(find("a.txt"), (dir + "/a.txt").c_str());

  std::string too_long;
  while (too_long.size() < PATH_MAX + 1000) {
    too_long.append(100, 'x');
    too_long += '/';
  }
  vesk_path_list *list = vesk_new_path_list("");
  vesk_add_path_list(list, too_long.c_str());
  vesk_add_path_list(list, std::string(PATH_MAX * 3, 'y').c_str());
  EXPECT_EQ(search(list, "a.txt"), nullptr);
  // And a long directory after a longer one still works.
  vesk_add_path_list(list, dir.c_str());
  EXPECT_FOUND(search(list, "a.txt"), (dir + "/a.txt").c_str());
  // As does a short one after it, in the same buffer.
  make_dirs("short");
  make_file("short/b.txt");
  vesk_add_path_list(list, "short");
  EXPECT_FOUND(search(list, "b.txt"), "short/b.txt");
  vesk_free_path_list(list);
}

TEST_F(FileSearch, TheExitingLookupReturnsWhatTheSearchFinds) {
  make_dirs("inc");
  make_file("inc/a.txt");
  add("inc");
  EXPECT_FOUND(find_or_exit(head_, "a.txt"), "inc/a.txt");
}

// The caller reads the file that the search opened, whatever stands under
// its name by then.
TEST_F(FileSearch, TheFoundFileComesOpen) {
  make_dirs("inc");
  make_file("inc/a.txt");  // holds "x\n"
  add("inc");
  FILE *fp = nullptr;
  const char *path = vesk_find_file_from_path_list(head_, "a.txt", &fp);
  EXPECT_FOUND(path, "inc/a.txt");
  ASSERT_NE(fp, nullptr);
  FILE *other = fopen("other.txt", "w");
  fputs("y\n", other);
  fclose(other);
  ASSERT_EQ(rename("other.txt", "inc/a.txt"), 0);
  EXPECT_EQ(fgetc(fp), 'x');
  fclose(fp);
}

// A socket where a file is looked for: there, and unreadable.
void make_socket(const std::string &path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  memcpy(address.sun_path, path.c_str(), path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << path;
  close(fd);
}

// A candidate that exists but cannot be read stops the search: the copy in
// a later directory is not read in its place.
TEST_F(FileSearch, AnUnreadableCandidateStopsTheSearch) {
  make_dirs("one");
  make_dirs("two");
  make_socket("one/a.txt");
  make_file("two/a.txt");
  add("one");
  add("two");
  FILE *fp = reinterpret_cast<FILE *>(1);
  EXPECT_FOUND(vesk_find_file_from_path_list(head_, "a.txt", &fp), "one/a.txt");
  EXPECT_EQ(fp, nullptr);
  make_socket("b.txt");  // the name itself
  EXPECT_FOUND(vesk_find_file_from_path_list(head_, "b.txt", &fp), "b.txt");
  EXPECT_EQ(fp, nullptr);
}

using FileSearchDeathTest = FileSearch;

TEST_F(FileSearchDeathTest, AnUnreadableCandidateEndsTheRunNamingIt) {
  make_dirs("inc");
  make_socket("inc/a.txt");
  add("inc");
  EXPECT_EXIT(find_or_exit(head_, "a.txt"), ::testing::ExitedWithCode(1), "^error: cannot read input file: inc/a.txt\n$");
}

TEST_F(FileSearchDeathTest, AMissEndsTheRunNamingTheFileAsGiven) {
  make_dirs("inc");
  add("inc");
  EXPECT_EXIT(find_or_exit(head_, "sub/a.txt"), ::testing::ExitedWithCode(1),
              "^error: cannot find the file `sub/a.txt'\n$");
}

}  // namespace
