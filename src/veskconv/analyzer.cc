#include "analyzer.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <libiberty/libiberty.h>

#include "output.h"
#include "reader.h"
#include "tokenizer.h"
#include "tree.h"

namespace {

// Struct and array values, member blocks and class bodies nest no deeper:
// each level is a call, and the stack must hold them all.
constexpr int MAX_NESTING = 1000;

// ORDER PRIMITIVES: "select" is recognised before the table is consulted.
constexpr std::string_view primitives[] = {"int", "long", "short", "float", "double",
                                           "single", "string", "select", "KEY", "ID"};
constexpr int number_of_primitives = sizeof primitives / sizeof primitives[0];

// Lua's reserved words, which cannot stand as a bare key.
constexpr std::string_view lua_reserved[] = {
    "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if",
    "in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"};

// The name of the variable being written; it grows with the longest name.
char *name_buffer = nullptr;
size_t name_capacity = 0;

std::string_view text(const vesk_token *xt) { return {xt->string, xt->length}; }

void write(vesk_writer *fp2, std::string_view s) { vesk_write(fp2, s); }

template <size_t N>
void write(vesk_writer *fp2, const char (&s)[N]) {
  vesk_write(fp2, s);
}

void warn_comment(void) { fputs("warning: obsolete style comment was found.\n", stderr); }

void check_depth(int depth) {
  if (depth > MAX_NESTING) {
    fprintf(stderr, "error: nesting deeper than %d levels\n", MAX_NESTING);
    exit(1);
  }
}

void copy_name(const vesk_token *xt) {
  if (xt->length + 1 > name_capacity) {
    free(name_buffer);
    name_capacity = xt->length + 1 > 4096 ? xt->length + 1 : 4096;
    name_buffer = static_cast<char *>(xcalloc(name_capacity, 1));
  }
  memcpy(name_buffer, xt->string, xt->length + 1);
}

bool is_lua_reserved(std::string_view name) {
  if (name.size() < 2 || name.size() > 8 || name[0] < 'a' || name[0] > 'w') return false;
  for (std::string_view word : lua_reserved)
    if (word == name) return true;
  return false;
}

// "name = ", or ["name"] = for a name that Lua reserves.
void write_key(vesk_writer *fp2, std::string_view name) {
  if (is_lua_reserved(name)) {
    write(fp2, "[\"");
    write(fp2, name);
    write(fp2, "\"] = ");
  } else {
    write(fp2, name);
    write(fp2, " = ");
  }
}

// A field's key; the node keeps its text, with room to copy it as a block.
__attribute__((noinline)) void make_key(vesk_def_node *field) {
  std::string_view name(field->name, field->name_length);
  bool reserved = is_lua_reserved(name);
  field->key_length = name.size() + (reserved ? 7 : 3);
  field->key = vesk_def_key_room(field);  // zeroed, key_length + 16 long
  char *k = field->key;
  if (reserved) *k++ = '[', *k++ = '"';
  memcpy(k, name.data(), name.size());
  memcpy(k + name.size(), reserved ? "\"] = " : " = ", reserved ? 5 : 3);
}

void write_key(vesk_writer *fp2, vesk_def_node *field) {
  if (!field->key) make_key(field);
  vesk_write_padded(fp2, field->key, field->key_length);
}

// A string token as a Lua string.  Double-quoted strings keep their escapes;
// single-quoted ones take the backslash and the double quote literally.
// Neither kind can hold a raw line break in Lua.
struct special_table {
  bool special[256];
  constexpr special_table(const char *chars, size_t n) : special{} {
    for (size_t i = 0; i < n; i++) special[static_cast<unsigned char>(chars[i])] = true;
  }
};
// Characters of a string that may need an escape in Lua.
constexpr special_table string_specials("\\\"\n\r", 5);

// Whether the n - 2 characters after the opening quote at s hold such a
// character.  A short string is tested as one block of 16 where SSE2 is at
// hand, without a loop whose exit depends on its length, when the 16 bytes
// after the quote may be read (padded).
bool has_string_specials(const char *s, size_t n, bool padded) {
#if defined(__SSE2__)
  if (n <= 18 && padded) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 1));
    __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(x, _mm_set1_epi8('"'))),
                                   _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\r'))));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(x, _mm_setzero_si128()));
    return (static_cast<unsigned>(_mm_movemask_epi8(special)) & ((1u << (n - 2)) - 1)) != 0;
  }
