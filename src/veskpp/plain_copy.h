// The pieces of veskpp's copy loops of plain runs (see plain_run.h): the
// references, pairs and block directives copied straight from the reader's
// window, the verbatim stretches, and one step of the token-by-token loop,
// shared by the loop of plain_run.cc and the indexed one of
// plain_run_avx2.cc.  Everything here is internal to each of their files,
// and most of it is inlined into the loops.
#ifndef VESK_PP_PLAIN_COPY_H
#define VESK_PP_PLAIN_COPY_H

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "alist.h"
#include "block16.h"
#include "expand.h"
#include "output.h"
#include "plain_token.h"
#include "tokenizer.h"

namespace {

// The length of the macro name right after the backslash at b[at], when
// it is an identifier that ends inside the window; else 0.  One walk over the identifier's characters, 16 at a time; a word that
// goes on past them is left to the whole way.  Keywords are lower case.
VESK_ALWAYS_INLINE size_t macro_name_at(const unsigned char *b, size_t at, size_t end) {
  size_t name = at + 1, name_end = name + 1;
  if (!vesk_identifier_chars.letter[b[name]]) return 0;
  for (size_t run = VESK_BLOCK16; run == VESK_BLOCK16; name_end += run)
    run = vesk_identifier_run(b + name_end);  // the sentinel stops it
  if (!(vesk_preprocessor_lexicon.cls[b[name_end]] & VESK_CC_ENDS_WORD) || name_end >= end) return 0;
  return name_end - name;
}

// Whether the identifier of n characters at s is a keyword (all are lower case).
VESK_ALWAYS_INLINE bool is_keyword(const unsigned char *s, size_t n) {
  return s[0] >= 'a' && s[0] <= 'z' &&
         vesk_classify_word(std::string_view(reinterpret_cast<const char *>(s), n)) != TT_SPECIFIER;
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
// (head and tail at most 16 long, from arrays of 16); *written is where
// head went.
VESK_ALWAYS_INLINE bool copy_framed(vesk_write_cursor *out, size_t newlines, const char *head, size_t head_length,
                                    const unsigned char *text, size_t n, const char *tail, size_t tail_length,
                                    const char **written) {
  char *to = vesk_writer_reserve(out, newlines + head_length + n + tail_length);
  if (!to) return false;
  if (newlines > 1)
    memset(to, '\n', newlines);
  else
    to[0] = '\n';  // overwritten by what follows when there is no line feed
  to += newlines;
  *written = to;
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
// then, and reports what is wrong).  *written: where its text went.
VESK_ALWAYS_INLINE size_t copy_block_directive(vesk_write_cursor *out, const unsigned char *b, vesk_span t,
                                              size_t end, const char **written) {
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
    return copy_framed(out, t.newlines, none, 0, b, 0, close, 2, written) ? p : 0;
  int block = keyword_of(b, name);
  if (block == TT_GLOBAL_DEF) return 0;  // written "global {", left to the whole way
  if (block != TT_RECORD)
    return copy_framed(out, t.newlines, none, 0, b + name.start, name.length, open_block, 3, written) ? p : 0;
  if (!is_char(b, next_plain(b, &p, end), '{')) return 0;
  name = next_plain(b, &p, end);
  if (!is_name(b, name) || !is_char(b, next_plain(b, &p, end), '}')) return 0;
  return copy_framed(out, t.newlines, record, 7, b + name.start, name.length, open_record, 2, written) ? p : 0;
}

// Writes the n bytes of text and a blank at to (a reservation with room
// for them and VESK_COPY_PADDING); returns the end of what it wrote.
VESK_ALWAYS_INLINE char *put_text(char *to, const unsigned char *text, size_t n) {
  if (n <= VESK_BLOCK16)  // a short text is copied as a block of 16
    memcpy(to, text, VESK_BLOCK16);
  else
    memcpy(to, text, n);
  to[n] = ' ';
  return to + n + 1;
}

// The same after newlines line feeds.
VESK_ALWAYS_INLINE char *put_token(char *to, const unsigned char *text, size_t n, size_t newlines) {
  if (newlines > 1)
    memset(to, '\n', newlines);
  else
    to[0] = '\n';  // overwritten by the text when there is no line feed
  return put_text(to + newlines, text, n);
}

// The same through the cursor: reserves the room and commits it.
VESK_ALWAYS_INLINE bool copy_token(vesk_write_cursor *out, const unsigned char *text, size_t n, size_t newlines) {
  char *to = vesk_writer_reserve(out, newlines + n + 1);
  if (!to) return false;
  vesk_writer_commit(out, put_token(to, text, n, newlines));
  return true;
}

// Block directives written before, by their bytes from the backslash to
// the closing brace (16 at most, "\\end{data}" and the like): what they are
// written as depends on those bytes alone.
struct directive_memo {
  uint64_t low, high;  // the directive's bytes, zeros after them (0 and 0: empty)
  size_t length, text_length;
  char text[VESK_BLOCK16];
};
directive_memo directive_memos[8];

// The bytes of "\\begin{record}" as the two words of vesk_macro_cache_key.
constexpr uint64_t word_of(const char *s, size_t n) {
  uint64_t w = 0;
  for (size_t i = 0; i < n && i < 8; i++) w |= uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
  return w;
}
constexpr uint64_t record_opening_low = word_of("\\begin{record}", 8);
constexpr uint64_t record_opening_high = word_of(&"\\begin{record}"[8], 6);

// What copy_block_directive writes for "\\begin{record}{NAME}" when the
// opening brace before NAME stands at b[at], right after the first closing
// brace, NAME is a plain token right after it and the closing brace right
// after NAME: returns where the directive ends, else 0 (and writes
// nothing).  Record names differ from one record to the next: no memo
// holds them, and the whole walk of copy_block_directive took a tenth of
// the copy loop's time on sources of records.
VESK_ALWAYS_INLINE size_t copy_record_opening(vesk_write_cursor *out, const unsigned char *b, size_t at, size_t end,
                                              size_t newlines) {
  static constexpr char record[16] = "record ", open_record[16] = " {";
  if (b[at] != '{') return 0;
  vesk_span name = vesk_plain_token_at(b, at + 1, end, &vesk_preprocessor_lexicon, newlines);
  size_t after = name.start + name.length;
  if (!is_name(b, name) || after >= end || b[after] != '}') return 0;
  const char *written;
  return copy_framed(out, newlines, record, 7, b + name.start, name.length, open_record, 2, &written) ? after + 1 : 0;
}

// A block directive at the backslash at b[at] that its bytes up to the
// first closing brace (16 at most) tell how to write: one of the memos,
// or a record's opening (see copy_record_opening).  Returns where it ends,
// else 0 with nothing written.  What it finds, the whole way of
// copy_block_directive would write: these bytes begin with a keyword.
VESK_ALWAYS_INLINE size_t copy_known_directive(vesk_write_cursor *out, const unsigned char *b, size_t at, size_t end,
                                               size_t newlines) {
  unsigned brace = vesk_mask16_is(vesk_load16(b + at), '}');
  size_t n = vesk_first_bit(brace | 0x10000u) + 1;
  if (n > VESK_BLOCK16 || at + n > end) return 0;
  uint64_t low, high;
  vesk_macro_cache_key(reinterpret_cast<const char *>(b + at), n, &low, &high);
  if (low == record_opening_low && high == record_opening_high) return copy_record_opening(out, b, at + n, end, newlines);
  const directive_memo *memo = &directive_memos[vesk_macro_cache_slot_of(low, high) & 7];
  if (memo->low != low || memo->high != high) return 0;
  char *to = vesk_writer_reserve(out, newlines + memo->text_length);
  if (!to) return 0;
  if (newlines > VESK_BLOCK16)
    memset(to, '\n', newlines);
  else
    memset(to, '\n', VESK_BLOCK16);  // one block: the text overwrites the rest
  memcpy(to + newlines, memo->text, VESK_BLOCK16);
  vesk_writer_commit(out, to + newlines + memo->text_length);
  return at + n;
}

// copy_block_directive through copy_known_directive, for a directive at
// b[at]; what it writes goes into a memo when its bytes up to the first
// closing brace are all of it and its text fits.
__attribute__((noinline)) size_t copy_directive(vesk_write_cursor *out, const unsigned char *b, size_t at, size_t end,
                                         size_t newlines) {
  if (size_t after = copy_known_directive(out, b, at, end, newlines)) return after;
  const char *written = nullptr;
  size_t after = copy_block_directive(out, b, vesk_span{at, 1, newlines}, end, &written);
  unsigned brace = vesk_mask16_is(vesk_load16(b + at), '}');
  size_t n = vesk_first_bit(brace | 0x10000u) + 1;
  if (after && after == at + n && n <= VESK_BLOCK16 && static_cast<size_t>(out->at - written) <= VESK_BLOCK16) {
    uint64_t low, high;
    vesk_macro_cache_key(reinterpret_cast<const char *>(b + at), n, &low, &high);
    directive_memo *memo = &directive_memos[vesk_macro_cache_slot_of(low, high) & 7];
    *memo = {low, high, n, static_cast<size_t>(out->at - written), {}};
    memcpy(memo->text, written, memo->text_length);
  }
  return after;
}

// The rest of copy_backslash (below) once the cache has not found the
// name of n characters (1 to 16) after the backslash at b[at], whose key
// is low and high.
VESK_ALWAYS_INLINE size_t copy_backslash_missed(vesk_write_cursor *out, const unsigned char *b, size_t at, size_t end,
                                                size_t newlines, vesk_definition_alist *macros, size_t n,
                                                uint64_t low, uint64_t high) {
  if (size_t after = copy_known_directive(out, b, at, end, newlines)) return after;
  if (is_keyword(b + at + 1, n)) return copy_directive(out, b, at, end, newlines);
  const vesk_definition_alist *macro =
      vesk_find_macro_cached(macros, low, high, reinterpret_cast<const char *>(b + at + 1), n);
  if (!macro || !vesk_expand_macro_at(out, macro, newlines)) return 0;
  return at + 1 + n;
}

// A macro reference or a block directive at the backslash at b[at], after
// newlines line feeds: written, returns where it ends; 0 when it is neither
// (the whole way reads it then, and reports what is wrong).
VESK_ALWAYS_INLINE size_t copy_backslash(vesk_write_cursor *out, const unsigned char *b, size_t at, size_t end,
                                         size_t newlines, vesk_definition_alist *macros) {
  // A macro's name right after the backslash: its expansion goes out here,
  // without the two tokens' whole way through vesk_get_token.
  const vesk_definition_alist *macro;
  size_t n = macro_name_at(b, at, end);
  const char *name = reinterpret_cast<const char *>(b + at + 1);
  if (n && n <= VESK_BLOCK16) {
    // A name found before is no keyword: the cache is asked first.
    uint64_t low, high;
    vesk_macro_cache_key(name, n, &low, &high);
    macro = vesk_macro_cache_hit(macros, low, high);
    if (!macro) return copy_backslash_missed(out, b, at, end, newlines, macros, n, low, high);
  } else {
    if (!n || is_keyword(b + at + 1, n)) return copy_directive(out, b, at, end, newlines);
    macro = vesk_find_macro_in_block(macros, name, n);
  }
  if (!macro) return 0;  // the whole way reports it, after the output before it
  if (!vesk_expand_macro_at(out, macro, newlines)) return 0;
  return at + 1 + n;
}

// "< A B >" at the "<" at b[at] goes out as B, after newlines line feeds:
// returns where the pair ends, or 0.
VESK_ALWAYS_INLINE size_t copy_pair(vesk_write_cursor *out, const unsigned char *b, size_t at, size_t end,
                                    size_t newlines) {
  vesk_span second;
  size_t after = pair_end_at(b, vesk_span{at, 1, newlines}, end, &second);
  if (!after || !copy_token(out, b + second.start, second.length, newlines)) return 0;
  return after;
}

// Verbatim runs.  Where the text between two places already stands as the
// copy loop would write it (each token followed by one blank, then only
// line feeds before the next token), it is copied as it stands, 16 bytes a
// step, with one test of each step's masks in place of a walk per token.
// The masks of a step: bit i for byte i of the 16.
struct run_masks {
  unsigned bad;    // a byte that ends the verbatim text (see run_step)
  unsigned blank;  // a blank outside strings right after a token: where the text may end
  unsigned out;    // bytes outside strings, quotes excluded
  unsigned prev_white;  // bytes right after a blank or a line feed outside strings
};

// What one step carries into the next: the last byte's classes.
struct run_carry {
  unsigned white, single, close, in_string;  // 1 or 0 (in_string: 0xffff or 0)
};

// x's masks.  A byte is bad where the text stops standing as it will be
// written: a character that needs a look (a backslash, "<", a tab, a
// carriage return, a separator, a slash, a single quote), a backslash
// inside a string; a blank after a blank or a line feed; a line feed
// after a token (the copy writes a blank before it); a single character or
// an opening quote that follows no white space; anything but a blank
// after a single character or a closing quote.
VESK_ALWAYS_INLINE run_masks run_step(vesk_block16 x, run_carry *c) {
  static constexpr char looks[] = {'\t', '\r', ';', ',', '/', '\'', '<', '\\'};
  static constexpr char singles[] = {'{', '}', '[', ']', ':', '>'};
  unsigned blank = vesk_mask16_is(x, ' '), lf = vesk_mask16_is(x, '\n'), quote = vesk_mask16_is(x, '"');
  unsigned backslash = vesk_mask16_is(x, '\\'), look = vesk_mask16_any_of(x, looks);
  unsigned single = vesk_mask16_any_of(x, singles);
  unsigned str = quote ^ (quote << 1);  // a prefix XOR: the opening quotes and the strings' insides
  str ^= str << 2;
  str ^= str << 4;
  str ^= str << 8;
  str = (str ^ c->in_string) & 0xffff;
  unsigned out = ~(str | quote) & 0xffff, inside = str & ~quote, open = str & quote, close = quote & ~str;
  blank &= out;
  lf &= out;
  single &= out;
  unsigned white = blank | lf;
  unsigned prev_white = ((white << 1) | c->white) & 0xffff;
  unsigned prev_single = ((single << 1) | c->single) & 0xffff, prev_close = ((close << 1) | c->close) & 0xffff;
  run_masks m;
  m.bad = (out & look) | (inside & backslash) | (blank & prev_white) | (lf & ~prev_white) |
          ((single | open) & ~prev_white) | ((prev_single | prev_close) & ~blank);
  m.blank = blank & ~prev_white;
  m.out = out;
  m.prev_white = prev_white;
  c->white = white >> 15;
  c->single = single >> 15;
  c->close = close >> 15;
  c->in_string = (str >> 15) ? 0xffff : 0;
  return m;
}

inline size_t last_bit(unsigned m) { return 31 - static_cast<size_t>(__builtin_clz(m)); }

// The most a verbatim stretch takes before the loop looks again: the
// writer reserves this much at a time.
constexpr size_t RUN_CHUNK = 4096;

// A verbatim stretch from the token at b[at] on, after newlines line
// feeds: copied as far as it stands as the copy writes it, and then, when a
// line feed or a separator follows its last token, that token's blank.
// Returns where the text written ends, in a gap after a token whose blank
// is written; 0 when it wrote nothing.  *escape is set when a backslash in
// a string stopped it: that string, the next token, needs the whole way.
__attribute__((noinline)) size_t copy_stretch(vesk_write_cursor *out, const unsigned char *b, size_t at, size_t end,
                                              size_t newlines, bool *escape) {
  size_t limit = end - at > RUN_CHUNK ? at + RUN_CHUNK : end;
  char *to = vesk_writer_reserve(out, newlines + (limit - at) + 1);
  if (!to) return 0;
  if (newlines > VESK_BLOCK16)
    memset(to, '\n', newlines);
  else
    memset(to, '\n', VESK_BLOCK16);  // one block: what follows overwrites the rest
  to += newlines;
  run_carry carry = {1, 0, 0, 0};
  size_t last_blank = at, p = at;  // at is no blank: none seen yet
  run_masks m;
  unsigned bad;
  static constexpr char string_stops[] = {'"', '\\'};
  for (;;) {
    vesk_block16 x = vesk_load16(b + p);
    memcpy(to + (p - at), b + p, VESK_BLOCK16);
    m = run_step(x, &carry);
    bad = m.bad;
    if (limit - p < VESK_BLOCK16) bad |= ~0u << (limit - p);
    if (bad) break;
    if (m.blank) last_blank = p + last_bit(m.blank);
    p += VESK_BLOCK16;
    if (!m.out && carry.in_string)  // inside a long string only its end or a backslash matters
      for (; limit - p > VESK_BLOCK16 && !vesk_mask16_any_of(vesk_load16(b + p), string_stops); p += VESK_BLOCK16)
        memcpy(to + (p - at), b + p, VESK_BLOCK16);
  }
  unsigned first = bad & -bad, before = m.blank & (first - 1);
  size_t stop = p + vesk_first_bit(bad);
  if (stop < limit && (m.out & first) && !(m.prev_white & first) &&
      (b[stop] == '\n' || b[stop] == ',' || b[stop] == ';')) {
    // The gap after the last token holds no blank: the copy writes one.
    to[stop - at] = ' ';
    vesk_writer_commit(out, to + (stop - at) + 1);
    return stop;
  }
  *escape = stop < limit && !(m.out & first) && b[stop] == '\\';
  if (before) last_blank = p + last_bit(before);
  if (last_blank == at) return 0;
  vesk_writer_commit(out, to + (last_blank - at) + 1);
  return last_blank;
}

// One step of the token-by-token loop from the gap at *pos: the gap, then
// the reference, pair, directive, verbatim stretch or plain token after
// it, written; *pos moves past what was written.  False when the whole
// way must take over at *pos.
VESK_ALWAYS_INLINE bool copy_step(vesk_write_cursor *out, const unsigned char *b, size_t *pos, size_t end,
                                  vesk_definition_alist *macros) {
  const vesk_lexicon *lex = &vesk_preprocessor_lexicon;
  size_t at = *pos, newlines = 0;
  if (!vesk_skip_gap_at(b, &at, end, lex, &newlines)) return false;
  if (b[at] == '<' || b[at] == '\\') {
    size_t after = b[at] == '<' ? copy_pair(out, b, at, end, newlines) : copy_backslash(out, b, at, end, newlines, macros);
    if (!after) return false;
    *pos = after;
    return true;
  }
  // A stretch is tried at the start of a line after one that ended as
  // the copy writes it, in a blank: text that stands so already.  (The
  // window begins after the reader's look-behind of two bytes.)
  if (at >= 2 && b[at - 1] == '\n' && b[at - 2] == ' ') {
    bool escape = false;
    size_t after = copy_stretch(out, b, at, end, newlines, &escape);
    if (after) *pos = after;
    if (escape) return false;
    if (after) return true;
  }
  vesk_span t = vesk_plain_token_at(b, at, end, lex, newlines);
  if (!t.length || !copy_token(out, b + t.start, t.length, t.newlines)) return false;
  *pos = t.start + t.length;
  return true;
}

}  // namespace

#endif
