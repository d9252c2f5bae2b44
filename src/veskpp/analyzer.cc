#include "analyzer.h"

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include <libiberty/libiberty.h>

#include "files.h"
#include "output.h"
#include "reader.h"
#include "tokenizer.h"

namespace {

// A growing text buffer, shared by every include level: a definition is
// complete before the next directive is read.
struct text_buffer {
  char *text;
  size_t length, capacity;
};

text_buffer name_buffer;
text_buffer definition_buffer;

void append(text_buffer *b, const char *s, size_t n) {
  if (b->length + n + 1 > b->capacity) {
    size_t capacity = b->capacity ? b->capacity : 4096;
    while (b->length + n + 1 > capacity) capacity *= 2;
    char *grown = static_cast<char *>(xcalloc(capacity, 1));
    if (b->length) memcpy(grown, b->text, b->length);
    free(b->text);
    b->text = grown;
    b->capacity = capacity;
  }
  memcpy(b->text + b->length, s, n);
  b->length += n;
  b->text[b->length] = '\0';
}

void set(text_buffer *b, const char *s, size_t n) {
  b->length = 0;
  append(b, s, n);
}

// The files being processed, outermost first, told apart by identity.
struct open_file {
  dev_t device;
  ino_t inode;
  bool known;
};
open_file open_files[VESK_MAX_INCLUDE_DEPTH + 1];

vesk_path_list *included_files = nullptr;

open_file identity(FILE *fp) {
  struct stat st;
  if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) return {0, 0, false};
  return {st.st_dev, st.st_ino, true};
}

void write_token(vesk_writer *fp2, const vesk_token *xt) {
  vesk_write_padded(fp2, xt->string, xt->length);
  vesk_write_char(fp2, ' ');
}

struct level {
  vesk_reader *fp;
  vesk_writer *fp2;
  vesk_path_list *xlist;
  vesk_definition_alist *xalist;
  vesk_token *xt;
  int depth;  // 0 for the input named on the command line
};

int process(vesk_reader *fp, vesk_writer *fp2, vesk_path_list *xlist, vesk_definition_alist *xalist, int depth);

bool read_any(level *lv) { return vesk_get_token(lv->fp, lv->xt) != -1; }

bool expect(level *lv, int type) { return read_any(lv) && lv->xt->type == type; }

bool process_begin(level *lv) {
  vesk_token *xt = lv->xt;
  if (!expect(lv, TT_LEFT_BRACE) || !read_any(lv)) return false;
  if (xt->type == TT_RECORD) {
    write_token(lv->fp2, xt);
    if (!expect(lv, TT_RIGHT_BRACE) || !expect(lv, TT_LEFT_BRACE) || !read_any(lv)) return false;
    vesk_write(lv->fp2, xt->string, xt->length);
    vesk_write(lv->fp2, " {");
  } else if (xt->type == TT_GLOBAL_DEF) {
    vesk_write(lv->fp2, "global {");
  } else {
    vesk_write(lv->fp2, xt->string, xt->length);
    vesk_write(lv->fp2, " { ");
  }
  return expect(lv, TT_RIGHT_BRACE);
}

bool process_end(level *lv) {
  if (!expect(lv, TT_LEFT_BRACE) || !read_any(lv)) return false;
  vesk_write(lv->fp2, "} ");
  return expect(lv, TT_RIGHT_BRACE);
}

