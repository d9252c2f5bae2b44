// The indexed copy loop of plain runs, for CPUs with AVX2 (see plain_run.h).
// The classes of 64 bytes are found at once, 32 a step by table lookups,
// and give the bit masks of the places where tokens may begin and where
// they end; the loop then walks their set bits, one token a step, without
// a walk over the bytes of a token or a gap.  Only the functions marked
// VESK_AVX2 are compiled for AVX2, and plain_run.cc calls them only when
// the SIMD level chosen at start is AVX2.
#include "plain_run.h"

#include "simd_scan.h"

#if VESK_SIMD_X86

#include <immintrin.h>

#include <cstdint>

#include "plain_copy.h"

#define VESK_AVX2 __attribute__((target("avx2,popcnt,bmi,bmi2,pclmul")))

namespace {

// Bit i of each mask stands for byte i of the 64.  The heads and the ends
// of the plain tokens alternate, the first head before the first end:
// the walk takes them in step, the lowest bit of each at a time.
struct piece_masks {
  uint64_t feeds;  // line feeds outside strings
  uint64_t heads;  // the first byte of each token whose end the piece holds
  uint64_t ends;   // the byte right after the last of each token but "<", ";", ",", "/" and "'"
  uint64_t looks;  // heads that the walk leaves to the pieces of plain_copy.h (see masks64)
};

// The classes of a byte, as two table lookups (its low and its high four
// bits) whose AND has a bit for each class: each bit stands for a block
// of characters that share their high bits and have their low bits in a
// set.
enum : unsigned char {
  CLASS_WHITE = 0x01 | 0x02,  // "\t\n\r" and " "
  CLASS_SINGLE = 0x04 | 0x08,  // ":>" and "[]{}"
  CLASS_NUL = 0x10,
  CLASS_QUOTE_SEP_SLASH = 0x20,  // "'", ",", "/"
  CLASS_SEMI_LESS = 0x40,        // ";", "<"
  CLASS_BACKSLASH = 0x80,
  CLASS_LOOK = CLASS_NUL | CLASS_QUOTE_SEP_SLASH | CLASS_SEMI_LESS | CLASS_BACKSLASH,
  CLASS_ENDS_WORD = CLASS_WHITE | CLASS_SINGLE | CLASS_QUOTE_SEP_SLASH | CLASS_SEMI_LESS,  // and the double quote
};
alignas(32) constexpr unsigned char low_classes[32] = {
    0x12, 0, 0, 0, 0, 0, 0, 0x20, 0, 0x01, 0x05, 0x48, 0xe0, 0x09, 0x04, 0x20,
    0x12, 0, 0, 0, 0, 0, 0, 0x20, 0, 0x01, 0x05, 0x48, 0xe0, 0x09, 0x04, 0x20};
alignas(32) constexpr unsigned char high_classes[32] = {0x11, 0, 0x22, 0x44, 0, 0x88, 0, 0x08, 0, 0, 0, 0, 0, 0, 0, 0,
                                                        0x11, 0, 0x22, 0x44, 0, 0x88, 0, 0x08, 0, 0, 0, 0, 0, 0, 0, 0};

VESK_AVX2 inline uint64_t has_any(__m256i low_half, __m256i high_half, unsigned char group) {
  __m256i g = _mm256_set1_epi8(static_cast<char>(group)), zero = _mm256_setzero_si256();
  uint32_t a = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(low_half, g), zero)));
  uint32_t b = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(high_half, g), zero)));
  return ~(a | static_cast<uint64_t>(b) << 32);
}

VESK_AVX2 inline uint64_t is(__m256i low_half, __m256i high_half, char c) {
  __m256i v = _mm256_set1_epi8(c);
  uint32_t a = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low_half, v)));
  uint32_t b = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high_half, v)));
  return a | static_cast<uint64_t>(b) << 32;
}

