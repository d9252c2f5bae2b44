// vesk_has_options against getopt_long itself: a command line that it calls
// free of options is one on which getopt_long returns -1 at once, leaving
// optind at 1 and the arguments in their order.
#include <getopt.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config.h"
#include "files.h"

namespace {

const option longopts[] = {
    {"strict", no_argument, nullptr, 256},
    {"depfile", required_argument, nullptr, 257},
    {nullptr, 0, nullptr, 0},
};

struct getopt_view {
  bool returned_at_once;  // -1 from the first call, optind 1, argv unchanged
};

getopt_view run_getopt(std::vector<std::string> args) {
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  std::vector<char *> before = argv;
  argv.push_back(nullptr);
  optind = 0;  // glibc: start afresh
  opterr = 0;
  int index = 0;
  int c = getopt_long(static_cast<int>(args.size()), argv.data(), "vhI:D:", longopts, &index);
  bool unchanged = std::equal(before.begin(), before.end(), argv.begin());
  return {c == -1 && optind == 1 && unchanged};
}

bool has_options(std::vector<std::string> args) {
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return vesk_has_options(static_cast<int>(args.size()), argv.data());
}

TEST(Options, OperandsOnlyAreWhatGetoptLeavesAlone) {
  const std::vector<std::vector<std::string>> lines = {
      {"p"},
      {"p", "in.vsk"},
      {"p", "in.vsk", "out.lua"},
      {"p", "in.vsk", "out.lua", "third"},
      {"p", "-"},
      {"p", "in.vsk", "-"},
      {"p", ""},
      {"p", "a-b", "x-"},
      {"p", "--"},
      {"p", "in.vsk", "--", "out"},
      {"p", "-I", "inc", "in.vsk"},
      {"p", "in.vsk", "--strict"},
      {"p", "in.vsk", "-Dx=1"},
      {"p", "-x"},
      {"p", "--unknown"},
      {"p", "in.vsk", "--depfile"},
  };
  for (const auto &line : lines) {
    std::string shown;
    for (const std::string &a : line) shown += " '" + a + "'";
    bool options = has_options(line);
    if (!vesk_fast_paths) {
      EXPECT_TRUE(options) << shown << ": the plain build always reads the options";
      continue;
    }
    EXPECT_EQ(options, !run_getopt(line).returned_at_once) << shown;
  }
}

}  // namespace