#else
  (void)padded;
#endif
  for (size_t i = 1; i + 1 < n; i++)
    if (string_specials.special[static_cast<unsigned char>(s[i])]) return true;
  return false;
}

bool has_string_specials(const vesk_token *xt) {
  return has_string_specials(xt->string, xt->length, xt->capacity >= 17);  // at least the two quotes
}

void write_string(vesk_writer *fp2, const vesk_token *xt) {
  const char *s = xt->string;
  size_t n = xt->length;
  if (!has_string_specials(xt)) {  // nothing to escape: the text stands as it is
    vesk_write_padded(fp2, s, n);
    return;
  }
  bool literal = xt->quote == '\'';
  size_t run = 1;  // start of the characters not yet written
  vesk_write_char(fp2, '"');
  for (size_t i = 1; i + 1 < n; i++) {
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
    vesk_write(fp2, s + run, i - run);
    vesk_write(fp2, escape);
    run = i + 1;
  }
  if (n > 1) vesk_write(fp2, s + run, n - 1 - run);
  vesk_write_char(fp2, '"');
}

// A number as Lua reads it: no leading "+", a digit before a lone point,
// a digit after an exponent sign.
void write_number(vesk_writer *fp2, const vesk_token *xt) {
  std::string_view s = text(xt);
  char last = s.back();
  if (s[0] != '+' && s[0] != '.' && s[0] != '-' && last != '+' && last != '-') {
    vesk_write_padded(fp2, xt->string, xt->length);
    return;
  }
  if (s[0] == '+') s.remove_prefix(1);
  size_t mantissa = s[0] == '-' ? 1 : 0;
  if (s[0] == '-') write(fp2, "-");
  s.remove_prefix(mantissa);
  if (s[0] == '.' && (s.size() == 1 || s[1] < '0' || s[1] > '9')) write(fp2, "0");
  write(fp2, s);
  if (last == '+' || last == '-') write(fp2, "0");
}

bool is_scalar(const vesk_token *xt) {
  return xt->type == TT_STRING || xt->type == TT_INTEGER || xt->type == TT_FLOAT;
}

template <size_t N>
__attribute__((noinline)) void write_scalar_slow(vesk_writer *fp2, const vesk_token *xt, const char (&after)[N]) {
  if (xt->type == TT_STRING)
    write_string(fp2, xt);
  else
    write_number(fp2, xt);
  write(fp2, after);
}

// Whether a number of n characters at s is written as it stands (see
// write_number): no "+" in front, a digit after a leading point (s[n] may
// be read), no sign at the end.
bool number_stands(const char *s, size_t n) {
  const char *mantissa = s + (s[0] == '-');
  char last = s[n - 1];
  return s[0] != '+' && !(mantissa[0] == '.' && (mantissa[1] < '0' || mantissa[1] > '9')) && last != '+' &&
         last != '-';
}

bool number_stands(const vesk_token *xt) { return number_stands(xt->string, xt->length); }

// Most values are short and written as they stand, followed by "after":
// those are copied with one test for room.
template <size_t N>
void write_scalar(vesk_writer *fp2, const vesk_token *xt, const char (&after)[N]) {
  size_t n = xt->length;
  if (n <= 16 && VESK_WRITER_BLOCK - fp2->used >= 16 + N &&
      (xt->type == TT_STRING ? !has_string_specials(xt) : number_stands(xt))) {
    char *to = fp2->buffer + fp2->used;
    memcpy(to, xt->string, 16);  // the token's buffer holds 16
    memcpy(to + n, after, N - 1);
    fp2->used += n + N - 1;
    return;
  }
  write_scalar_slow(fp2, xt, after);
}