// Bit i: the XOR of the bits 0 to i of x, as one carry-less product with
// all ones (a chain of six shifts and XORs would stand in the way of each
// piece's masks).
VESK_AVX2 inline uint64_t prefix_xor(uint64_t x) {
  return static_cast<uint64_t>(
      _mm_cvtsi128_si64(_mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(x)), _mm_set1_epi8(-1), 0)));
}

VESK_AVX2 inline __m256i classes32(__m256i x) {
  __m256i nibble = _mm256_set1_epi8(0x0f);
  __m256i low = _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i *>(low_classes)),
                                    _mm256_and_si256(x, nibble));
  __m256i high = _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i *>(high_classes)),
                                     _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble));
  return _mm256_and_si256(low, high);
}

// The masks of the 64 bytes at p, which begin in a gap (outside any
// string): its first byte is white space or a token's head.  The walk
// leaves these heads to the pieces of plain_copy.h: a backslash, "<", a
// separator, a slash, a single quote, NUL, the first token of a line where
// a verbatim stretch may begin (a line after one that ends in a blank),
// and the opening quote of the first string that holds a backslash.
VESK_AVX2 inline piece_masks masks64(const unsigned char *p) {
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
  __m256i cx = classes32(x), cy = classes32(y);
  uint64_t quote = is(x, y, '"'), white = has_any(cx, cy, CLASS_WHITE), feeds = is(x, y, '\n');
  uint64_t in_string = prefix_xor(quote);  // the opening quotes and the strings' insides
  uint64_t closing = quote & ~in_string;
  uint64_t ends_word = has_any(cx, cy, CLASS_ENDS_WORD) | quote;
  uint64_t word = ~(ends_word | in_string);  // the bytes of bare words, outside strings
  uint64_t single = has_any(cx, cy, CLASS_SINGLE) & ~in_string;
  uint64_t ends = ((single | closing) << 1) | (ends_word & (word << 1));
  uint64_t heads = ~(white | (in_string ^ quote)) & ((white << 1) | ends | 1);
  // The bytes before the piece are the window's (its look-behind at first).
  uint64_t after_feed = (feeds << 1) | (p[-1] == '\n'), spaces = is(x, y, ' ');
  uint64_t after_blank = (spaces << 2) | (uint64_t{p[-1] == ' '} << 1) | uint64_t{p[-2] == ' '};
  uint64_t stops = has_any(cx, cy, CLASS_QUOTE_SEP_SLASH) & ~in_string;
  uint64_t looks = (has_any(cx, cy, CLASS_LOOK) & ~in_string) | (after_feed & after_blank);
  uint64_t escaped = static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(cx))) |
                     static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(cy))) << 32;  // backslashes
  escaped &= in_string;
  if (escaped) {  // the whole way reads that string
    uint64_t opening = quote & in_string & _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(_tzcnt_u64(escaped)));
    looks |= uint64_t{1} << (63 - __builtin_clzll(opening));
  }
  // Heads before the last end, whose tokens' ends are known, and up to the
  // first separator, slash or single quote: a comment inside a reference
  // or a pair may hold quotes that the masks take for strings, and the
  // piece begins again after it.
  uint64_t known = ends ? _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(63 - __builtin_clzll(ends))) : 0;
  if (stops) known &= _blsmsk_u64(stops);
  piece_masks m;
  m.feeds = feeds & ~in_string;
  m.heads = heads & known;
  m.ends = ends;
  m.looks = looks & m.heads;
  return m;
}

// copy_step out of line: what the walk leaves to it is rare, and its
// pieces inlined at each place would crowd the walk's registers.
__attribute__((noinline)) bool step(vesk_write_cursor *out, const unsigned char *b, size_t *pos, size_t end,
                                    vesk_definition_alist *macros) {
  return copy_step(out, b, pos, end, macros);
}

// The same for the pieces that a backslash or "<" may need.
__attribute__((noinline)) size_t backslash(vesk_write_cursor *out, const unsigned char *b, size_t at, size_t end,
                                           size_t newlines, vesk_definition_alist *macros) {
  return copy_backslash(out, b, at, end, newlines, macros);
}

