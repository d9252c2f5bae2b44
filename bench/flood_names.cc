// Names made the way an attacker would make them against a fixed name hash:
// brute force over identifiers, keeping those whose hash, with the seeds
// left as they are before a run draws them, has the same low bits as the
// first one.  In a table of 2^N slots they all land in a few clusters.
//
//   flood_names COUNT BITS LENGTH [random]
//
// prints COUNT names of LENGTH characters, one per line; with "random",
// COUNT names of the same form with letters drawn at random instead.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chain_index.h"

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: flood_names COUNT BITS LENGTH [random]\n");
    return 2;
  }
  long count = atol(argv[1]);
  int bits = atoi(argv[2]);
  size_t length = static_cast<size_t>(atol(argv[3]));
  bool any = argc > 4 && strcmp(argv[4], "random") == 0;
  if (length < 8 || length > 64 || bits < 0 || bits > 40) return 2;
  size_t mask = (static_cast<size_t>(1) << bits) - 1;
  char name[65];
  memset(name, 'a', length);
  name[0] = 'k';
  name[length] = '\0';
  if (any) {  // letters from a fixed pseudo-random sequence
    unsigned long long x = 88172645463325252ull;
    for (; count > 0; count--) {
      for (size_t i = 1; i < length; i++) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        name[i] = static_cast<char>('a' + x % 26);
      }
      puts(name);
    }
    return 0;
  }
  size_t target = vesk_hash_bytes(name, length) & mask;
  for (;;) {
    if ((vesk_hash_bytes(name, length) & mask) == target) {
      puts(name);
      if (--count == 0) break;
    }
    for (size_t i = length - 1; i > 0 && ++name[i] > 'z'; i--) name[i] = 'a';  // the next candidate
  }
  return 0;
}