// Whether the plain token t in the reader's block is a short scalar that
// stands in Lua as it is written: a number whose exponent letter, if any,
// is e, or a double-quoted string with nothing to escape.  The loops over
// struct and array values copy those from there, without the token record.
bool plain_value_stands(const vesk_reader *fp, vesk_span t) {
  if (!t.length || t.length > 16) return false;
  const char *s = reinterpret_cast<const char *>(fp->buffer + t.start);
  int first = vesk_first_char_types.type[static_cast<unsigned char>(s[0])];
  if (first == TT_STRING)  // a plain string has no backslash and ends with its quote
    return !has_string_specials(s, t.length, true);  // the reader's slack holds 16
  if (first || vesk_identifier_chars.letter[static_cast<unsigned char>(s[0])]) return false;  // a single character or a name
  if (vesk_is_plain_decimal(s, t.length)) return true;  // the reader's slack holds 16
  size_t exponent, readable = fp->end + VESK_READER_SLACK - t.start;
  return vesk_number_type(s, t.length, readable, &exponent) != TT_UNKNOWN &&
         (exponent == t.length || s[exponent] == 'e') && number_stands(s, t.length);
}

// The length of the double-quoted string at p in the block when it is at
// most 16 long, ends inside the block and has nothing to escape; else 0.
// Its closing quote is the first of the 16 bytes after the opening one that
// is a quote, a backslash (the finder leaves those strings to the whole
// scan) or a character to escape.
inline size_t short_plain_string_at(const unsigned char *b, size_t p, size_t end) {
#if defined(__SSE2__)
  if (b[p] != '"') return 0;
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + p + 1));  // the reader's slack holds 16
  __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(x, _mm_set1_epi8('"'))),
                              _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\r'))));
  stop = _mm_or_si128(stop, _mm_cmpeq_epi8(x, _mm_setzero_si128()));
  size_t k = static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(stop)) | 0x10000));
  if (k < 15 && b[p + 1 + k] == '"' && p + 1 + k < end) return k + 2;  // at most 16 with the quotes
#else
  (void)b, (void)p, (void)end;
#endif
  return 0;
}

// The next token, in *t, and whether it is a value that plain_value_stands
// accepts.  A number of the common shapes is found without the walk to the
// end of its word.  Inline in the value loops: the call's saving and
// restoring of registers cost a tenth of the converter's instructions.
__attribute__((always_inline)) inline bool plain_value_ahead(const vesk_reader *fp, vesk_span *t) {
  const unsigned char *b = fp->buffer;
  size_t p = fp->pos, newlines = 0;
  if (!vesk_skip_gap_at(b, &p, fp->end, &vesk_converter_lexicon, &newlines)) {
    *t = {p, 0, 0};
    return false;
  }
  if (size_t n = vesk_plain_decimal_at(b + p); n && p + n < fp->end) {  // the reader's slack holds 16
    *t = {p, n, newlines};
    return true;
  }
  if (size_t n = short_plain_string_at(b, p, fp->end)) {
    *t = {p, n, newlines};
    return true;
  }
  *t = vesk_plain_token_at(b, p, fp->end, &vesk_converter_lexicon, newlines);
  return plain_value_stands(fp, *t);
}

// Writes the value that plain_value_stands accepted, followed by after, and
// moves past it.
template <size_t N>
void write_plain_value(vesk_reader *fp, vesk_writer *fp2, vesk_span t, const char (&after)[N]) {
  const char *s = reinterpret_cast<const char *>(fp->buffer + t.start);
  if (VESK_WRITER_BLOCK - fp2->used >= 16 + N) {
    char *to = fp2->buffer + fp2->used;
    memcpy(to, s, 16);  // at most 16, and the reader's slack holds them
    memcpy(to + t.length, after, N - 1);
    fp2->used += t.length + N - 1;
  } else {
    vesk_write(fp2, s, t.length);
    write(fp2, after);
  }
  fp->pos = t.start + t.length;
}

// How a run of plain values ended (see copy_plain_values).
enum run_end { RUN_STOPPED, RUN_CLOSED, RUN_OPENS_STRUCT, RUN_OPENS_ARRAY };

