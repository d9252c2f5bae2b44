// What every tokenizer promises its callers, checked on each token of a
// fuzz run; a broken promise aborts with the reason.
#ifndef VESK_FUZZ_TOKENIZER_CHECK_H
#define VESK_FUZZ_TOKENIZER_CHECK_H

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "isolate.h"
#include "token.h"

// The token being checked, for the message.
inline const vesk_token *vesk_fuzz_checked_token = nullptr;

#define VESK_FUZZ_CHECK(condition)                                                           \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      vesk_fuzz_report("==vesk fuzz== ERROR: %s:%d: broken promise: %s\n", __FILE__, __LINE__, \
              #condition);                                                                   \
      if (const vesk_token *t = vesk_fuzz_checked_token)                                     \
        vesk_fuzz_report("==vesk fuzz== token: type %d, length %zu, newlines %d, text `%.200s'\n", \
                t->type, t->length, t->newlines, t->string ? t->string : "(null)");         \
      abort();                                                                               \
    }                                                                                        \
  } while (0)

// The checks shared by both tokenizers, for a call that returned n; the
// total of the token texts so far is in *stored, and no more than limit
// characters can have been stored from the input.
inline void vesk_fuzz_check_token(const vesk_token *xt, int n, size_t *stored, size_t limit) {
  vesk_fuzz_checked_token = xt;
  VESK_FUZZ_CHECK(xt->newlines >= 0);
  VESK_FUZZ_CHECK(xt->string != nullptr);
  if (n == -1) {
    VESK_FUZZ_CHECK(xt->type == -1);
    VESK_FUZZ_CHECK(xt->string[0] == '\0');
    return;
  }
  VESK_FUZZ_CHECK(n >= 1);
  VESK_FUZZ_CHECK(xt->length == static_cast<size_t>(n) || (n == INT_MAX && xt->length >= INT_MAX));
  VESK_FUZZ_CHECK(xt->length < xt->capacity);
  VESK_FUZZ_CHECK(xt->string[xt->length] == '\0');
  if (xt->quote) {  // a string: double quotes at both ends, whichever the input used
    VESK_FUZZ_CHECK(xt->quote == '"' || xt->quote == '\'');
    VESK_FUZZ_CHECK(xt->length >= 2);
    VESK_FUZZ_CHECK(xt->string[0] == '"' && xt->string[xt->length - 1] == '"');
  }
  *stored += xt->length;
  VESK_FUZZ_CHECK(*stored <= limit);
}

#endif
