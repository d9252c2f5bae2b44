// The checks of data against its definitions (see schema.h): what a member
// takes, and the words of the warnings for what does not fit.
#include "schema.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <libiberty/libiberty.h>

#include "block16.h"
#include "config.h"
#include "diag.h"
#include "tokenizer.h"

bool vesk_value_checks = VESK_VALUE_CHECKS;

// Everything but the accepted kinds is zero, so this schema has no array levels and an empty list
// of choices.
const vesk_member_schema vesk_no_schema = [] {
  vesk_member_schema s{};
  s.elements = VESK_GIVES_ANY;
  return s;
}();

void vesk_set_value_checks(bool on) { vesk_value_checks = on; }

namespace {

constexpr unsigned ANY_INTEGER = VESK_GIVES_INT4 | VESK_GIVES_INT9 | VESK_GIVES_INT16;
constexpr unsigned ANY_SCALAR = VESK_GIVES_STRING | ANY_INTEGER | VESK_GIVES_NUMBER;

// ORDER PRIMITIVES: what the innermost values of each type may be.
constexpr unsigned char element_kinds[] = {
    VESK_GIVES_ANY,                    // none
    VESK_GIVES_INT4 | VESK_GIVES_INT9,  // int
    ANY_INTEGER,                       // long
    VESK_GIVES_INT4,                   // short
    ANY_INTEGER | VESK_GIVES_NUMBER,   // float
    ANY_INTEGER | VESK_GIVES_NUMBER,   // double
    ANY_INTEGER | VESK_GIVES_NUMBER,   // single
    VESK_GIVES_STRING,                 // string
    VESK_TAKES_CHOICES,                // select: its choices are looked up
    ANY_SCALAR,                        // KEY
    ANY_SCALAR,                        // ID
    VESK_GIVES_STRUCT,                 // a nested block
    VESK_GIVES_STRUCT,                 // a class
};

// ORDER PRIMITIVES: the type names, with the article they take.
constexpr const char *type_names[][2] = {
    {"a ", "value"},  {"an ", "int"},   {"a ", "long"},   {"a ", "short"}, {"a ", "float"}, {"a ", "double"},
    {"a ", "single"}, {"a ", "string"}, {"a ", "select"}, {"a ", "KEY"},   {"an ", "ID"},
};

// A message under construction: appends never overflow, and cut the text.
struct message {
  char text[512];
  size_t length;
};

__attribute__((format(printf, 2, 3))) void add(message *m, const char *format, ...) {
  if (m->length >= sizeof m->text - 1) return;
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(m->text + m->length, sizeof m->text - m->length, format, ap);
  va_end(ap);
  // vsnprintf returns the length the whole text would have had, so the sum can pass the buffer.
  // With length 500, a piece of 30 characters stores 11 and gives 530, which the next line brings
  // back to 511.
  if (n > 0) m->length += static_cast<size_t>(n);
  if (m->length > sizeof m->text - 1) m->length = sizeof m->text - 1;
}

size_t count_children(const vesk_def_node *d) {
  size_t n = 0;
  for (const vesk_def_node *c = d->child; c; c = c->next) n++;
  return n;
}

// strchr also finds the terminating NUL, so without the second test an empty name would count as a
// vowel.
bool starts_with_vowel(const char *s) { return strchr("AEIOUaeiou", s[0]) && s[0]; }

// The choices of a select, as a message lists them: the first few.
void add_choices(message *m, const vesk_def_node *d) {
  const char *p = vesk_schema_of(d)->choices, *end = p + vesk_schema_of(d)->choices_length;
  int shown = 0, rest = 0;
  while (p && p < end) {
    uint32_t n;
    // Copied out because a record starts wherever the text before it ended, at any alignment.
    memcpy(&n, p, sizeof n);
    // Steps over the length and the 8-byte head, which only is_choice compares, to the text.
    p += sizeof n + sizeof(uint64_t);
    if (shown < 6)
      add(m, "%s\"%.*s\"", shown ? " " : "", n > 40 ? 40 : static_cast<int>(n), p), shown++;
    else
      rest++;
    p += n;
  }
  if (!shown) add(m, "(no choice)");
  if (rest) add(m, " and %d more", rest);
}

// The type of d's innermost values, with its article when `article'.
void add_base_type(message *m, const vesk_def_node *d, bool article) {
  vesk_member_type type = vesk_schema_of(d)->type;
  if (type == VESK_TYPE_SELECT) {
    add(m, "%s", article ? "one of " : "choice of ");
    add_choices(m, d);
    return;
  }
  // These two types must return here: type_names has no rows for them, and the lookup at the end
  // would read past it.
  if (type == VESK_TYPE_STRUCT || type == VESK_TYPE_CLASS) {
    size_t fields = count_children(d);
    if (type == VESK_TYPE_CLASS) {
      const char *name = vesk_schema_of(d)->cls->name;
      add(m, "%s%.60s (a struct of %zu field%s)", article ? (starts_with_vowel(name) ? "an " : "a ") : "", name, fields,
          fields == 1 ? "" : "s");
    } else {
      add(m, "%sstruct of %zu field%s", article ? "a " : "", fields, fields == 1 ? "" : "s");
    }
    return;
  }
  add(m, "%s%s", article ? type_names[type][0] : "", type_names[type][1]);
}

// What d holds at array level `level'.
void add_type(message *m, const vesk_def_node *d, int level) {
  // The array levels still to open. With 3 declared, level 0 reads "an array nested 3 deep of
  // int", level 1 "an array of arrays of int", and level 3 just "an int".
  int arrays = vesk_schema_of(d)->arrays - level;
  if (arrays <= 0) return add_base_type(m, d, true);
  if (arrays <= 2)
    add(m, arrays == 1 ? "an array of " : "an array of arrays of ");
  else
    add(m, "an array nested %d deep of ", arrays);
  add_base_type(m, d, false);
}

void add_found(message *m, const vesk_token *xt) {
  switch (xt->type) {
    case TT_LEFT_BRACE: add(m, "a struct value"); break;
    case TT_LEFT_BRACKET: add(m, "an array value"); break;
    case TT_STRING: {
      // The token's text includes its quotes. A cut string keeps 39 characters, the opening quote
      // among them, and the suffix supplies a closing quote.
      int n = xt->length > 40 ? 39 : static_cast<int>(xt->length);
      add(m, "the string %.*s%s", n, xt->string, xt->length > 40 ? "...\"" : "");
      break;
    }
    default: {
      int n = xt->length > 40 ? 40 : static_cast<int>(xt->length);
      add(m, "the number %.*s%s", n, xt->string, xt->length > 40 ? "..." : "");
      break;
    }
  }
}

void add_subject(message *m, const vesk_def_node *d, bool element) {
  add(m, element ? "an element of `%.60s' is " : "`%.60s' is ", d->name);
}

void report(vesk_reader *in, const vesk_token *xt, const message *m) {
  // The text goes through "%s" because it quotes the input, where a percent sign may stand.
  vesk_warning(vesk_token_position(in, xt), "%s", m->text);
}

// The range of an integer type, or null for one without a range.
bool integer_range(vesk_member_type type, long long *min, long long *max) {
  switch (type) {
    case VESK_TYPE_SHORT: *min = VESK_SHORT_MIN, *max = VESK_SHORT_MAX; return true;
    case VESK_TYPE_INT: *min = VESK_INT_MIN, *max = VESK_INT_MAX; return true;
    case VESK_TYPE_LONG: *min = VESK_LONG_MIN, *max = VESK_LONG_MAX; return true;
    // min and max stay unset here, so they may be read only after a true result.
    default: return false;
  }
}

// The magnitude of the bound of an integer type on the side of a sign, as
// text.
struct integer_bound {
  const char *digits;
  size_t length;
};
constexpr integer_bound integer_bounds[][2] = {
    {{"32767", 5}, {"32768", 5}},
    {{"2147483647", 10}, {"2147483648", 10}},
    {{"9223372036854775807", 19}, {"9223372036854775808", 19}},
};

// The bound of type on the side of the sign; null for a type that is no
// integer.
inline const integer_bound *integer_bound_of(vesk_member_type type, bool negative) {
  int row = type == VESK_TYPE_SHORT ? 0 : type == VESK_TYPE_INT ? 1 : type == VESK_TYPE_LONG ? 2 : -1;
  return row < 0 ? nullptr : &integer_bounds[row][negative];
}

// Whether the n decimal digits at s stand for a number no greater than the
// bound: without their leading zeros, fewer digits, or as many and none
// greater in the order of the characters.
inline bool digits_within(const char *s, size_t n, const integer_bound *bound) {
  while (n > 1 && s[0] == '0') s++, n--;
  if (n != bound->length) return n < bound->length;
  for (size_t k = 0; k < n; k++)  // most often told by the first digit
    if (s[k] != bound->digits[k]) return s[k] < bound->digits[k];
  return true;
}

// Whether the integer text s (an optional sign, then decimal digits) lies
// in [min, max].
bool in_range(const char *s, size_t n, long long min, long long max) {
  bool negative = s[0] == '-';
  size_t i = s[0] == '-' || s[0] == '+';
  // The limit is a magnitude: for a min of -100 it is 100, so "-100" passes and "-101" does not.
  // Subtracting as unsigned also works for the lowest long long, whose negation would overflow.
  // Only the bound on the number's own side of zero is tested, so min must not be above zero nor
  // max below it.
  unsigned long long limit = negative ? 0ULL - static_cast<unsigned long long>(min) : static_cast<unsigned long long>(max);
  unsigned long long v = 0;
  for (; i < n; i++)
    if (__builtin_mul_overflow(v, 10ULL, &v) || __builtin_add_overflow(v, static_cast<unsigned>(s[i] - '0'), &v))
      return false;
  return v <= limit;
}

// The first 8 bytes of n at s, zero-filled.
uint64_t head_of(const char *s, size_t n) {
  uint64_t head = 0;
  memcpy(&head, s, n < 8 ? n : 8);
  return head;
}

// padded: 8 bytes after the opening quote may be read.
bool is_choice(const vesk_def_node *d, const char *string, size_t string_length, bool padded = false) {
  const char *text = string + 1;
  size_t length = string_length - 2;  // between the quotes
  uint64_t head;
  if (padded && length <= 8) {
    memcpy(&head, text, 8);
    // Clears the bytes after the text, to match the zero-filled head in the record: a length of 3
    // keeps the low 24 bits, the first three bytes in little-endian order. Length 8 is apart
    // because a shift by 64 is undefined.
    head &= length == 8 ? ~0ULL : (1ULL << (8 * length)) - 1;
  } else {
    head = head_of(text, length);
  }
  const vesk_member_schema *schema = vesk_schema_of(d);
  const char *p = schema->choices, *end = p + schema->choices_length;
  while (p && p < end) {
    uint32_t n;
    uint64_t h;
    memcpy(&n, p, sizeof n);
    memcpy(&h, p + sizeof n, sizeof h);
    p += sizeof n + sizeof h;
    // Length and head settle choices of up to 8 characters. The test of n also keeps n - 8 from
    // wrapping around.
    if (n == length && h == head && (n <= 8 || memcmp(p + 8, text + 8, n - 8) == 0)) return true;
    p += n;
  }
  return false;
}

// Whether the scalar of token type `type' and text s fits the type;
// *range is set when an integer is out of its type's range.
bool scalar_fits(const vesk_def_node *d, int type_of_token, const char *s, size_t n, bool *range) {
  vesk_member_type type = vesk_schema_of(d)->type;
  *range = false;
  switch (type) {
    case VESK_TYPE_INT:
    case VESK_TYPE_LONG:
    case VESK_TYPE_SHORT: {
      if (type_of_token != TT_INTEGER) return false;
      long long min, max;
      // The result needs no test, as the three types of this case are those that have a range.
      integer_range(type, &min, &max);
      *range = !in_range(s, n, min, max);
      return !*range;
    }
    case VESK_TYPE_FLOAT:
    case VESK_TYPE_DOUBLE:
    case VESK_TYPE_SINGLE: return type_of_token != TT_STRING;
    case VESK_TYPE_STRING: return type_of_token == TT_STRING;
    case VESK_TYPE_SELECT: return type_of_token == TT_STRING && is_choice(d, s, n);
    case VESK_TYPE_STRUCT:
    case VESK_TYPE_CLASS: return false;
    // An untyped member, KEY and ID take any scalar. Braces and brackets would pass here too, so
    // callers must sort them out first.
    default: return true;
  }
}

}  // namespace