// Copies the run of plain values from the reader's position on, each after
// the key of the field that follows *field (the first child of defroot
// after nullptr) when Keyed: the bulk of all data.  The positions of the
// reader and the writer stay in locals, which the stores of the text
// cannot alias.  The run ends at the closer of the value (written: "},\n"),
// after the opener of a nested struct or array value (with its key), or in
// front of the first token that goes the whole way: any other, and any
// whose field is missing.  *field is the last field written.
template <bool Keyed>
__attribute__((always_inline)) inline run_end copy_plain_values(vesk_reader *fp, vesk_writer *fp2,
                                                               vesk_def_node *defroot, vesk_def_node **field,
                                                               int *count) {
  const unsigned char *cls = vesk_converter_lexicon.cls;
  const unsigned char *b = fp->buffer;
  size_t p = fp->pos, end = fp->end;
  char *out = fp2->buffer;
  size_t used = fp2->used;
  vesk_def_node *const *next = nullptr;
  int counted = 0;
  vesk_def_node *last = nullptr;  // counted and last: *count and *field, kept in registers
  if constexpr (Keyed) next = *field ? &(*field)->next : &defroot->child, counted = *count, last = *field;
  run_end result = RUN_STOPPED;
  for (;;) {
    // White space and separators say nothing here; a comment goes the whole way.
    for (;;) {
      if (b[p] == ' ' && !(cls[b[p + 1]] & VESK_CC_WHITE))  // the most frequent gap, in one test
        p++;
      else
        while (cls[b[p]] & VESK_CC_WHITE) p++;  // the sentinel stops it
      if (!(cls[b[p]] & VESK_CC_SKIP) || b[p] == '/' || p >= end) break;
      p++;
    }
    if (p >= end) break;
    unsigned char c = b[p];
    size_t n = short_plain_string_at(b, p, end);
    if (!n) {
      if (c == (Keyed ? '}' : ']')) {
        if (VESK_WRITER_BLOCK - used < 3) break;
        memcpy(out + used, "},\n", 3);
        used += 3;
        p++;
        result = RUN_CLOSED;
        break;
      }
      if (c == '{' || c == '[') {
        n = 1;  // a key, then the nested value goes its own way
      } else {
        n = vesk_plain_decimal_at(b + p);  // the reader's slack holds 16
        if (!n || p + n >= end) break;
      }
    }
    vesk_def_node *f = nullptr;
    size_t key_length = 0;
    if constexpr (Keyed) {
      f = *next;
      if (!f) break;  // the whole way reports it
      if (!f->key) make_key(f);
      key_length = f->key_length;
    }
    size_t room = key_length + 16 + 16 + 2;  // key and value are copied as blocks of 16
    if (room > VESK_WRITER_BLOCK - used) {
      fp2->used = used;
      vesk_flush_writer(fp2);
      used = fp2->used;
      if (room > VESK_WRITER_BLOCK - used) break;
    }
    char *to = out + used;
    if constexpr (Keyed) {
      if (key_length <= 16)
        memcpy(to, f->key, 16);  // the key room holds 16 more
      else
        memcpy(to, f->key, key_length);
      to += key_length;
      last = f;
      next = &f->next;
      counted++;
    }
    if (n == 1 && (c == '{' || c == '[')) {
      used = static_cast<size_t>(to - out);
      p++;
      result = c == '{' ? RUN_OPENS_STRUCT : RUN_OPENS_ARRAY;
      break;
    }
    memcpy(to, b + p, 16);
    to += n;
    to[0] = ',';
    to[1] = ' ';
    used = static_cast<size_t>(to + 2 - out);
    p += n;
  }
  fp->pos = p;
  fp2->used = used;
  if constexpr (Keyed) *count = counted, *field = last;
  return result;
}

bool is(const vesk_token *xt, std::string_view word) { return text(xt) == word; }

// ---- definitions ----

int analyze_def_items(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *defroot,
                      vesk_def_node *classroot, int depth);

int vesk_analyze_def(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *defroot,
                     vesk_def_node *classroot, int depth) {
  if (vesk_get_token(fp, xt) == -1 || xt->type != TT_LEFT_BRACE) return 0;
  return analyze_def_items(fp, fp2, xt, defroot, classroot, depth);
}

void analyze_class(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *classroot, int depth) {
  if (vesk_get_token(fp, xt) == -1) return;
  vesk_def_node *node = vesk_add_child_def_node(classroot, xt->string);
  if (vesk_get_token(fp, xt) == -1 || xt->type != TT_COLON) return;
  node->open = true;
  vesk_analyze_def(fp, fp2, xt, node, classroot, depth + 1);
  node->open = false;
}

