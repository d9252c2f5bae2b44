// The checks of data against its definitions: what each member takes, the
// kinds of value that the value-run kernel tells apart, and the warnings
// for values that do not fit.  Nothing here changes what is written.
#ifndef VESK_CONV_SCHEMA_H
#define VESK_CONV_SCHEMA_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block16.h"
#include "buffer.h"
#include "reader.h"
#include "token.h"
#include "tokenizer.h"
#include "tree.h"

// The ranges of the integer types: short and int as in C on every common
// platform, long what Lua's integers hold.
constexpr long long VESK_SHORT_MIN = -32768, VESK_SHORT_MAX = 32767;
constexpr long long VESK_INT_MIN = -2147483648LL, VESK_INT_MAX = 2147483647LL;
constexpr long long VESK_LONG_MIN = -9223372036854775807LL - 1, VESK_LONG_MAX = 9223372036854775807LL;

// Kinds of value, one bit each: a member's `accepts' has a bit for each
// kind that certainly fits it.  The integers are told apart by their digits
// so that a range is known without reading them.
constexpr unsigned VESK_GIVES_STRING = 1;   // a string (a select's choices are checked by the grammar)
constexpr unsigned VESK_GIVES_INT4 = 2;     // an integer of up to 4 digits: in every integer type's range
constexpr unsigned VESK_GIVES_INT9 = 4;     // 5 to 9 digits: in int's and long's
constexpr unsigned VESK_GIVES_INT16 = 8;    // 10 to 16 digits: in long's
constexpr unsigned VESK_GIVES_NUMBER = 16;  // any other number
constexpr unsigned VESK_GIVES_STRUCT = 32;
constexpr unsigned VESK_GIVES_ARRAY = 64;
constexpr unsigned VESK_GIVES_ANY = 127;
// Not a kind: a select, whose short choices the kernels compare themselves.
constexpr unsigned VESK_TAKES_CHOICES = 128;

// Sets what a member holds: its type, the class that type names (or null),
// its [] pairs, and the place of its declaration.
void vesk_set_member_schema(vesk_def_node *member, vesk_member_type type, const vesk_def_node *cls, int arrays,
                            vesk_position declared);

// Turns the checks off or on, of values and of what is declared or given
// twice (for tests: the Lua is the same).
void vesk_set_value_checks(bool on);
extern bool vesk_value_checks;

// A node's schema; one that says nothing for a node without one.
extern const vesk_member_schema vesk_no_schema;
inline const vesk_member_schema *vesk_schema_of(const vesk_def_node *d) { return d->schema ? d->schema : &vesk_no_schema; }

// Adds the string token xt to the choices being read for a select.
void vesk_add_choice(vesk_text *choices, const vesk_token *xt);

// The kinds that fit a value at array level `level' of member d's
// definition (0: the member's own value; its arrays' elements one deeper).
// Level -1 is a value whose checks are off: anything fits.
inline unsigned vesk_member_accepts(const vesk_def_node *d, int level) {
  if (level < 0) return VESK_GIVES_ANY;
  if (level == 0) return d->accepts;
  const vesk_member_schema *s = vesk_schema_of(d);
  return level < s->arrays ? VESK_GIVES_ARRAY : level == s->arrays ? s->elements : 0;
}

// The kind of an integer by its digits (0 to 16), and of a plain decimal
// of n characters, the sign counted, at n for an integer and at 16 + n for
// one with a point: a negative short of 4 digits takes the whole test.
struct vesk_number_kind_table {
  unsigned char kind[33];
  constexpr vesk_number_kind_table() : kind{} {
    for (int d = 0; d <= 16; d++) {
      kind[d] = static_cast<unsigned char>(d <= 4 ? VESK_GIVES_INT4 : d <= 9 ? VESK_GIVES_INT9 : VESK_GIVES_INT16);
      kind[16 + d] = VESK_GIVES_NUMBER;
    }
  }
};
inline constexpr vesk_number_kind_table vesk_number_kinds;

