// The token record and the whole scan that both tokenizers share: white
// space, comments, separators, strings and bare words, across blocks.
#include "token.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <libiberty/libiberty.h>

#include "block16.h"
#include "buffer.h"
#include "config.h"
#include "simd_scan.h"

vesk_token *vesk_create_token(void) {
  vesk_token *xt = static_cast<vesk_token *>(xcalloc(1, sizeof(vesk_token)));
  xt->string = static_cast<char *>(xcalloc(VESK_TOKEN_INITIAL, 1));
  xt->capacity = VESK_TOKEN_INITIAL;
  return xt;
}

void vesk_destroy_token(vesk_token *xt) {
  if (!xt) return;
  free(xt->string);
  xt->string = nullptr;
  free(xt);
}

namespace {

// Whether the code point x is one that shows nothing: a C1 control, a
// no-break or soft hyphen, a zero-width or direction mark, a word joiner,
// the line and paragraph separators, a byte order mark.
bool is_invisible(unsigned long x) {
  return (x >= 0x80 && x <= 0xa0) || x == 0xad || (x >= 0x200b && x <= 0x200f) || (x >= 0x2028 && x <= 0x202e) ||
         (x >= 0x2060 && x <= 0x2064) || x == 0xfeff;
}

// The length of the UTF-8 sequence at s (n bytes left) when it is valid
// and shows a character, else 0.
size_t visible_sequence(const unsigned char *s, size_t n) {
  size_t length = s[0] >= 0xf0 ? 4 : s[0] >= 0xe0 ? 3 : 2;
  if (s[0] < 0xc2 || s[0] > 0xf4 || length > n) return 0;
  unsigned long x = s[0] & (0x3f >> (length - 1));
  for (size_t i = 1; i < length; i++) {
    if ((s[i] & 0xc0) != 0x80) return 0;
    x = x << 6 | (s[i] & 0x3f);
  }
  static constexpr unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (x < least[length] || x > 0x10ffff || (x >= 0xd800 && x <= 0xdfff) || is_invisible(x)) return 0;
  return length;
}

}  // namespace

namespace {

// vesk_message_text, cut after limit bytes (SIZE_MAX: never).
char *escape_for_message(const char *text, size_t n, char *to, size_t limit) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  size_t out = 0, i = 0;
  while (i < n) {
    unsigned char c = s[i];
    char piece[16];
    size_t length = 1, shown;
    if (c == '\n' || c == '\r' || c == '\t') {
      piece[0] = '\\';
      piece[1] = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
      shown = 2;
    } else if (c < 0x20 || c == 0x7f) {
      shown = static_cast<size_t>(snprintf(piece, sizeof piece, "\\x%02X", c));
    } else if (c < 0x80) {
      piece[0] = static_cast<char>(c);
      shown = 1;
    } else if ((length = visible_sequence(s + i, n - i))) {
      memcpy(piece, s + i, length);
      shown = length;
    } else {  // each byte of it escaped
      length = 1;
      shown = static_cast<size_t>(snprintf(piece, sizeof piece, "\\x%02X", c));
      if (c >= 0xc2 && c <= 0xf4)  // an invisible character: all of its bytes
        for (size_t k = 1; k < 4 && i + k < n && (s[i + k] & 0xc0) == 0x80 && shown + 4 < sizeof piece; k++) {
          shown += static_cast<size_t>(snprintf(piece + shown, sizeof piece - shown, "\\x%02X", s[i + k]));
          length++;
        }
    }
    if (out + shown > limit) {
      memcpy(to + out, "...", 3);
      out += 3;
      break;
    }
    memcpy(to + out, piece, shown);
    out += shown;
    i += length;
  }
  to[out] = '\0';
  return to;
}

}  // namespace

char *vesk_message_text(const char *s, size_t n, char *to) { return escape_for_message(s, n, to, VESK_MESSAGE_TEXT); }

const char *vesk_message_name(const char *s, vesk_text *buffer) {
  size_t n = strlen(s);
  char *shown = escape_for_message(s, n, static_cast<char *>(xcalloc(4 * n + 1, 1)), SIZE_MAX);
  vesk_text_set(buffer, shown, strlen(shown));
  free(shown);
  return buffer->text;
}

vesk_token_name vesk_describe_token(const vesk_token *xt, bool at_end) {
  vesk_token_name name;
  if (at_end) {
    snprintf(name.text, sizeof name.text, xt->quote ? "a string that the end of input cuts off" : "the end of input");
    return name;
  }
  name.text[0] = '`';
  size_t n = strlen(vesk_message_text(xt->string, xt->length, name.text + 1));
  name.text[n + 1] = '\'';
  name.text[n + 2] = '\0';
  return name;
}

int vesk_char_is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void vesk_reserve_token(vesk_token *xt, size_t n) {
  vesk_grow(&xt->string, &xt->capacity, xt->length, xt->length + n + 1, VESK_TOKEN_INITIAL);
}

