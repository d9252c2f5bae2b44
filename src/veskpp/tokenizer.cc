#include "tokenizer.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <libiberty/libiberty.h>

namespace {

const vesk_lexicon lexicon = vesk_make_lexicon("\\{}[]:<>", ";{}[]:,/\"<>'", true);

// ORDER KEYWORDS: the same order as their token types, from TT_BEGIN on.
constexpr std::string_view keywords[] = {"begin", "end",        "header", "def",     "data",
                                         "unit",  "global_def", "record", "include", "define"};


vesk_token_type vesk_single_char_type(char c) {
  switch (c) {
    case '\\': return TT_BACKSLASH;
    case '{': return TT_LEFT_BRACE;
    case '}': return TT_RIGHT_BRACE;
    case '[': return TT_LEFT_BRACKET;
    case ']': return TT_RIGHT_BRACKET;
    case ':': return TT_COLON;
    case '>': return TT_GREATER_THAN;
    case '<': return TT_LESS_THAN;
    default: return TT_UNKNOWN;
  }
}

// A single-quoted string now stands between double quotes, where the
// converter reads backslash escapes: it is rewritten so that the converter
// reads the characters that it reads between single quotes, where a
// backslash is an ordinary character.  Each backslash is doubled and each
// double quote escaped; only the escaped single quote, which a converter
// alone cannot read, keeps its meaning here: the quote itself.
void escape_single_quoted(vesk_token *xt) {
  size_t n = xt->length, added = 0;
  for (size_t i = 1; i + 1 < n; i++) {
    if (xt->string[i] == '\\' && xt->string[i + 1] == '\'' && i + 2 < n)
      i++;  // one character less, never more
    else if (xt->string[i] == '\\' || xt->string[i] == '"')
      added++;
  }
  if (!added && !memchr(xt->string + 1, '\\', n - 1)) return;
  char *text = static_cast<char *>(xcalloc(n + 1, 1));
  memcpy(text, xt->string, n);
  vesk_reserve_token(xt, added);
  size_t to = 0;
  xt->string[to++] = '"';
  for (size_t i = 1; i + 1 < n; i++) {
    char c = text[i];
    if (c == '\\' && text[i + 1] == '\'' && i + 2 < n) {
      xt->string[to++] = text[++i];
      continue;
    }
    if (c == '\\' || c == '"') xt->string[to++] = '\\';
    xt->string[to++] = c;
  }
  xt->string[to++] = '"';
  xt->string[to] = '\0';
  xt->length = to;
  free(text);
}

// The keyword the word spells, or 0.
int keyword_type(std::string_view s) {
  for (size_t i = 0; i < sizeof keywords / sizeof keywords[0]; i++)
    if (s == keywords[i]) return TT_BEGIN + static_cast<int>(i);
  return 0;
}

vesk_token_type classify_word(std::string_view s) {
  // Only words of a keyword's length and first letter are compared.
  bool maybe_keyword = false;
  switch (s.size()) {
    case 3: maybe_keyword = s[0] == 'e' || s[0] == 'd'; break;
    case 4: maybe_keyword = s[0] == 'd' || s[0] == 'u'; break;
    case 5: maybe_keyword = s[0] == 'b'; break;
    case 6: maybe_keyword = s[0] == 'h' || s[0] == 'r' || s[0] == 'd'; break;
    case 7: maybe_keyword = s[0] == 'i'; break;
    case 10: maybe_keyword = s[0] == 'g'; break;
  }
  if (maybe_keyword)
    if (int type = keyword_type(s)) return static_cast<vesk_token_type>(type);
  if (!vesk_identifier_chars.letter[static_cast<unsigned char>(s[0])]) return TT_OTHER;
  return vesk_text_is_identifier(s.data(), s.size()) ? TT_SPECIFIER : TT_UNKNOWN;
}

}  // namespace