bool process_include(level *lv) {
  vesk_token *xt = lv->xt;
  if (!expect(lv, TT_LEFT_BRACE) || !read_any(lv)) return false;
  if (xt->type != TT_STRING) return false;
  char *name = xt->string + 1;
  *static_cast<char *>(memchr(name, '"', xt->length - 1)) = '\0';  // the token ends with one
  const char *path = vesk_find_file_from_path_list_or_exit(lv->xlist, name);
  FILE *included = vesk_open_input(path);
  if (!included) return false;
  open_file id = identity(included);
  for (int i = 0; i <= lv->depth; i++)
    if (id.known && open_files[i].known && open_files[i].device == id.device && open_files[i].inode == id.inode) {
      fprintf(stderr, "error: the file `%s' includes itself\n", name);
      exit(1);
    }
  if (lv->depth + 1 > VESK_MAX_INCLUDE_DEPTH) {
    fprintf(stderr, "error: includes nested deeper than %d files at `%s'\n", VESK_MAX_INCLUDE_DEPTH, name);
    exit(1);
  }
  open_files[lv->depth + 1] = id;
  if (included_files) vesk_add_path_list(included_files, path);
  vesk_write(lv->fp2, "\n\n");
  vesk_reader *in = vesk_new_reader(included, path);
  process(in, lv->fp2, lv->xlist, lv->xalist, lv->depth + 1);
  vesk_free_reader(in);
  fclose(included);
  return expect(lv, TT_RIGHT_BRACE);
}

bool process_define(level *lv) {
  vesk_token *xt = lv->xt;
  if (!expect(lv, TT_LEFT_BRACE) || !read_any(lv)) return false;
  set(&name_buffer, xt->string, xt->length);
  if (!expect(lv, TT_RIGHT_BRACE) || !expect(lv, TT_LEFT_BRACE)) return false;
  set(&definition_buffer, "", 0);
  long depth = 1;
  for (;;) {
    if (!read_any(lv)) return false;  // the macro is not stored
    if (xt->type == TT_LEFT_BRACE) depth++;
    if (xt->type == TT_RIGHT_BRACE && --depth == 0) break;
    if (definition_buffer.length) append(&definition_buffer, " ", 1);
    append(&definition_buffer, xt->string, xt->length);
  }
  vesk_add_definition_alist(lv->xalist, name_buffer.text, definition_buffer.text);
  return true;
}

bool process_directive(level *lv) {
  if (!read_any(lv)) return false;
  switch (lv->xt->type) {
    case TT_BEGIN: return process_begin(lv);
    case TT_END: return process_end(lv);
    case TT_INCLUDE: return process_include(lv);
    case TT_DEFINE: return process_define(lv);
    case TT_SPECIFIER: {
      const vesk_definition_alist *macro = vesk_find_macro_or_exit(lv->xalist, lv->xt->string);
      vesk_write(lv->fp2, macro->definition, macro->definition_length);
      vesk_write_char(lv->fp2, ' ');
      return true;
    }
    default: return false;
  }
}

bool process_pair(level *lv) {
  if (!read_any(lv) || !read_any(lv)) return false;  // A is dropped
  write_token(lv->fp2, lv->xt);                       // B stays
  return expect(lv, TT_GREATER_THAN);
}

int process(vesk_reader *fp, vesk_writer *fp2, vesk_path_list *xlist, vesk_definition_alist *xalist, int depth) {
  level lv = {fp, fp2, xlist, xalist, vesk_create_token(), depth};
  vesk_token *xt = lv.xt;
  for (;;) {
    vesk_copy_plain_tokens(fp, fp2, xalist);  // most tokens; the rest go the whole way below
    if (vesk_get_token(fp, xt) == -1) {
      vesk_write_char(fp2, '\n');
      vesk_destroy_token(xt);
      return 1;
    }
    for (int i = 0; i < xt->newlines; i++) vesk_write_char(fp2, '\n');
    bool ok = true;
    if (xt->type == TT_BACKSLASH)
      ok = process_directive(&lv);
    else if (xt->type == TT_LESS_THAN)
      ok = process_pair(&lv);
    else
      write_token(fp2, xt);
    if (!ok) {
      vesk_destroy_token(xt);
      return 0;
    }
  }
}

}  // namespace

void vesk_record_included_files(vesk_path_list *included) { included_files = included; }

int vesk_process_macro(FILE *fp, FILE *fp2, vesk_path_list *xlist, vesk_definition_alist *xalist,
                       const char *input_name) {
  open_files[0] = identity(fp);
  vesk_reader *in = vesk_new_reader(fp, input_name);
  vesk_writer *out = vesk_new_writer(fp2);
  int result = process(in, out, xlist, xalist, 0);
  vesk_free_writer(out);
  vesk_free_reader(in);
  return result;
}