__attribute__((noinline)) size_t backslash_missed(vesk_write_cursor *out, const unsigned char *b, size_t at,
                                                  size_t end, size_t newlines, vesk_definition_alist *macros,
                                                  size_t n, uint64_t low, uint64_t high) {
  return copy_backslash_missed(out, b, at, end, newlines, macros, n, low, high);
}

__attribute__((noinline)) size_t pair(vesk_write_cursor *out, const unsigned char *b, size_t at, size_t end,
                                      size_t newlines) {
  return copy_pair(out, b, at, end, newlines);
}

// The calls out of line take copies of the cursor and the position, so
// that the walk keeps its own in registers.
VESK_ALWAYS_INLINE bool step_at(vesk_write_cursor *out, const unsigned char *b, size_t *pos, size_t end,
                                vesk_definition_alist *macros) {
  vesk_write_cursor c = *out;
  size_t at = *pos;
  bool ok = step(&c, b, &at, end, macros);
  *out = c;
  *pos = at;
  return ok;
}

VESK_ALWAYS_INLINE size_t pair_at(vesk_write_cursor *out, const unsigned char *b, size_t at, size_t end,
                                  size_t newlines) {
  vesk_write_cursor c = *out;
  size_t after = pair(&c, b, at, end, newlines);
  *out = c;
  return after;
}

// A reference to a macro that the copy loop's cache holds, the most
// frequent of them, inline; the rest of copy_backslash out of line.
// The masks give the end of the word that the backslash begins
// (name_end): when the cache holds its n
// characters, they are the name of a macro found before, and no keyword.
// Names differ from their key only by zeros after them, and a last byte
// that is no zero rules that out.
VESK_ALWAYS_INLINE size_t reference(vesk_write_cursor *out, const unsigned char *b, size_t at, size_t end,
                                    size_t newlines, vesk_definition_alist *macros, size_t name_end) {
  if (size_t n = name_end - at - 1; n - 1 < VESK_BLOCK16 && b[name_end - 1] != 0) {
    uint64_t low, high;
    vesk_macro_cache_key(reinterpret_cast<const char *>(b + at + 1), n, &low, &high);
    if (const vesk_definition_alist *macro = vesk_macro_cache_hit(macros, low, high))
      return vesk_expand_macro_at(out, macro, newlines) ? name_end : 0;
    // A block directive written before (four a record), in line.
    if (size_t after = copy_known_directive(out, b, at, end, newlines)) return after;
  }
  size_t n = macro_name_at(b, at, end);
  if (n && n <= VESK_BLOCK16) {
    uint64_t low, high;
    vesk_macro_cache_key(reinterpret_cast<const char *>(b + at + 1), n, &low, &high);
    const vesk_definition_alist *macro = vesk_macro_cache_hit(macros, low, high);
    if (macro) return vesk_expand_macro_at(out, macro, newlines) ? at + 1 + n : 0;
    vesk_write_cursor c = *out;
    size_t after = backslash_missed(&c, b, at, end, newlines, macros, n, low, high);
    *out = c;
    return after;
  }
  vesk_write_cursor c = *out;
  size_t after = backslash(&c, b, at, end, newlines, macros);
  *out = c;
  return after;
}

// The entry of the macro that the word of n bytes at w, a backslash and
// a name, refers to, when the cache holds it (as reference() finds it
// first) and its definition goes in one block of 32; else null.
VESK_ALWAYS_INLINE const vesk_definition_alist *cached_reference(const unsigned char *w, size_t n,
                                                                 vesk_macro_cache_view cache) {
  if (n - 2 >= VESK_BLOCK16 || w[n - 1] == 0) return nullptr;
  uint64_t low, high;
  vesk_macro_cache_key(reinterpret_cast<const char *>(w + 1), n - 1, &low, &high);
  return vesk_macro_cache_hit_short(cache, low, high);
}