int vesk_get_token(vesk_reader *fp, vesk_token *xt) {
  int n = vesk_scan_token(fp, xt, &lexicon);
  if (n < 0) {
    xt->type = TT_UNKNOWN;
    return -1;
  }
  char c = xt->string[0];
  if (n == 1 && (lexicon.cls[static_cast<unsigned char>(c)] & VESK_CC_SINGLE)) {
    xt->type = vesk_single_char_type(c);
  } else if (xt->quote) {
    xt->type = TT_STRING;
    if (xt->quote == '\'') {
      escape_single_quoted(xt);
      n = xt->length > INT_MAX ? INT_MAX : static_cast<int>(xt->length);
    }
  } else {
    xt->type = classify_word(std::string_view(xt->string, xt->length));
  }
  return n;
}

// Makes room for `room' bytes in the output block, handing the block on
// when it is full, and writes a token's line feeds there: returns where its
// text goes, or nullptr when the room exceeds a block (the whole way writes
// such a token).  *used stands for out->used, which the loop keeps in a local.
__attribute__((always_inline)) inline char *start_output(vesk_writer *out, size_t *used, size_t room, size_t newlines) {
  if (room > VESK_WRITER_BLOCK - *used) {
    out->used = *used;
    vesk_flush_writer(out);
    *used = out->used;
    if (room > VESK_WRITER_BLOCK) return nullptr;
  }
  char *to = out->buffer + *used;
  if (newlines > 1)
    memset(to, '\n', newlines);
  else
    to[0] = '\n';  // overwritten by the text when there is no line feed
  return to + newlines;
}

void vesk_copy_plain_tokens(vesk_reader *fp, vesk_writer *out, vesk_definition_alist *macros) {
  // The positions stay in locals: the stores of the text could alias them.
  const unsigned char *b = fp->buffer;
  size_t pos = fp->pos, end = fp->end;
  size_t used = out->used;
  for (;;) {
    vesk_span t = vesk_scan_plain_at(b, pos, end, &lexicon);
    if (!t.length) break;
    const unsigned char *text = b + t.start;
    if (text[0] == '\\' || text[0] == '<') {
      if (text[0] == '<') break;
      // A macro's name right after the backslash: the definition goes out
      // here, without the two tokens' whole way through vesk_get_token.
      // One walk over the identifier's characters; a word that goes on past
      // them is left to the whole way.  Keywords are lower case.
      size_t name = t.start + 1, name_end = name + 1;
      if (!vesk_identifier_chars.letter[b[name]]) break;
      for (size_t run = 16; run == 16; name_end += run) run = vesk_identifier_run(b + name_end);  // the sentinel stops it
      size_t n = name_end - name;
      if (!(lexicon.cls[b[name_end]] & VESK_CC_ENDS_WORD) || name_end >= end) break;
      const char *key = reinterpret_cast<const char *>(b + name);
      if (b[name] >= 'a' && b[name] <= 'z' && classify_word(std::string_view(key, n)) != TT_SPECIFIER) break;
      const vesk_definition_alist *macro = vesk_find_macro_in_block(macros, key, n);
      if (!macro) break;  // the whole way reports it, after the output before it
      size_t room = t.newlines + macro->definition_length + 1 + VESK_COPY_PADDING;  // copied in blocks
      char *to = start_output(out, &used, room, t.newlines);
      if (!to) break;
      if (macro->definition_length <= 32)  // most: one copy of 32, without a loop whose exit varies
        memcpy(to, macro->definition, 32);
      else
        for (size_t i = 0; i < macro->definition_length; i += 16) memcpy(to + i, macro->definition + i, 16);
      to[macro->definition_length] = ' ';
      used += room - VESK_COPY_PADDING;
      pos = name_end;
      continue;
    }
    size_t room = t.newlines + t.length + 16;  // a short text is copied as a block of 16
    char *to = start_output(out, &used, room, t.newlines);
    if (!to) break;
    if (t.length <= 16)
      memcpy(to, text, 16);
    else
      memcpy(to, text, t.length);
    to[t.length] = ' ';
    used += t.newlines + t.length + 1;
    pos = t.start + t.length;
  }
  fp->pos = pos;
  out->used = used;
}
