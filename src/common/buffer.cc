// Growing buffers (see buffer.h).
#include "buffer.h"

#include <cstdlib>
#include <cstring>

#include <libiberty/libiberty.h>

void vesk_grow_bytes(void **data, size_t *capacity, size_t used, size_t need, size_t size, size_t initial) {
  if (need <= *capacity) return;
  // A capacity of 0 starts from initial, which must be nonzero or the doubling below would never
  // end.
  size_t grown = *capacity ? *capacity : initial;
  while (grown < need) grown *= 2;
  void *p = xcalloc(grown, size);
  // With nothing used, *data may still be null, so the copy is skipped.
  if (used) memcpy(p, *data, used * size);
  free(*data);
  *data = p;
  *capacity = grown;
}

void vesk_text_append(vesk_text *t, const char *s, size_t n) {
  // The extra 1 keeps room for the terminator: length 250 plus 10 characters needs 261, so 256
  // grows to 512.
  vesk_grow(&t->text, &t->capacity, t->length, t->length + n + 1, VESK_TEXT_INITIAL);
  memcpy(t->text + t->length, s, n);
  t->length += n;
  t->text[t->length] = '\0';
}

void vesk_free_text(vesk_text *t) {
  free(t->text);
  *t = {};
}