void vesk_set_member_schema(vesk_def_node *member, vesk_member_type type, const vesk_def_node *cls, int arrays,
                            vesk_position declared) {
  vesk_member_schema *s = vesk_own_def_schema(member);
  s->type = type;
  s->cls = cls;
  s->arrays = arrays;
  // Looked up by the type's number, so element_kinds must keep the order of the enum.
  s->elements = element_kinds[type];
  s->declared = declared;
  // The choices must already be in the schema when the type is set. Longer ones, and those after
  // the first 64 short ones, get no key; is_choice still searches the full list.
  if (type == VESK_TYPE_SELECT) {  // the keys of the short choices
    uint64_t keys[64];
    size_t count = 0;
    for (const char *p = s->choices, *end = p + s->choices_length; p && p < end;) {
      uint32_t n;
      memcpy(&n, p, sizeof n);
      const char *text = p + sizeof n + sizeof(uint64_t);  // the first 8 bytes, zero-filled, stand before it
      if (n <= 7 && count < 64) keys[count++] = vesk_choice_key(reinterpret_cast<const unsigned char *>(p + sizeof n), n);
      p = text + n;
    }
    vesk_set_def_choice_keys(member, keys, count);
  }
  // What may stand at level 0: only an array when any levels are declared, whatever the innermost
  // type.
  member->accepts = static_cast<unsigned char>(arrays ? VESK_GIVES_ARRAY : s->elements);
}

