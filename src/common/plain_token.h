// The fast path of both tokenizers: a plain token found straight in the
// reader's block (a single character, a bare word, or a double-quoted
// string without backslashes, with the white space, separators and
// comments before it), and vesk_scan_token, which takes that path when it
// can and the whole scan of token.cc otherwise.
#ifndef VESK_PLAIN_TOKEN_H
#define VESK_PLAIN_TOKEN_H

#include <cstddef>
#include <cstring>

#include "block16.h"
#include "config.h"
#include "reader.h"
#include "simd_scan.h"
#include "token.h"

// Where a plain token stands in the reader's block.  length is 0 when the
// next token is no such token, or does not end inside the block.
struct vesk_span {
  size_t start, length, newlines;
};

// Skips the white space, separators and comments from *at on, adding their
// line feeds to *newlines_at: true when a token begins at *at in the block,
// false when the gap runs to its end or needs the whole scan.
VESK_ALWAYS_INLINE bool vesk_skip_gap_at(const unsigned char *b, size_t *at, size_t end, const vesk_lexicon *lex,
                                         size_t *newlines_at) {
  const unsigned char *cls = lex->cls;
  size_t p = *at, newlines = *newlines_at;
  for (;;) {  // white space, separators and comments
    if (b[p] == ' ' && !(cls[b[p + 1]] & VESK_CC_WHITE))  // the most frequent gap, in one test
      p++;
    else
      while (cls[b[p]] & VESK_CC_WHITE) newlines += b[p++] == '\n';  // the sentinel stops it
    if (p >= end) return false;
    if (!(cls[b[p]] & VESK_CC_SKIP)) break;
    if (b[p] != '/') {  // ";" or ",": the count starts again after a separator
      newlines = 0;
      p++;
      continue;
    }
    if (b[p + 1] == '/') {  // the line feed ending a line comment is counted
      if (b[p + 2] == '#') return false;  // maybe a line marker: the whole scan reads it
      const void *lf = memchr(b + p + 2, '\n', end - (p + 2));  // the sentinel is no slash: p + 2 <= end
      if (!lf) return false;
      p = static_cast<size_t>(static_cast<const unsigned char *>(lf) - b) + 1;
      newlines++;
      continue;
    }
    if (b[p + 1] != '*') return false;  // the slash begins a word
    // The first "*/" after the opening ends a block comment.
    size_t lines = 0, star = p + 2 + vesk_scans->comment_end(b + p + 2, end - (p + 2), &lines);
    if (star == end) return false;
    newlines += lines;
    p = star + 2;
  }
  *at = p;
  *newlines_at = newlines;
  return true;
}

// The plain token that begins at start (see vesk_scan_plain_at).
VESK_ALWAYS_INLINE vesk_span vesk_plain_token_at(const unsigned char *b, size_t start, size_t end,
                                                 const vesk_lexicon *lex, size_t newlines) {
  const unsigned char *cls = lex->cls;
  size_t p = start;
  unsigned char c = b[p];
  if (cls[c] & VESK_CC_SINGLE) return {start, 1, newlines};
  if (cls[c] & VESK_CC_WORD_START) {
    p++;
    while (!(cls[b[p]] & VESK_CC_ENDS_WORD)) p++;  // the sentinel stops it
    if (p >= end) return {start, 0, 0};            // the word may go on in the next block
    return {start, p - start, newlines};
  }
  if (c != '"') return {start, 0, 0};
  // Sixteen characters at a time: strings are longer than words, and a walk
  // over them mispredicts its exit once per string.  Four blocks inline,
  // then the vector scan of the CPU's width, whose call the short strings
  // would pay for.
  static constexpr char stops[] = {'"', '\\', static_cast<char>(VESK_READER_SENTINEL)};
  p++;
  for (size_t blocks = 0;; p += VESK_BLOCK16, blocks++) {
    if (__builtin_expect(blocks == 4, 0)) {  // the 64 lie before the block's end
      p += vesk_scans->find_either(b + p, end - p, '"', '\\');
      break;
    }
    unsigned m = vesk_mask16_any_of(vesk_load16(b + p), stops);
    for (; m; m &= m - 1) {
      size_t q = p + vesk_first_bit(m);
      if (q >= end || b[q] != VESK_READER_SENTINEL) break;  // the sentinel stops it
    }
    if (m) {
      p += vesk_first_bit(m);
      break;
    }
  }
  if (p >= end || b[p] != '"') return {start, 0, 0};
  return {start, p + 1 - start, newlines};
}

// Finds the next plain token from position p of the window without moving
// the reader: the caller takes the text from the window and seeks to
// start + length, or leaves the whole scan to vesk_scan_token_slow.
VESK_ALWAYS_INLINE vesk_span vesk_scan_plain_at(const unsigned char *b, size_t p, size_t end,
                                                const vesk_lexicon *lex) {
  size_t newlines = 0;
  if (!vesk_skip_gap_at(b, &p, end, lex, &newlines)) return {p, 0, 0};
  return vesk_plain_token_at(b, p, end, lex, newlines);
}

inline vesk_span vesk_scan_plain(const vesk_reader *in, const vesk_lexicon *lex) {
  vesk_read_window w = vesk_reader_window(in);
  return vesk_scan_plain_at(w.text, w.pos, w.end, lex);
}

// Copies the plain token that t found into xt and moves past it; it must
// fit (t.length < xt->capacity).  Returns its length.
inline int vesk_take_plain(vesk_reader *in, vesk_token *xt, vesk_span t) {
  const unsigned char *text = vesk_reader_window(in).text + t.start;
  if (t.length <= VESK_BLOCK16)
    memcpy(xt->string, text, VESK_BLOCK16);
  else
    memcpy(xt->string, text, t.length);
  xt->string[t.length] = '\0';
  xt->length = t.length;
  xt->newlines = static_cast<int>(t.newlines);  // at most a block's worth
  xt->quote = text[0] == '"' ? '"' : 0;
  xt->offset = vesk_reader_offset(in, t.start);
  vesk_reader_seek(in, t.start + t.length);
  return static_cast<int>(t.length);
}

// Scans the next token into xt and returns its length, or -1 at the end of
// input (type -1, empty text).  The text of a string always begins and ends
// with a double quote; classification is left to the caller.  Inline, for
// the plain tokens inside the block.
inline int vesk_scan_token(vesk_reader *in, vesk_token *xt, const vesk_lexicon *lex) {
  if (vesk_fast_paths) {
    vesk_span t = vesk_scan_plain(in, lex);
    if (t.length && t.length < xt->capacity) return vesk_take_plain(in, xt, t);
  }
  return vesk_scan_token_slow(in, xt, lex, 0);
}

#endif