// The line feeds of the gap before a token, feeds (their bits in the
// piece), into a reservation that has room for them; they leave *left,
// the line feeds that the walk has yet to write.  Most tokens have none
// before them: one test of the mask.
VESK_ALWAYS_INLINE char *put_lines(char *to, uint64_t feeds, uint64_t *left) {
  if (__builtin_expect(feeds != 0, 0)) {
    size_t n = static_cast<size_t>(__builtin_popcountll(feeds));
    if (n > VESK_BLOCK16)
      memset(to, '\n', n);
    else
      memset(to, '\n', VESK_BLOCK16);  // one block: what follows overwrites the rest
    to += n;
    *left ^= feeds;
  }
  return to;
}

// vesk_expand_macro_at after the line feeds, into a reservation that has
// room for it.
VESK_ALWAYS_INLINE char *put_definition(char *to, const vesk_definition_alist *macro) {
  size_t n = macro->definition_length;
  memcpy(to, macro->definition, 2 * VESK_BLOCK16);
  to[n] = ' ';
  return to + n + 1;
}

// The pair "< A B >" whose "<" is the lowest head, when the piece holds
// it whole and its tokens are plain and need no look (anything else goes
// copy_pair's way): returns the byte after its ">", else 0; B is bytes
// *second to *second_end.  The masks know no end after "<": a token
// right after it, with no white space between, is no head, so that the
// heads after it would not be A, B and ">".
VESK_AVX2 inline size_t pair_in(const piece_masks &m, const unsigned char *at, size_t *second, size_t *second_end) {
  if (__builtin_popcountll(m.heads) < 4) return 0;
  unsigned char after_less = at[_tzcnt_u64(m.heads) + 1];
  if (after_less != ' ' && after_less != '\n' && after_less != '\t' && after_less != '\r') return 0;
  uint64_t rest = _blsr_u64(m.heads);
  uint64_t first = _blsi_u64(rest);
  rest = _blsr_u64(rest);
  uint64_t b = _blsi_u64(rest);
  rest = _blsr_u64(rest);
  size_t close = _tzcnt_u64(rest);
  if ((m.looks & (first | b | _blsi_u64(rest))) || at[close] != '>') return 0;
  *second = _tzcnt_u64(b);
  *second_end = _tzcnt_u64(m.ends & ~_blsmsk_u64(b));
  return close + 1;
}

}  // namespace

