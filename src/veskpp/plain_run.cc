// The copy loop of plain runs (see plain_run.h).
#include "plain_run.h"

#include <cstring>
#include <string_view>

#include "block16.h"
#include "expand.h"
#include "plain_token.h"
#include "tokenizer.h"

namespace {

// The length of the macro name right after the backslash at b[at], when
// it is an identifier that is no keyword and ends inside the window; else
// 0.  One walk over the identifier's characters, 16 at a time; a word that
// goes on past them is left to the whole way.  Keywords are lower case.
VESK_ALWAYS_INLINE size_t macro_name_at(const unsigned char *b, size_t at, size_t end) {
  size_t name = at + 1, name_end = name + 1;
  if (!vesk_identifier_chars.letter[b[name]]) return 0;
  for (size_t run = VESK_BLOCK16; run == VESK_BLOCK16; name_end += run)
    run = vesk_identifier_run(b + name_end);  // the sentinel stops it
  if (!(vesk_preprocessor_lexicon.cls[b[name_end]] & VESK_CC_ENDS_WORD) || name_end >= end) return 0;
  size_t n = name_end - name;
  const char *key = reinterpret_cast<const char *>(b + name);
  if (b[name] >= 'a' && b[name] <= 'z' && vesk_classify_word(std::string_view(key, n)) != TT_SPECIFIER) return 0;
  return n;
}

// Where the angle-bracket pair "< A B >" that begins with the "<" of t
// ends, and in *second the plain token B that it keeps: 0 when A, B or the
// ">" is no plain token that ends inside the window (the whole way reads
// the pair then, and reports what is missing).
VESK_ALWAYS_INLINE size_t pair_end_at(const unsigned char *b, vesk_span t, size_t end, vesk_span *second) {
  const vesk_lexicon *lex = &vesk_preprocessor_lexicon;
  vesk_span first = vesk_scan_plain_at(b, t.start + 1, end, lex);
  if (!first.length) return 0;
  *second = vesk_scan_plain_at(b, first.start + first.length, end, lex);
  if (!second->length) return 0;
  vesk_span close = vesk_scan_plain_at(b, second->start + second->length, end, lex);
  if (close.length != 1 || b[close.start] != '>') return 0;
  return close.start + 1;
}

// The plain token from *p on, which then stands after it; length 0 when
// there is none.
VESK_ALWAYS_INLINE vesk_span next_plain(const unsigned char *b, size_t *p, size_t end) {
  vesk_span t = vesk_scan_plain_at(b, *p, end, &vesk_preprocessor_lexicon);
  *p = t.start + t.length;
  return t;
}

// The keyword that a plain token spells (TT_BEGIN and so on), else 0: a
// string or a single character spells none.
VESK_ALWAYS_INLINE int keyword_of(const unsigned char *b, vesk_span t) {
  if (b[t.start] == '"' || (vesk_preprocessor_lexicon.cls[b[t.start]] & VESK_CC_SINGLE)) return 0;
  int type = vesk_classify_word(std::string_view(reinterpret_cast<const char *>(b + t.start), t.length));
  return type >= TT_BEGIN && type <= TT_DEFINE ? type : 0;
}

VESK_ALWAYS_INLINE bool is_char(const unsigned char *b, vesk_span t, unsigned char c) {
  return t.length == 1 && b[t.start] == c;
}

// A name of a block directive: a closing brace or a backslash is none (the
// whole way reports it).
VESK_ALWAYS_INLINE bool is_name(const unsigned char *b, vesk_span t) {
  return t.length && !is_char(b, t, '}') && !is_char(b, t, '\\');
}

// Writes newlines line feeds, then head, the n characters of text and tail
// (head and tail at most 16 long, from arrays of 16).
VESK_ALWAYS_INLINE bool copy_framed(vesk_write_cursor *out, size_t newlines, const char *head, size_t head_length,
                                    const unsigned char *text, size_t n, const char *tail, size_t tail_length) {
  char *to = vesk_writer_reserve(out, newlines + head_length + n + tail_length);
  if (!to) return false;
  if (newlines > 1)
    memset(to, '\n', newlines);
  else
    to[0] = '\n';  // overwritten by what follows when there is no line feed
  to += newlines;
  memcpy(to, head, VESK_BLOCK16);
  to += head_length;
  if (n <= VESK_BLOCK16)
    memcpy(to, text, VESK_BLOCK16);
  else
    memcpy(to, text, n);
  to += n;
  memcpy(to, tail, VESK_BLOCK16);
  vesk_writer_commit(out, to + tail_length);
  return true;
}

// What the whole way writes for "\begin{NAME}", "\begin{record}{NAME}" and
// "\end{NAME}" when all their tokens are plain and end inside the window,
// after the line feeds in front of the backslash at t: returns where the
// directive ends, or 0 when it is none of these (the whole way reads it
// then, and reports what is wrong).
VESK_ALWAYS_INLINE size_t copy_block_directive(vesk_write_cursor *out, const unsigned char *b, vesk_span t,
                                              size_t end) {
  static constexpr char open_block[16] = " { ", record[16] = "record ", open_record[16] = " {", close[16] = "} ",
                        none[16] = "";
  size_t p = t.start + 1;
  vesk_span word = next_plain(b, &p, end);
  if (!word.length) return 0;
  int directive = keyword_of(b, word);
  if (directive != TT_BEGIN && directive != TT_END) return 0;
  if (!is_char(b, next_plain(b, &p, end), '{')) return 0;
  vesk_span name = next_plain(b, &p, end);
  if (!is_name(b, name) || !is_char(b, next_plain(b, &p, end), '}')) return 0;
  if (directive == TT_END)
    return copy_framed(out, t.newlines, none, 0, b, 0, close, 2) ? p : 0;
  int block = keyword_of(b, name);
  if (block == TT_GLOBAL_DEF) return 0;  // written "global {", left to the whole way
  if (block != TT_RECORD)
    return copy_framed(out, t.newlines, none, 0, b + name.start, name.length, open_block, 3) ? p : 0;
  if (!is_char(b, next_plain(b, &p, end), '{')) return 0;
  name = next_plain(b, &p, end);
  if (!is_name(b, name) || !is_char(b, next_plain(b, &p, end), '}')) return 0;
  return copy_framed(out, t.newlines, record, 7, b + name.start, name.length, open_record, 2) ? p : 0;
}

// Writes newlines line feeds, then the n characters of text and a blank.
VESK_ALWAYS_INLINE bool copy_token(vesk_write_cursor *out, const unsigned char *text, size_t n, size_t newlines) {
  char *to = vesk_writer_reserve(out, newlines + n + 1);
  if (!to) return false;
  if (newlines > 1)
    memset(to, '\n', newlines);
  else
    to[0] = '\n';  // overwritten by the text when there is no line feed
  to += newlines;
  if (n <= VESK_BLOCK16)  // a short text is copied as a block of 16
    memcpy(to, text, VESK_BLOCK16);
  else
    memcpy(to, text, n);
  to[n] = ' ';
  vesk_writer_commit(out, to + n + 1);
  return true;
}

}  // namespace

