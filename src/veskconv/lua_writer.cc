// The Lua writer's keys, strings and numbers (see lua_writer.h).
#include "lua_writer.h"

#include <cstring>
#include <string_view>

#include <libiberty/libiberty.h>

namespace {

// Lua's reserved words, which cannot stand as a bare key.
constexpr std::string_view lua_reserved[] = {
    "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if",
    "in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"};

bool is_lua_reserved(std::string_view name) {
  if (name.size() < 2 || name.size() > 8 || name[0] < 'a' || name[0] > 'w') return false;
  for (std::string_view word : lua_reserved)
    if (word == name) return true;
  return false;
}

// Lua's white space, which "\z" skips.
bool is_lua_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void write_decimal_escape(vesk_writer *out, unsigned byte) {
  char e[4] = {'\\', static_cast<char>('0' + byte / 100), static_cast<char>('0' + byte / 10 % 10),
               static_cast<char>('0' + byte % 10)};
  vesk_write(out, e, 4);
}

// The bytes that Lua 5.4 makes of \u{x}: UTF-8, extended to 31 bits.
void write_utf8_escape(vesk_writer *out, unsigned long x) {
  unsigned char bytes[8];
  int n = 8;
  if (x < 0x80) {
    bytes[--n] = static_cast<unsigned char>(x);
  } else {
    unsigned long first = 0x3f;  // the payload that still fits in the first byte
    do {
      bytes[--n] = static_cast<unsigned char>(0x80 | (x & 0x3f));
      x >>= 6;
      first >>= 1;
    } while (x > first);
    bytes[--n] = static_cast<unsigned char>((~first << 1) | x);
  }
  for (; n < 8; n++) write_decimal_escape(out, bytes[n]);
}

// An escape that Lua 5.4 rejects: its backslash as a character.
size_t write_rejected(vesk_writer *out, size_t i) {
  vesk_write(out, "\\\\");
  return i + 1;
}

// The escape at s[i] (a backslash; the string's text ends at end, its
// closing quote): written in a form that every Lua reads as Lua 5.4 does.
// Returns the position after it, or i + 1 when Lua 5.4 rejects it: the
// backslash is then written as a character of its own, and what follows
// it is read as ordinary characters.
size_t write_escape(vesk_writer *out, const char *s, size_t i, size_t end) {
  char c = s[i + 1];  // the tokenizer keeps a backslash with the character after it
  switch (c) {
    case 'a': case 'b': case 'f': case 'n': case 'r': case 't': case 'v': case '\\': case '"': case '\'':
      vesk_write(out, s + i, 2);
      return i + 2;
    case '\n':
    case '\r': {  // an escaped line break, of one or two characters
      size_t next = i + 2;
      if (next < end && (s[next] == '\n' || s[next] == '\r') && s[next] != c) next++;
      vesk_write(out, "\\n");
      return next;
    }
    case 'z': {  // skips the white space after it
      size_t next = i + 2;
      while (next < end && is_lua_space(s[next])) next++;
      return next;
    }
    case 'x':
      if (i + 3 < end && hex_digit(s[i + 2]) >= 0 && hex_digit(s[i + 3]) >= 0) {
        write_decimal_escape(out, static_cast<unsigned>(hex_digit(s[i + 2]) * 16 + hex_digit(s[i + 3])));
        return i + 4;
      }
      break;
    case 'u': {
      if (i + 2 >= end || s[i + 2] != '{') break;
      size_t next = i + 3;
      unsigned long x = 0;
      bool digits = false;
      for (; next < end && hex_digit(s[next]) >= 0; next++) {
        if (x > (0x7FFFFFFFul >> 4)) return write_rejected(out, i);  // more than Lua 5.4 takes
        x = x * 16 + static_cast<unsigned long>(hex_digit(s[next]));
        digits = true;
      }
      if (!digits || next >= end || s[next] != '}') break;
      write_utf8_escape(out, x);
      return next + 1;
    }
    default:
      if (c >= '0' && c <= '9') {
        size_t next = i + 1;
        unsigned value = 0;
        for (int k = 0; k < 3 && next < end && s[next] >= '0' && s[next] <= '9'; k++, next++)
          value = value * 10 + static_cast<unsigned>(s[next] - '0');
        if (value > 255) break;
        write_decimal_escape(out, value);  // three digits: a digit after it stays a character
        return next;
      }
      break;
  }
  return write_rejected(out, i);
}

// The bytes of the escape at s[i], as write_escape writes it, at to;
// returns the position after it (i + 1 for one that Lua 5.4 rejects: the
// backslash is then a byte of its own) and sets *n to the bytes written.
size_t escape_bytes(const char *s, size_t i, size_t end, char *to, size_t *n) {
  static constexpr char simple[] = "a\ab\bf\fn\nr\rt\tv\v\\\\\"\"''";
  char c = s[i + 1];
  *n = 1;
  for (size_t k = 0; k + 1 < sizeof simple; k += 2)
    if (simple[k] == c) {
      *to = simple[k + 1];
      return i + 2;
    }
  switch (c) {
    case '\n':
    case '\r': {
      size_t next = i + 2;
      if (next < end && (s[next] == '\n' || s[next] == '\r') && s[next] != c) next++;
      *to = '\n';
      return next;
    }
    case 'z': {
      size_t next = i + 2;
      while (next < end && is_lua_space(s[next])) next++;
      *n = 0;
      return next;
    }
    case 'x':
      if (i + 3 < end && hex_digit(s[i + 2]) >= 0 && hex_digit(s[i + 3]) >= 0) {
        *to = static_cast<char>(hex_digit(s[i + 2]) * 16 + hex_digit(s[i + 3]));
        return i + 4;
      }
      break;
    case 'u': {
      if (i + 2 >= end || s[i + 2] != '{') break;
      size_t next = i + 3;
      unsigned long x = 0;
      bool digits = false;
      for (; next < end && hex_digit(s[next]) >= 0; next++) {
        if (x > (0x7FFFFFFFul >> 4)) goto rejected;
        x = x * 16 + static_cast<unsigned long>(hex_digit(s[next]));
        digits = true;
      }
      if (!digits || next >= end || s[next] != '}') break;
      if (x < 0x80) {
        *to = static_cast<char>(x);
      } else {  // as write_utf8_escape: the continuation bytes from the last
        unsigned char bytes[8];
        int k = 8;
        unsigned long first = 0x3f;
        do {
          bytes[--k] = static_cast<unsigned char>(0x80 | (x & 0x3f));
          x >>= 6;
          first >>= 1;
        } while (x > first);
        bytes[--k] = static_cast<unsigned char>((~first << 1) | x);
        *n = static_cast<size_t>(8 - k);
        memcpy(to, bytes + k, *n);
      }
      return next + 1;
    }
    default:
      if (c >= '0' && c <= '9') {
        size_t next = i + 1;
        unsigned value = 0;
        for (int k = 0; k < 3 && next < end && s[next] >= '0' && s[next] <= '9'; k++, next++)
          value = value * 10 + static_cast<unsigned>(s[next] - '0');
        if (value > 255) break;
        *to = static_cast<char>(value);
        return next;
      }
      break;
  }
rejected:
  *to = '\\';
  return i + 1;
}

}  // namespace

