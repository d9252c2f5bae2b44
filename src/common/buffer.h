// The one way a buffer grows, and a growing text built on it.
#ifndef VESK_BUFFER_H
#define VESK_BUFFER_H

#include <cstddef>

// Makes the array at *data, of *capacity elements of size bytes, hold at
// least need elements, keeping its first used: the capacity doubles from at
// least initial, and the new array is zero-filled (xcalloc).
void vesk_grow_bytes(void **data, size_t *capacity, size_t used, size_t need, size_t size, size_t initial);

template <typename T>
inline void vesk_grow(T **data, size_t *capacity, size_t used, size_t need, size_t initial) {
  if (need <= *capacity) return;
  void *p = *data;
  vesk_grow_bytes(&p, capacity, used, need, sizeof(T), initial);
  *data = static_cast<T *>(p);
}

// A text that grows as it needs, always terminated.
struct vesk_text {
  char *text;
  size_t length, capacity;
};

// Small at first: a run on a small file fills few, and each 4 KB cleared
// costs it a page fault.
constexpr size_t VESK_TEXT_INITIAL = 256;

void vesk_text_append(vesk_text *t, const char *s, size_t n);
inline void vesk_text_set(vesk_text *t, const char *s, size_t n) {
  t->length = 0;
  vesk_text_append(t, s, n);
}
void vesk_free_text(vesk_text *t);

#endif
