// The value-run kernel's test of the tokens that its quick shapes do not
// take (see value_run.h).
#include "value_run.h"

#include "block16.h"
#include "lua_writer.h"
#include "tokenizer.h"

// A number whose exponent letter, if any, is e, or a double-quoted string
// with nothing to escape.

bool vesk_plain_value_stands(const unsigned char *b, size_t end, vesk_span t) {
  if (!t.length || t.length > VESK_BLOCK16) return false;
  const char *s = reinterpret_cast<const char *>(b + t.start);
  int first = vesk_first_char_types.type[static_cast<unsigned char>(s[0])];
  if (first == TT_STRING)  // a plain string has no backslash and ends with its quote
    return vesk_lua_string_stands(s, t.length, true);
  if (first || vesk_identifier_chars.letter[static_cast<unsigned char>(s[0])]) return false;  // a single character or a name
  if (vesk_is_plain_decimal(s, t.length)) return true;
  size_t exponent, readable = end + VESK_READER_SLACK - t.start;
  return vesk_number_type(s, t.length, readable, &exponent) != TT_UNKNOWN &&
         (exponent == t.length || s[exponent] == 'e') && vesk_lua_number_stands(s, t.length);
}