void analyze_select(vesk_reader *fp, vesk_token *xt) {
  if (vesk_get_token(fp, xt) == -1 || xt->type != TT_LEFT_BRACE) return;
  while (vesk_get_token(fp, xt) != -1 && xt->type == TT_STRING) {
  }
}

void copy_class(vesk_def_node *member, vesk_def_node *classroot, const vesk_token *xt) {
  vesk_def_node *cls = vesk_find_def_node_by_name_or_exit(classroot, xt->string);
  if (cls->open) {
    fprintf(stderr, "error: class `%s' is used as a member type inside its own body\n", cls->name);
    exit(1);
  }
  vesk_copy_child_def_node(member, cls);
}

void analyze_member(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *defroot,
                    vesk_def_node *classroot, int depth) {
  vesk_def_node *member = vesk_add_child_def_node(defroot, xt->string);
  if (vesk_get_token(fp, xt) == -1) return;
  while (xt->type == TT_LEFT_BRACKET) {
    if (vesk_get_token(fp, xt) == -1 || xt->type != TT_RIGHT_BRACKET) return;
    if (vesk_get_token(fp, xt) == -1) return;
  }
  if (xt->type != TT_COLON) return;
  if (vesk_get_token(fp, xt) == -1) return;
  if (xt->type == TT_LEFT_BRACE) {
    check_depth(depth + 1);
    analyze_def_items(fp, fp2, xt, member, classroot, depth + 1);
  } else if (xt->type == TT_SPECIFIER) {
    if (is(xt, "select")) {
      analyze_select(fp, xt);
      return;
    }
    for (int i = 0; i < number_of_primitives; i++)
      if (is(xt, primitives[i])) return;
    copy_class(member, classroot, xt);
  }
}

// The items of a block whose opening brace has been read.
int analyze_def_items(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *defroot,
                      vesk_def_node *classroot, int depth) {
  check_depth(depth);
  for (;;) {
    if (vesk_get_token(fp, xt) == -1) return 1;
    switch (xt->type) {
      case TT_RIGHT_BRACE:
        return 1;
      case TT_LEFT_BRACKET:
        while (vesk_get_token(fp, xt) != -1 && xt->type != TT_RIGHT_BRACKET) {
        }
        break;
      case TT_STRING:
        fputs("warning: obsolete style hint was found.\n", stderr);
        break;
      case TT_SPECIFIER:
        if (is(xt, "class"))
          analyze_class(fp, fp2, xt, classroot, depth);
        else
          analyze_member(fp, fp2, xt, defroot, classroot, depth);
        break;
      default:
        return 0;
    }
  }
}

// ---- data ----

int vesk_analyze_data_variable_value_array(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt,
                                           vesk_def_node *defroot, int depth);

int vesk_analyze_data_variable_value_struct(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt,
                                            vesk_def_node *defroot, int depth) {
  check_depth(depth);
  write(fp2, "{ ");
  int i = 0;
  vesk_def_node *field = nullptr;
  for (;;) {
    switch (copy_plain_values<true>(fp, fp2, defroot, &field, &i)) {
      case RUN_CLOSED: return 1;
      case RUN_OPENS_STRUCT: vesk_analyze_data_variable_value_struct(fp, fp2, xt, field, depth + 1); continue;
      case RUN_OPENS_ARRAY: vesk_analyze_data_variable_value_array(fp, fp2, xt, field, depth + 1); continue;
      case RUN_STOPPED: break;
    }
    vesk_span t;
    bool plain = plain_value_ahead(fp, &t);
    if (!plain) {
      if (vesk_read_token_at(fp, xt, t) == -1) return 1;
      if (xt->type == TT_RIGHT_BRACE) {
        write(fp2, "},\n");
        return 1;
      }
      if (xt->type == TT_SPECIFIER) {
        warn_comment();
        continue;
      }
      if (!is_scalar(xt) && xt->type != TT_LEFT_BRACE && xt->type != TT_LEFT_BRACKET) return 0;
    }
    // The fields are taken in order: the next one follows the last.
    field = field ? field->next : defroot->child;
    if (!field) vesk_find_def_node_by_index_or_exit(defroot, i);  // ends the run
    i++;
    write_key(fp2, field);
    if (plain)
      write_plain_value(fp, fp2, t, ", ");
    else if (xt->type == TT_LEFT_BRACE)
      vesk_analyze_data_variable_value_struct(fp, fp2, xt, field, depth + 1);
    else if (xt->type == TT_LEFT_BRACKET)
      vesk_analyze_data_variable_value_array(fp, fp2, xt, field, depth + 1);
    else
      write_scalar(fp2, xt, ", ");
  }
}