// Appends one record: a 4-byte length, an 8-byte head, then the text without quotes or NUL. The
// token "red" has length 5 and gives n = 3, a head of three letters and five zeros, and 15 bytes
// in all.
void vesk_add_choice(vesk_text *choices, const vesk_token *xt) {
  uint32_t n = static_cast<uint32_t>(xt->length - 2);  // between the quotes
  uint64_t head = head_of(xt->string + 1, n);
  vesk_text_append(choices, reinterpret_cast<const char *>(&n), sizeof n);
  vesk_text_append(choices, reinterpret_cast<const char *>(&head), sizeof head);
  vesk_text_append(choices, xt->string + 1, n);
}

int vesk_check_value_slow(vesk_reader *in, const vesk_token *xt, const vesk_def_node *d, int level, bool element) {
  // A negative level marks a value that is not checked, so what lies inside a value already warned
  // about brings no further warnings.
  if (level < 0 || !vesk_value_checks) return -1;
  vesk_member_type type = vesk_schema_of(d)->type;
  int arrays = vesk_schema_of(d)->arrays;
  message m = {};
  if (level < arrays) {
    // With two levels declared, the first bracket returns 1 and the second 2; the next token then
    // meets the innermost type below.
    if (xt->type == TT_LEFT_BRACKET) return level + 1;
    add_subject(&m, d, element);
    add_type(&m, d, level);
    add(&m, ", found ");
    add_found(&m, xt);
    report(in, xt, &m);
    return -1;
  }
  if (type == VESK_TYPE_NONE) return -1;
  bool range = false;
  if (xt->type == TT_LEFT_BRACE && (type == VESK_TYPE_STRUCT || type == VESK_TYPE_CLASS)) return 0;
  // Braces and brackets are kept from scalar_fits, which would accept them for a KEY or ID.
  if (xt->type != TT_LEFT_BRACE && xt->type != TT_LEFT_BRACKET && scalar_fits(d, xt->type, xt->string, xt->length, &range))
    return -1;
  add_subject(&m, d, element);
  add_base_type(&m, d, true);
  long long min, max;
  if (range && integer_range(type, &min, &max)) add(&m, " (%lld to %lld)", min, max);
  add(&m, ", found ");
  add_found(&m, xt);
  if (xt->type == TT_LEFT_BRACKET && arrays)
    add(&m, " nested deeper than the %d `[]' pair%s declared", arrays, arrays == 1 ? "" : "s");
  report(in, xt, &m);
  return -1;
}