namespace {

inline void store(vesk_token *xt, int c) {
  if (xt->length + 1 >= xt->capacity) vesk_reserve_token(xt, 1);
  xt->string[xt->length++] = static_cast<char>(c);
}

inline void store_run(vesk_token *xt, const unsigned char *s, size_t n) {
  vesk_reserve_token(xt, n);
  memcpy(xt->string + xt->length, s, n);
  xt->length += n;
}

// Stores characters up to the first one whose entry in stop is set, and
// returns that character, read; EOF at the end of input.  double_quoted:
// stop holds the double quote and the backslash and nothing else, which
// the fast paths find with the vector scan.
int store_until(vesk_reader *in, vesk_token *xt, const bool *stop, bool double_quoted) {
  for (;;) {
    const unsigned char *b = in->buffer;
    size_t p = in->pos, end = in->end;
    if (vesk_fast_paths && double_quoted) p += vesk_scans->find_either(b + p, end - p, '"', '\\');
    while (p < end && !stop[b[p]]) p++;
    store_run(xt, b + in->pos, p - in->pos);
    in->pos = p;
    if (p < end) return b[in->pos++];
    int c = vesk_fill_reader(in);
    if (c == EOF) return EOF;
    in->pos--;
  }
}

struct stop_table {
  bool stop[256];
  constexpr stop_table(const char *chars) : stop{} {
    for (const char *s = chars; *s; s++) stop[static_cast<unsigned char>(*s)] = true;
  }
};

constexpr stop_table DOUBLE_QUOTED_STOPS("\"\\");
constexpr stop_table SINGLE_QUOTED_STOPS("'");
constexpr stop_table SINGLE_QUOTED_ESCAPE_STOPS("'\\");

// A quoted string after its opening quote: returns false when the input
// ends inside it.
bool scan_quoted(vesk_reader *in, vesk_token *xt, int quote, const bool *stop) {
  for (;;) {
    int c = store_until(in, xt, stop, quote == '"');
    if (c == EOF) return false;
    store(xt, c);
    if (c == quote) return true;
    c = vesk_reader_get(in);  // a backslash keeps the character after it
    if (c == EOF) return false;
    store(xt, c);
  }
}

// A bare word after its first character: stops in front of the character
// that ends it, which the next scan reads again.
void scan_word(vesk_reader *in, vesk_token *xt, const unsigned char *cls) {
  for (;;) {
    const unsigned char *b = in->buffer;
    size_t p = in->pos, end = in->end;
    while (!(cls[b[p]] & VESK_CC_ENDS_WORD)) p++;  // the sentinel stops it
    store_run(xt, b + in->pos, p - in->pos);
    in->pos = p;
    if (p < end) return;
    if (vesk_fill_reader(in) == EOF) return;
    in->pos--;
  }
}

// A line comment that may be a line marker: its text after "//#" is read
// whole.  false at the end of input.
bool skip_marker_comment(vesk_reader *in, size_t *newlines) {
  vesk_text text = {};
  int c;
  while ((c = vesk_reader_get(in)) != EOF && c != '\n') {
    char ch = static_cast<char>(c);
    vesk_text_append(&text, &ch, 1);
  }
  if (c == '\n') {
    ++*newlines;
    vesk_reader_take_marker(in, text.text ? text.text : "", text.length, vesk_reader_offset(in, in->pos));
  }
  vesk_free_text(&text);
  return c != EOF;
}

// Skips a line comment after its two slashes; false at the end of input.
bool skip_line_comment(vesk_reader *in, size_t *newlines) {
  if (in->read_markers) {
    int c = vesk_reader_get(in);
    if (c == '#') return skip_marker_comment(in, newlines);
    vesk_reader_unget(in, c);
  }
  for (;;) {
    const unsigned char *b = in->buffer;
    const void *lf = memchr(b + in->pos, '\n', in->end - in->pos);
    if (lf) {
      in->pos = static_cast<size_t>(static_cast<const unsigned char *>(lf) - b) + 1;
      ++*newlines;
      return true;
    }
    in->pos = in->end;
    if (vesk_fill_reader(in) == EOF) return false;
    in->pos--;
  }
}

// The same with the vector scan, a block at a time: a "*" that ends one
// block may pair with a "/" that begins the next.
bool skip_block_comment_fast(vesk_reader *in, size_t *newlines) {
  for (;;) {
    const unsigned char *b = in->buffer;
    size_t p = in->pos, end = in->end;
    size_t star = p + vesk_scans->comment_end(b + p, end - p, newlines);
    if (star < end) {
      in->pos = star + 2;
      return true;
    }
    bool star_last = end > p && b[end - 1] == '*';
    in->pos = end;
    int c = vesk_fill_reader(in);
    if (c == EOF) return false;
    if (star_last && c == '/') return true;
    in->pos--;
  }
}

// Skips a block comment after its opening; false at the end of input.
bool skip_block_comment(vesk_reader *in, size_t *newlines) {
  if (vesk_fast_paths) return skip_block_comment_fast(in, newlines);
  int c = vesk_reader_get(in);
  for (;;) {
    if (c == EOF) return false;
    if (c == '\n') ++*newlines;
    if (c != '*') {
      c = vesk_reader_get(in);
      continue;
    }
    c = vesk_reader_get(in);
    if (c == '/') return true;
    // anything else after the asterisk is examined again: it may be one
  }
}

int end_of_input(vesk_reader *in, vesk_token *xt, size_t newlines) {
  xt->offset = vesk_reader_offset(in, in->pos);
  xt->type = -1;
  xt->length = 0;
  xt->string[0] = '\0';
  xt->newlines = newlines > INT_MAX ? INT_MAX : static_cast<int>(newlines);
  return -1;
}

// The input ends inside a comment or a string that opened at offset: the
// text after the opening is lost, which is reported there.
void report_unterminated(vesk_reader *in, const vesk_lexicon *lex, size_t offset, const char *what,
                         const char *closing) {
  vesk_position at = vesk_reader_position(in, offset);
  char message[160];
  snprintf(message, sizeof message, "unterminated %s: expected %s, found the end of input; the rest of this file is dropped",
           what, closing);
  if (lex->unterminated_is_error)
    vesk_error(at, "%s", message);
  else
    vesk_warning(at, "%s", message);
}

// The end of input inside a string: the end-of-input result, at the place
// where the string began, which is where the mistake stands.
int unclosed_string(vesk_reader *in, vesk_token *xt, const vesk_lexicon *lex, size_t newlines, char quote) {
  report_unterminated(in, lex, in->mark, "string", quote == '"' ? "the closing `\"'" : "the closing `''");
  end_of_input(in, xt, newlines);
  xt->offset = in->mark;
  xt->quote = quote;
  return -1;
}

}  // namespace