void vesk_copy_plain_tokens(vesk_reader *in, vesk_writer *w, vesk_definition_alist *macros) {
  // The window and the cursor stay in locals: the stores of the text could alias them.
  vesk_read_window window = vesk_reader_window(in);
  const unsigned char *b = window.text;
  size_t pos = window.pos, end = window.end;
  vesk_write_cursor out = vesk_writer_cursor(w);
  for (;;) {
    vesk_span t = vesk_scan_plain_at(b, pos, end, &vesk_preprocessor_lexicon);
    if (!t.length) break;
    const unsigned char *text = b + t.start;
    if (text[0] == '<') {
      // "< A B >" goes out as B, with the line feeds in front of the "<".
      vesk_span second;
      size_t after = pair_end_at(b, t, end, &second);
      if (!after || !copy_token(&out, b + second.start, second.length, t.newlines)) break;
      pos = after;
      continue;
    }
    if (text[0] == '\\') {
      // A macro's name right after the backslash: its expansion goes out
      // here, without the two tokens' whole way through vesk_get_token.
      size_t n = macro_name_at(b, t.start, end);
      if (!n) {
        size_t after = copy_block_directive(&out, b, t, end);
        if (!after) break;
        pos = after;
        continue;
      }
      const vesk_definition_alist *macro = vesk_find_macro_in_block(macros, reinterpret_cast<const char *>(text + 1), n);
      if (!macro) break;  // the whole way reports it, after the output before it
      if (!vesk_expand_macro_at(&out, macro, t.newlines)) break;
      pos = t.start + 1 + n;
      continue;
    }
    char *to = vesk_writer_reserve(&out, t.newlines + t.length + 1);
    if (!to) break;
    if (t.newlines > 1)
      memset(to, '\n', t.newlines);
    else
      to[0] = '\n';  // overwritten by the text when there is no line feed
    to += t.newlines;
    if (t.length <= VESK_BLOCK16)  // a short text is copied as a block of 16
      memcpy(to, text, VESK_BLOCK16);
    else
      memcpy(to, text, t.length);
    to[t.length] = ' ';
    vesk_writer_commit(&out, to + t.length + 1);
    pos = t.start + t.length;
  }
  vesk_reader_seek(in, pos);
  vesk_writer_sync(&out);
}