bool vesk_plain_value_fits(const vesk_def_node *d, int level, const unsigned char *s, size_t n) {
  if (level < 0) return true;
  if (s[0] == '{' || s[0] == '[' || level != vesk_schema_of(d)->arrays) return false;  // the kinds told it all
  const char *text = reinterpret_cast<const char *>(s);
  if (vesk_schema_of(d)->type == VESK_TYPE_SELECT) return text[0] == '"' && is_choice(d, text, n, true);
  int type = TT_STRING;
  if (text[0] != '"') {
    size_t sign = text[0] == '-' || text[0] == '+', i = sign;
    if (n <= VESK_BLOCK16) {  // the digits in one block
      unsigned inside = n == VESK_BLOCK16 ? 0xFFFFu : (1u << n) - 1;
      i = ((vesk_mask16_digits(vesk_load16(s)) | ((1u << sign) - 1)) & inside) == inside ? n : sign;
    } else {
      while (i < n && text[i] >= '0' && text[i] <= '9') i++;
    }
    type = i == n && n > sign ? TT_INTEGER : TT_FLOAT;
    if (type == TT_INTEGER && n <= VESK_BLOCK16)
      if (const integer_bound *bound = integer_bound_of(vesk_schema_of(d)->type, text[0] == '-'))
        return digits_within(text + sign, n - sign, bound);
  }
  bool range;
  return scalar_fits(d, type, text, n, &range);
}

void vesk_check_struct_end(vesk_reader *in, const vesk_token *xt, const vesk_def_node *d, int count, bool element) {
  if (!vesk_value_checks || count < 0) return;
  // The values fill the fields in order, so the count is also the index of the first field without
  // one: after 2 values of 3 fields, index 2 is the third. No node there means that none is
  // missing.
  const vesk_def_node *missing = vesk_find_def_node_by_index(const_cast<vesk_def_node *>(d), count);
  if (!missing) return;
  message m = {};
  add_subject(&m, d, element);
  add_base_type(&m, d, true);
  add(&m, ", found %d value%s: `%.60s' is missing", count, count == 1 ? "" : "s", missing->name);
  report(in, xt, &m);
}