int vesk_scan_token_slow(vesk_reader *in, vesk_token *xt, const vesk_lexicon *lex, size_t newlines) {
  const unsigned char *cls = lex->cls;
  int c;
  xt->length = 0;
  xt->quote = 0;
  for (;;) {  // white space, comments and separators
    const unsigned char *b = in->buffer;
    size_t p = in->pos, end = in->end;
    while (cls[b[p]] & VESK_CC_WHITE) newlines += b[p++] == '\n';  // the sentinel stops it
    in->pos = p;
    if (p == end) {
      if (vesk_fill_reader(in) == EOF) return end_of_input(in, xt, newlines);
      in->pos--;
      continue;
    }
    c = b[in->pos++];
    if (c == ';' || c == ',') {
      newlines = 0;  // the count starts again after a separator
      continue;
    }
    if (c != '/') break;
    int next = vesk_reader_get(in);
    if (next == '*') {
      in->mark = vesk_reader_offset(in, in->pos - 2);  // its place is kept if it leaves the block
      if (!skip_block_comment(in, &newlines)) {
        report_unterminated(in, lex, in->mark, "comment", "`*/'");
        return end_of_input(in, xt, newlines);
      }
    } else if (next == '/') {
      if (!skip_line_comment(in, &newlines)) return end_of_input(in, xt, newlines);
    } else {
      vesk_reader_unget(in, next);  // the slash begins a word
      break;
    }
  }
  xt->newlines = newlines > INT_MAX ? INT_MAX : static_cast<int>(newlines);
  xt->offset = vesk_reader_offset(in, in->pos - 1);
  in->mark = xt->offset;  // a long token may leave the block: its place is kept

  if (cls[c] & VESK_CC_SINGLE) {
    xt->string[0] = static_cast<char>(c);
    xt->length = 1;
  } else if (c == '"') {
    store(xt, c);
    if (!scan_quoted(in, xt, '"', DOUBLE_QUOTED_STOPS.stop)) return unclosed_string(in, xt, lex, newlines, '"');
    xt->quote = '"';
  } else if (c == '\'') {
    store(xt, c);
    const bool *stop = lex->single_quote_escapes ? SINGLE_QUOTED_ESCAPE_STOPS.stop : SINGLE_QUOTED_STOPS.stop;
    if (!scan_quoted(in, xt, '\'', stop)) return unclosed_string(in, xt, lex, newlines, '\'');
    xt->string[0] = '"';
    xt->string[xt->length - 1] = '"';
    xt->quote = '\'';
  } else {
    // A bare word; most end inside the block, and are copied in one go.
    const unsigned char *b = in->buffer;
    size_t start = in->pos - 1, p = in->pos, end = in->end;
    while (!(cls[b[p]] & VESK_CC_ENDS_WORD)) p++;  // the sentinel stops it
    if (vesk_fast_paths && p < end && p - start <= VESK_BLOCK16) {
      memcpy(xt->string, b + start, VESK_BLOCK16);
      xt->length = p - start;
      in->pos = p;
    } else {
      store(xt, c);
      scan_word(in, xt, cls);
    }
  }
  xt->string[xt->length] = '\0';
  return xt->length > INT_MAX ? INT_MAX : static_cast<int>(xt->length);
}
