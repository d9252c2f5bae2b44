// The copy loop of plain runs (see plain_run.h): the token-by-token loop,
// and the choice of the indexed loop where the CPU runs it.
#include "plain_run.h"

#include "plain_copy.h"
#include "simd_scan.h"

void vesk_copy_plain_tokens(vesk_reader *in, vesk_writer *w, vesk_definition_alist *macros) {
#if VESK_SIMD_X86
  if (vesk_scans->level == VESK_SIMD_AVX2) return vesk_copy_indexed_tokens(in, w, macros);
#endif
  vesk_copy_tokens_one_by_one(in, w, macros);
}

void vesk_copy_tokens_one_by_one(vesk_reader *in, vesk_writer *w, vesk_definition_alist *macros) {
  // The window and the cursor stay in locals: the stores of the text could alias them.
  const vesk_lexicon *lex = &vesk_preprocessor_lexicon;
  vesk_read_window window = vesk_reader_window(in);
  const unsigned char *b = window.text;
  size_t pos = window.pos, end = window.end;
  vesk_write_cursor out = vesk_writer_cursor(w);
  for (;;) {
    size_t at = pos, newlines = 0;
    if (!vesk_skip_gap_at(b, &at, end, lex, &newlines)) break;
    if (b[at] == '<' || b[at] == '\\') {
      size_t after = b[at] == '<' ? copy_pair(&out, b, at, end, newlines)
                                  : copy_backslash(&out, b, at, end, newlines, macros);
      if (!after) break;
      pos = after;
      continue;
    }
    // A stretch is tried at the start of a line after one that ended as
    // the copy writes it, in a blank: text that stands so already.  (The
    // window begins after the reader's look-behind of two bytes.)
    if (at >= 2 && b[at - 1] == '\n' && b[at - 2] == ' ') {
      bool escape = false;
      size_t after = copy_stretch(&out, b, at, end, newlines, &escape);
      if (after) pos = after;
      if (escape) break;
      if (after) continue;
    }
    vesk_span t = vesk_plain_token_at(b, at, end, lex, newlines);
    if (!t.length || !copy_token(&out, b + t.start, t.length, t.newlines)) break;
    pos = t.start + t.length;
  }
  vesk_reader_seek(in, pos);
  vesk_writer_sync(&out);
}
