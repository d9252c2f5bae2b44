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
    if (text[0] == '<') break;
    if (text[0] == '\\') {
      // A macro's name right after the backslash: its expansion goes out
      // here, without the two tokens' whole way through vesk_get_token.
      size_t n = macro_name_at(b, t.start, end);
      if (!n) break;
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
