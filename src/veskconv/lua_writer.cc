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

}  // namespace

void vesk_write_lua_key(vesk_writer *out, std::string_view name) {
  if (is_lua_reserved(name)) {
    vesk_write(out, "[\"");
    vesk_write(out, name);
    vesk_write(out, "\"] = ");
  } else {
    vesk_write(out, name);
    vesk_write(out, " = ");
  }
  vesk_lua_shape_key();
}

const char *vesk_make_lua_key(vesk_def_node *field) {
  std::string_view name(field->name, field->name_length);
  bool reserved = is_lua_reserved(name);
  field->key_length = name.size() + (reserved ? 7 : 3);
  char *k = static_cast<char *>(xcalloc(field->key_length + VESK_COPY_PADDING, 1));  // copied in blocks
  field->key = k;
  if (reserved) *k++ = '[', *k++ = '"';
  memcpy(k, name.data(), name.size());
  memcpy(k + name.size(), reserved ? "\"] = " : " = ", reserved ? 5 : 3);
  return field->key;
}

void vesk_write_lua_record_open(vesk_writer *out, const vesk_token *name) {
  vesk_write(out, "[");
  vesk_write_lua_string(out, name);
  vesk_write(out, "] = {\n");
  vesk_lua_shape_record_open();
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
  size_t run = 1;  // start of the characters not yet written
  vesk_write_char(out, '"');
  for (size_t i = 1; i + 1 < n; i++) {
    if (vesk_fast_paths)  // sixteen characters a test while none of them needs a look
      while (i + VESK_BLOCK16 + 1 < n && !vesk_lua_specials16(vesk_load16(s + i))) i += VESK_BLOCK16;
    const char *escape = nullptr;
    switch (s[i]) {
      case '\\':
        if (literal) {
          escape = "\\\\";
        } else if (i + 2 < n) {
          i++;  // the escaped character stays as written, line breaks included
          if ((s[i] == '\r' && s[i + 1] == '\n') || (s[i] == '\n' && s[i + 1] == '\r'))
            if (i + 2 < n) i++;
        }
        break;
      case '"': escape = "\\\""; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\0': escape = "\\000"; break;
    }
    if (!escape) continue;
    vesk_write(out, s + run, i - run);
    vesk_write(out, escape, strlen(escape));
    run = i + 1;
  }
  if (n > 1) vesk_write(out, s + run, n - 1 - run);
  vesk_write_char(out, '"');
}

// A number as Lua reads it: no leading "+", a digit before a lone point,
// a digit after an exponent sign.
void vesk_write_lua_number(vesk_writer *out, const vesk_token *xt) {
  std::string_view s(xt->string, xt->length);
  char last = s.back();
  if (s[0] != '+' && s[0] != '.' && s[0] != '-' && last != '+' && last != '-') {
    vesk_write_padded(out, xt->string, xt->length);
    return;
  }
  if (s[0] == '+') s.remove_prefix(1);
  size_t mantissa = s[0] == '-' ? 1 : 0;
  if (s[0] == '-') vesk_write(out, "-");
  s.remove_prefix(mantissa);
  if (s[0] == '.' && (s.size() == 1 || s[1] < '0' || s[1] > '9')) vesk_write(out, "0");
  vesk_write(out, s);
  if (last == '+' || last == '-') vesk_write(out, "0");
}

void vesk_write_lua_scalar_slow(vesk_writer *out, const vesk_token *xt, const char *after, size_t after_length) {
  if (xt->type == TT_STRING)
    vesk_write_lua_string(out, xt);
  else
    vesk_write_lua_number(out, xt);
  vesk_write(out, after, after_length);
}