int vesk_analyze_data_variable_value_array(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt,
                                           vesk_def_node *defroot, int depth) {
  check_depth(depth);
  write(fp2, "{ ");
  for (;;) {
    switch (copy_plain_values<false>(fp, fp2, defroot, nullptr, nullptr)) {
      case RUN_CLOSED: return 1;
      case RUN_OPENS_STRUCT: vesk_analyze_data_variable_value_struct(fp, fp2, xt, defroot, depth + 1); continue;
      case RUN_OPENS_ARRAY: vesk_analyze_data_variable_value_array(fp, fp2, xt, defroot, depth + 1); continue;
      case RUN_STOPPED: break;
    }
    vesk_span t;
    if (plain_value_ahead(fp, &t)) {
      write_plain_value(fp, fp2, t, ", ");
      continue;
    }
    if (vesk_read_token_at(fp, xt, t) == -1) return 1;
    if (xt->type == TT_RIGHT_BRACKET) {
      write(fp2, "},\n");
      return 1;
    }
    if (is_scalar(xt))
      write_scalar(fp2, xt, ", ");
    else if (xt->type == TT_LEFT_BRACE)
      vesk_analyze_data_variable_value_struct(fp, fp2, xt, defroot, depth + 1);
    else if (xt->type == TT_LEFT_BRACKET)
      vesk_analyze_data_variable_value_array(fp, fp2, xt, defroot, depth + 1);
    else if (xt->type == TT_SPECIFIER)
      warn_comment();
    else
      return 0;
  }
}

// The value of a variable, after its "name = ".
void analyze_value(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *defcur) {
  for (;;) {
    if (vesk_get_token(fp, xt) == -1) return;
    if (xt->type == TT_LEFT_BRACE)
      vesk_analyze_data_variable_value_struct(fp, fp2, xt, defcur, 1);
    else if (xt->type == TT_LEFT_BRACKET)
      vesk_analyze_data_variable_value_array(fp, fp2, xt, defcur, 1);
    else if (is_scalar(xt))
      write_scalar(fp2, xt, ",\n");
    else if (xt->type == TT_SPECIFIER) {
      warn_comment();
      continue;
    }
    return;
  }
}

int vesk_analyze_data(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *defroot) {
  if (vesk_get_token(fp, xt) == -1 || xt->type != TT_LEFT_BRACE) return 0;
  for (;;) {
    if (vesk_get_token(fp, xt) == -1) return 1;
    if (xt->type == TT_RIGHT_BRACE) return 1;
    if (xt->type != TT_SPECIFIER) return 0;
    vesk_def_node *defcur = vesk_find_def_node_by_name_or_exit(defroot, xt->string);
    copy_name(xt);
    for (;;) {  // after the name
      if (vesk_get_token(fp, xt) == -1) break;
      if (xt->type == TT_COLON) {
        write_key(fp2, name_buffer);
        analyze_value(fp, fp2, xt, defcur);
        break;
      }
      if (xt->type == TT_SPECIFIER) {
        warn_comment();
        copy_name(xt);
        continue;
      }
      if (xt->type == TT_LEFT_BRACKET) {
        if (vesk_get_token(fp, xt) == -1 || xt->type != TT_RIGHT_BRACKET) break;
        continue;
      }
      break;
    }
  }
}

// ---- top level ----