size_t vesk_lua_string_bytes(const vesk_token *xt, char *to) {
  const char *s = xt->string;
  size_t end = xt->length - 1, n = 0;  // s[0] and s[end] are the quotes
  if (xt->quote == '\'') {
    memcpy(to, s + 1, end - 1);
    return end - 1;
  }
  for (size_t i = 1; i < end;) {
    if (s[i] != '\\') {
      to[n++] = s[i++];
      continue;
    }
    size_t written;
    i = escape_bytes(s, i, end, to + n, &written);
    n += written;
  }
  return n;
}

size_t vesk_lua_escape_length(const char *s, size_t i, size_t end) {
  char c = s[i + 1];
  switch (c) {
    case 'a': case 'b': case 'f': case 'n': case 'r': case 't': case 'v': case '\\': case '"': case '\'':
    case '\n': case '\r': case 'z':
      return 2;
    case 'x':
      return i + 3 < end && hex_digit(s[i + 2]) >= 0 && hex_digit(s[i + 3]) >= 0 ? 4 : 0;
    case 'u': {
      if (i + 2 >= end || s[i + 2] != '{') return 0;
      size_t next = i + 3;
      unsigned long x = 0;
      for (; next < end && hex_digit(s[next]) >= 0; next++) {
        if (x > (0x7FFFFFFFul >> 4)) return 0;
        x = x * 16 + static_cast<unsigned long>(hex_digit(s[next]));
      }
      return next > i + 3 && next < end && s[next] == '}' ? next + 1 - i : 0;
    }
    default: {
      if (c < '0' || c > '9') return 0;
      size_t next = i + 1;
      unsigned value = 0;
      for (int k = 0; k < 3 && next < end && s[next] >= '0' && s[next] <= '9'; k++, next++)
        value = value * 10 + static_cast<unsigned>(s[next] - '0');
      return value > 255 ? 0 : next - i;
    }
  }
}