// The kind of a plain value by its first character: a string, an opener,
// else a number (which may still be an integer).
struct vesk_first_char_kind_table {
  unsigned char kind[256];
  constexpr vesk_first_char_kind_table() : kind{} {
    for (unsigned char &k : kind) k = VESK_GIVES_NUMBER;
    kind[static_cast<unsigned char>('"')] = VESK_GIVES_STRING;
    kind[static_cast<unsigned char>('{')] = VESK_GIVES_STRUCT;
    kind[static_cast<unsigned char>('[')] = VESK_GIVES_ARRAY;
  }
};
inline constexpr vesk_first_char_kind_table vesk_first_char_kinds;

// The kind of the plain number or double-quoted string of n characters (1
// to 16) at s, with 16 bytes readable.
inline unsigned vesk_plain_value_kind(const unsigned char *s, size_t n) {
  if (s[0] == '"') return VESK_GIVES_STRING;
  vesk_block16 x = vesk_load16(s);
  unsigned inside = (1u << n) - 1;
  if ((vesk_mask16_is(x, '.') | vesk_mask16_is(x, 'e')) & inside) return VESK_GIVES_NUMBER;
  return vesk_number_kinds.kind[n - (s[0] == '-' || s[0] == '+')];
}

// The key of a choice of n characters (up to 7) at s, with 8 bytes
// readable: its bytes and its length.
inline uint64_t vesk_choice_key(const unsigned char *s, size_t n) {
  uint64_t key;
  memcpy(&key, s, 8);
  return (key & ((1ULL << (8 * n)) - 1)) | static_cast<uint64_t>(n) << 56;
}

// Whether the double-quoted string of n characters at s, 8 bytes readable
// after its opening quote, is one of d's choices of up to 7 characters.
inline bool vesk_short_choice_fits(const vesk_def_node *d, const unsigned char *s, size_t n) {
  if (n > 9 || s[0] != '"') return false;
  const vesk_member_schema *schema = vesk_schema_of(d);
  uint64_t key = vesk_choice_key(s + 1, n - 2);
  for (size_t i = 0; i < schema->choice_key_count; i++)
    if (schema->choice_keys[i] == key) return true;
  return false;
}

// Whether the plain value of n characters at s (a number or a
// double-quoted string, as the kernels take them, with 16 bytes readable
// from s; false for an opener)
// fits at array level `level' of d's definition, by the whole test of the
// grammar: for the values whose kind alone does not tell.
bool vesk_plain_value_fits(const vesk_def_node *d, int level, const unsigned char *s, size_t n);

// Checks the value that begins with the token xt (a scalar, `{' or `[') at
// array level `level' of member d's definition; `element': the value is an
// element of an array, not d's own.  A value that does not fit draws one
// warning at xt.  Returns the level for what the value holds: for `[', its
// elements' level; for `{', 0 (its fields are checked against their own
// definitions); -1 when nothing inside is checked, after a misfit or when
// level is -1.
int vesk_check_value_slow(vesk_reader *in, const vesk_token *xt, const vesk_def_node *d, int level, bool element);

// The kind of the token xt: a number, a string or an opener.
inline unsigned vesk_token_kind(const vesk_token *xt) {
  switch (xt->type) {
    case TT_LEFT_BRACE: return VESK_GIVES_STRUCT;
    case TT_LEFT_BRACKET: return VESK_GIVES_ARRAY;
    case TT_STRING: return VESK_GIVES_STRING;
    case TT_INTEGER: return xt->length <= 16 ? vesk_number_kinds.kind[xt->length] : 0;  // the sign counted
    default: return VESK_GIVES_NUMBER;
  }
}

// Most values fit by their kind alone, tested here; the rest take the
// whole test.
inline int vesk_check_value(vesk_reader *in, const vesk_token *xt, const vesk_def_node *d, int level, bool element) {
  if (level < 0 || !vesk_value_checks) return -1;
  unsigned kind = vesk_token_kind(xt);
  if (vesk_member_accepts(d, level) & kind)
    return kind == VESK_GIVES_STRUCT ? 0 : kind == VESK_GIVES_ARRAY ? level + 1 : -1;
  return vesk_check_value_slow(in, xt, d, level, element);
}

// A struct value for d closed by the token xt after `count' values: fewer
// values than fields draws a warning that names the first one missing.
void vesk_check_struct_end(vesk_reader *in, const vesk_token *xt, const vesk_def_node *d, int count, bool element);



#endif