void analyze_header(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *headerroot,
                    vesk_def_node *classroot) {
  if (vesk_get_token(fp, xt) == -1 || xt->type != TT_LEFT_BRACE) return;
  for (;;) {
    if (vesk_get_token(fp, xt) == -1 || xt->type != TT_SPECIFIER) return;
    if (is(xt, "def")) {
      vesk_analyze_def(fp, fp2, xt, headerroot, classroot, 1);
    } else if (is(xt, "data")) {
      write(fp2, "data = {\n");
      vesk_analyze_data(fp, fp2, xt, headerroot);
      write(fp2, "} ,\n\n");
    } else {
      return;
    }
  }
}

void analyze_record(vesk_reader *fp, vesk_writer *fp2, vesk_token *xt, vesk_def_node *defroot) {
  if (vesk_get_token(fp, xt) == -1 || xt->type != TT_STRING) return;
  write(fp2, "[");
  write_string(fp2, xt);
  write(fp2, "] = {\n");
  if (vesk_get_token(fp, xt) == -1 || xt->type != TT_LEFT_BRACE) return;
  for (;;) {
    if (vesk_get_token(fp, xt) == -1 || xt->type != TT_SPECIFIER || !is(xt, "data")) return;
    write(fp2, "data = {\n");
    vesk_analyze_data(fp, fp2, xt, defroot);
    write(fp2, "} ,\n\n");
  }
}

void analyze_unit(vesk_reader *fp, vesk_token *xt) {
  if (vesk_get_token(fp, xt) == -1 || xt->type != TT_LEFT_BRACE) return;
  for (;;) {
    if (vesk_get_token(fp, xt) == -1) return;
    if (xt->type == TT_SPECIFIER) {  // name = value
      if (vesk_get_token(fp, xt) == -1) return;
      if (xt->type == TT_EQUAL && vesk_get_token(fp, xt) == -1) return;
    } else if (xt->type == TT_LEFT_BRACKET) {  // [index] = [ ... ]
      if (vesk_get_token(fp, xt) == -1) return;
      if (vesk_get_token(fp, xt) == -1) return;
      if (xt->type != TT_RIGHT_BRACKET) continue;
      if (vesk_get_token(fp, xt) == -1) return;
      if (xt->type != TT_EQUAL) continue;
      do {
        if (vesk_get_token(fp, xt) == -1) return;
      } while (xt->type != TT_LEFT_BRACKET);
      do {
        if (vesk_get_token(fp, xt) == -1) return;
      } while (xt->type != TT_RIGHT_BRACKET);
    } else {
      return;
    }
  }
}

}  // namespace

int vesk_analyze(FILE *fp, FILE *output, const char *input_name) {
  vesk_writer *fp2 = vesk_new_writer(output);
  write(fp2, "-- generated by vesk2lua\n\nrecord = {}\n\n");
  vesk_reader *in = vesk_new_reader(fp, input_name);
  vesk_token *xt = vesk_create_token();
  vesk_def_node *defroot = vesk_new_def_tree("def");
  vesk_def_node *headerroot = vesk_new_def_tree("header");
  vesk_def_node *classroot = vesk_new_def_tree("class");

  while (vesk_get_token(in, xt) != -1) {
    if (is(xt, "def") || is(xt, "global")) {
      vesk_analyze_def(in, fp2, xt, defroot, classroot, 1);
    } else if (is(xt, "data")) {
      write(fp2, "data = {\n");
      vesk_analyze_data(in, fp2, xt, defroot);
      write(fp2, "}\n\n");
    } else if (is(xt, "header")) {
      write(fp2, "header = {\n");
      analyze_header(in, fp2, xt, headerroot, classroot);
      write(fp2, "}\n\n");
    } else if (is(xt, "record")) {
      write(fp2, "record");
      analyze_record(in, fp2, xt, defroot);
      write(fp2, "}\n\n");
    } else if (is(xt, "unit")) {
      analyze_unit(in, xt);
    } else {
      warn_comment();
    }
  }

  vesk_free_def_tree(defroot);
  vesk_free_def_tree(headerroot);
  vesk_free_def_tree(classroot);
  vesk_destroy_token(xt);
  vesk_free_reader(in);
  vesk_free_writer(fp2);
  free(name_buffer);
  name_buffer = nullptr;
  name_capacity = 0;
  return 1;
}