VESK_AVX2 void vesk_copy_indexed_tokens(vesk_reader *in, vesk_writer *w, vesk_definition_alist *macros) {
  // A step of more than a piece sent the walk to the token-by-token loop
  // for the rest of this block (see below): the calls that follow in the
  // same block go there at once.
  if (in->gave_way_at == in->base + 1) return vesk_copy_tokens_one_by_one(in, w, macros);
  // The window and the cursor stay in locals: the stores of the text could alias them.
  vesk_read_window window = vesk_reader_window(in);
  const unsigned char *b = window.text;
  size_t pos = window.pos, end = window.end;
  vesk_write_cursor out = vesk_writer_cursor(w);
  vesk_macro_cache_view cache = vesk_macro_cache_open(macros);
  constexpr size_t PIECE = 64;
  // Each piece begins at pos, in a gap (never inside a string), and lies
  // whole before the window's end.  A token whose end the piece does not
  // hold begins the next piece; what the walk does not take itself goes
  // one step of the token-by-token loop, and a new piece begins after it.
  // The plain tokens of a piece, each after its line feeds and followed by
  // a blank, take at most twice its length, and its references at most 22
  // definitions of 32 bytes and their blanks: one reservation holds them.
  constexpr size_t ROOM = 16 * PIECE;
  while (end - pos > PIECE && pos >= 2) {
    const unsigned char *at = b + pos;
    piece_masks m = masks64(at);
    cache = vesk_macro_cache_now();  // the steps out of line may have filled a slot
    char *to = vesk_writer_reserve(&out, ROOM);
    size_t p = 0;  // the gap before the next token
    for (;;) {
      if (!m.heads) {  // the rest of the piece: a long gap or a long token, when it is all of it
        vesk_writer_commit(&out, to);
        size_t from = pos += p;
        if (p == 0 && !step_at(&out, b, &pos, end, macros)) goto done;
        if (pos - from > PIECE) goto strided;  // tokens longer than pieces
        break;
      }
      size_t s = _tzcnt_u64(m.heads);
      uint64_t feeds = m.feeds & _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(s));  // the gap's line feeds
      if (m.looks & _blsi_u64(m.heads)) {
        if (at[s] == '\\') {  // a reference whose name the cache holds goes as a plain token does
          size_t e = _tzcnt_u64(m.ends);
          if (const vesk_definition_alist *macro = cached_reference(at + s, e - s, cache)) {
            to = put_lines(to, feeds, &m.feeds);
            to = put_definition(to, macro);
            p = e;
            m.heads = _blsr_u64(m.heads);
            m.ends = _blsr_u64(m.ends);
            continue;
          }
        }
        vesk_writer_commit(&out, to);
        size_t after, newlines = static_cast<size_t>(__builtin_popcountll(feeds));
        if (at[s] == '\\') {
          after = reference(&out, b, pos + s, end, newlines, macros, pos + _tzcnt_u64(m.ends));
          cache = vesk_macro_cache_now();  // the lookup may have filled a slot
        } else if (at[s] == '<') {
          size_t second, second_end, close = pair_in(m, at, &second, &second_end);
          if (close) {
            to = put_lines(to, feeds, &m.feeds);
            to = put_text(to, at + second, second_end - second);
            p = close;
            m.heads &= ~_bzhi_u64(~uint64_t{0}, static_cast<unsigned>(p));
            m.ends &= ~_blsmsk_u64(uint64_t{1} << p);
            m.feeds &= ~_bzhi_u64(~uint64_t{0}, static_cast<unsigned>(p));  // those inside the pair go
            continue;
          }
          after = pair_at(&out, b, pos + s, end, newlines);
        } else {  // a separator, a comment, a single quote, NUL, a verbatim stretch, an escape
          size_t from = pos += p;
          if (!step_at(&out, b, &pos, end, macros)) goto done;
          if (pos - from > PIECE) goto strided;  // a long verbatim stretch
          break;
        }
        if (!after) {
          pos += p;
          goto done;
        }
        p = after - pos;
        if (p >= PIECE) {
          pos = after;
          break;
        }
        to = vesk_writer_reserve(&out, ROOM);
        m.heads &= ~_bzhi_u64(~uint64_t{0}, static_cast<unsigned>(p));
        m.ends &= ~_blsmsk_u64(uint64_t{1} << p);
        m.feeds &= ~_bzhi_u64(~uint64_t{0}, static_cast<unsigned>(p));
      } else {
        size_t e = _tzcnt_u64(m.ends);
        to = put_lines(to, feeds, &m.feeds);
        to = put_text(to, at + s, e - s);
        p = e;
        m.heads = _blsr_u64(m.heads);
        m.ends = _blsr_u64(m.ends);
      }
    }
  }
  // The last bytes of the window, where a piece would run past its end,
  // go one token at a time; so does the rest of the window after a step
  // of more than a piece (a verbatim stretch, a long string or gap):
  // such text the token-by-token loop takes in long strides, where the
  // masks of a piece after each stride would cost more than they save.
  goto rest;
strided:
  in->gave_way_at = in->base + 1;
rest:
  vesk_reader_seek(in, pos);
  vesk_writer_sync(&out);
  vesk_copy_tokens_one_by_one(in, w, macros);
  return;
done:
  vesk_reader_seek(in, pos);
  vesk_writer_sync(&out);
}

#endif