size_t vesk_lua_key_text(std::string_view name, char *to) {
  char *k = to;
  bool reserved = is_lua_reserved(name);
  if (reserved) *k++ = '[', *k++ = '"';
  memcpy(k, name.data(), name.size());
  k += name.size();
  memcpy(k, reserved ? "\"] = " : " = ", reserved ? 5 : 3);
  return name.size() + (reserved ? 7 : 3);
}

const char *vesk_make_lua_key(vesk_def_node *field) {
  std::string_view name(field->name, field->name_length);
  char *k = static_cast<char *>(xcalloc(name.size() + 7 + VESK_COPY_PADDING, 1));  // copied in blocks
  field->key_length = vesk_lua_key_text(name, k);
  field->key = k;
  return field->key;
}

// Neither kind of string can hold a raw line break in Lua.  The cases are
// the characters of VESK_LUA_STRING_SPECIALS.
void vesk_write_lua_string(vesk_writer *out, const vesk_token *xt) {
  const char *s = xt->string;
  size_t n = xt->length;
  if (vesk_lua_string_stands(xt)) {  // nothing to escape: the text stands as it is
    vesk_write_padded(out, s, n);
    return;
  }
  bool literal = xt->quote == '\'';
  size_t end = n - 1;  // the closing quote
  size_t run = 1;      // start of the characters not yet written
  vesk_write_char(out, '"');
  for (size_t i = 1; i < end;) {
    if (vesk_fast_paths)  // sixteen characters a test while none of them needs a look
      while (i + VESK_BLOCK16 < end && !vesk_lua_specials16(vesk_load16(s + i))) i += VESK_BLOCK16;
    const char *escape = nullptr;
    switch (s[i]) {
      case '\\':
        if (literal) {
          escape = "\\\\";
          break;
        }
        vesk_write(out, s + run, i - run);
        i = run = write_escape(out, s, i, end);
        continue;
      case '"': escape = "\\\""; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\0': escape = "\\000"; break;
    }
    i++;
    if (!escape) continue;
    vesk_write(out, s + run, i - 1 - run);
    vesk_write(out, escape, strlen(escape));
    run = i;
  }
  vesk_write(out, s + run, end - run);
  vesk_write_char(out, '"');
}

bool vesk_write_lua_number(vesk_writer *out, const vesk_token *xt) {
  std::string_view s(xt->string, xt->length);
  if (vesk_lua_number_stands(xt->string, xt->length)) {
    vesk_write_padded(out, xt->string, xt->length);
    return false;
  }
  if (xt->type == TT_INTEGER && s == VESK_LEAST_INTEGER) {
    vesk_write(out, VESK_LEAST_INTEGER_LUA);
    return false;
  }
  char last = s.back();
  if (s[0] == '+') s.remove_prefix(1);
  if (s[0] == '-') {
    size_t k = 1;
    while (k < s.size() && (s[k] == '0' || s[k] == '.')) k++;
    if (k == s.size() || s[k] == 'e') {
      // A zero: an integer has no sign, and a float's is kept by an
      // expression that no Lua folds into a constant.
      vesk_write(out, xt->type == TT_INTEGER ? "0" : "1/(-1/0)");
      return xt->type != TT_INTEGER;
    }
    vesk_write(out, "-");
    s.remove_prefix(1);
  }
  // A digit before a lone point, a digit after an exponent sign.
  if (s[0] == '.' && (s.size() == 1 || s[1] < '0' || s[1] > '9')) vesk_write(out, "0");
  vesk_write(out, s);
  if (last == '+' || last == '-') vesk_write(out, "0");
  return false;
}
