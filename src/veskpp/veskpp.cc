// veskpp: expands the directives of vesk sources into plain vesk text.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <libiberty/libiberty.h>

#include "alist.h"
#include "analyzer.h"
#include "chain_index.h"
#include "config.h"
#include "diag.h"
#include "files.h"
#include "list.h"
#include "output.h"
#include "token.h"

namespace {

const char programstring[] = "veskpp";
const char *const helpstring =
    "Usage: %s [options] [input [output]]\n"
    "Expands the directives of a vesk source (input, or standard input) into\n"
    "plain vesk text (output, or standard output).  Diagnostics go to standard\n"
    "error.\n"
    "Options:\n"
    "  -I <directory>           add <directory> to the search paths\n"
    "  -D <name>[=<definition>] define macro <name> (= <definition>)\n"
    "      --depfile <file>     write a make rule naming every file read\n"
    "      --deptarget <name>   the rule's target (default: the output operand)\n"
    "      --strict             any warning fails the run (written as an error)\n"
    "      --line-markers       mark the source file and line of the text, for\n"
    "                           the messages of vesk2lua\n"
    "  -v, --version            output version information and exit\n"
    "  -h, --help               display this help and exit\n";
const char shortopts[] = "vhI:D:";

// Long options without a short form take values outside the characters.
enum { OPTION_DEPFILE = 256, OPTION_DEPTARGET, OPTION_STRICT, OPTION_LINE_MARKERS };

const struct option longopts[] = {
    {"version", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"depfile", required_argument, nullptr, OPTION_DEPFILE},
    {"deptarget", required_argument, nullptr, OPTION_DEPTARGET},
    {"strict", no_argument, nullptr, OPTION_STRICT},
    {"line-markers", no_argument, nullptr, OPTION_LINE_MARKERS},
    {nullptr, 0, nullptr, 0},
};

// A word that make could not read back ends the run: a line feed would end
// the rule, a backslash at the end would join the word to the next, a
// semicolon would begin a recipe and an equals sign would make the rule an
// assignment, escaped or not.
void check_rule_word(const char *word) {
  size_t n = strlen(word);
  if (!strpbrk(word, "\n;=") && !(n && word[n - 1] == '\\')) return;
  vesk_discard_outputs();
  fputs("error: cannot write `", stderr);
  for (const char *s = word; *s; s++) *s == '\n' ? fputs("\\n", stderr) : fputc(*s, stderr);  // one line
  fputs("' into a make rule\n", stderr);
  exit(1);
}

// A file name as make and ninja read it in a rule.
void write_rule_word(FILE *fp, const char *word) {
  for (const char *s = word; *s; s++) {
    if (*s == ' ' || *s == '\t' || *s == '#' || *s == ':' || *s == '|') {
      // backslashes in front of a blank are doubled, then the blank escaped
      for (const char *b = s; b > word && b[-1] == '\\'; b--) fputc('\\', fp);
      fputc('\\', fp);
    } else if (*s == '$') {
      fputc('$', fp);
    }
    fputc(*s, fp);
  }
}

// The names that a rule has written, by hash (open addressing), so that
// each file is named once in linear time however many the run included.
struct written_names {
  const char **slots;
  size_t mask;  // the slot count, a power of two at least twice the names, less one
};

// Whether name is new to the set, which then holds it.
bool first_time(written_names *set, const char *name) {
  size_t i = vesk_hash_name(name) & set->mask;
  for (; set->slots[i]; i = (i + 1) & set->mask)
    if (strcmp(set->slots[i], name) == 0) return false;
  set->slots[i] = name;
  return true;
}

// One make rule on fp: the target depends on the input and on every file
// that the run included, each named once.  A name that the rule cannot
// hold ends the run.
void write_depfile(FILE *fp, const char *target, const char *input, const vesk_path_list *included) {
  check_rule_word(target);
  if (input) check_rule_word(input);
  size_t names = 1, slot_count = 2;
  for (const vesk_path_list *p = included->next; p; p = p->next) {
    check_rule_word(p->path);
    names++;
  }
  while (slot_count < 2 * names) slot_count *= 2;
  written_names named = {static_cast<const char **>(xcalloc(slot_count, sizeof(const char *))), slot_count - 1};
  write_rule_word(fp, target);
  fputc(':', fp);
  if (input) {
    first_time(&named, input);
    fputs(" \\\n ", fp);
    write_rule_word(fp, input);
  }
  for (const vesk_path_list *p = included->next; p; p = p->next) {
    if (!first_time(&named, p->path)) continue;  // named already
    fputs(" \\\n ", fp);
    write_rule_word(fp, p->path);
  }
  free(named.slots);
  fputc('\n', fp);
}

// An early end of the run, with the status of a failure.
int fail(vesk_path_list *xlist, vesk_definition_alist *xalist) {
  vesk_free_path_list(xlist);
  vesk_free_definition_alist(xalist);
  vesk_free_kept_file_names();  // the places of the macros named them
  return 1;
}

// The first -D of a name is the one used: one given again to change it
// would be lost without a word.  After all the options, so that --strict
// holds wherever it stands.
void warn_macros_given_again(vesk_definition_alist *xalist) {
  for (const vesk_definition_alist *e = xalist->next; e; e = e->next) {
    const vesk_definition_alist *first = vesk_find_macro(xalist, e->name);
    if (first == e || first == xalist || strcmp(first->definition, e->definition) == 0) continue;  // "": the head's
    vesk_text name = {}, definition = {};
    vesk_warning({nullptr, 0, 0}, "-D %s is given again with another definition; the first (`%s') is used",
                 vesk_message_name(e->name, &name), vesk_message_name(first->definition, &definition));
    vesk_free_text(&name);
    vesk_free_text(&definition);
  }
}

}  // namespace

int main(int argc, char **argv) {
  vesk_start_program();
  vesk_path_list *xlist = vesk_new_path_list("");
  vesk_definition_alist *xalist = vesk_new_definition_alist("", "");
  const char *depfile = nullptr, *deptarget = nullptr;
  bool line_markers = false;

  // Operands only: getopt_long would return -1 at once.
  for (bool options = vesk_has_options(argc, argv); options;) {
    int index = 0;
    int c = getopt_long(argc, argv, shortopts, longopts, &index);
    if (c == -1) break;
    switch (c) {
      case 'I':
        vesk_add_path_list(xlist, optarg);
        break;
      case 'D': {
        char *equal = strchr(optarg, '=');
        if (equal) *equal = '\0';
        vesk_add_definition_alist(xalist, optarg, equal ? equal + 1 : "");
        if (equal) *equal = '=';
        break;
      }
      case 'h':
        fprintf(stderr, helpstring, programstring);
        exit(0);
      case 'v':
        fprintf(stderr, "%s (%s) %s\n", programstring, "vesk", VESK_VERSION);
        exit(0);
      case OPTION_DEPFILE:
        depfile = optarg;
        break;
      case OPTION_DEPTARGET:
        deptarget = optarg;
        break;
      case OPTION_STRICT:
        vesk_diag_set_strict(true);
        break;
      case OPTION_LINE_MARKERS:
        line_markers = true;
        break;
      case '?':  // the parser has said what is wrong; nothing is opened
        fprintf(stderr, helpstring, programstring);
        return fail(xlist, xalist);
      default:
        fprintf(stderr, "error: getopt returned character code 0%o\n", static_cast<unsigned>(c));
        return fail(xlist, xalist);
    }
  }

  warn_macros_given_again(xalist);
  int operands = argc - optind;
  if (operands > 2) {  // said as getopt says what is wrong with an option
    fprintf(stderr, "%s: extra operand '%s'\n", argv[0], argv[optind + 2]);
    fprintf(stderr, helpstring, programstring);
    return fail(xlist, xalist);
  }
  if (depfile && !deptarget && operands < 2) {
    fprintf(stderr, "error: --depfile needs --deptarget when the output is standard output\n");
    return fail(xlist, xalist);
  }
  vesk_streams streams;
  if (!vesk_open_operands(argv + optind, operands, &streams)) return fail(xlist, xalist);
  FILE *rule = nullptr;
  if (depfile) {
    if (!vesk_check_output_is_not_input(streams.in, depfile)) return fail(xlist, xalist);
    rule = vesk_open_output(depfile, "error: cannot write dependency file: %s\n");
    if (!rule) {
      int error = errno;
      fprintf(stderr, "error: cannot write dependency file: %s\n", depfile);
      if (error == EEXIST)  // the file of the output operand
        fputs("note: it is the output file\n", stderr);
      else
        vesk_note_file_error(error);
      return fail(xlist, xalist);
    }
  }

  vesk_path_list *included = depfile ? vesk_new_path_list("") : nullptr;
  vesk_record_included_files(included);
  vesk_write_line_markers(line_markers);
  vesk_process_macro(streams.in, streams.out, xlist, xalist, streams.input_name);
  vesk_finish_output(streams.out);
  int status = vesk_diag_finish();
  if (status == 0) {  // a failed run leaves the previous output, and no rule that calls it up to date
    if (depfile)
      write_depfile(rule, deptarget ? deptarget : argv[optind + 1], operands >= 1 ? streams.input_name : nullptr,
                    included);
    vesk_commit_outputs();
  } else {
    vesk_discard_outputs();
  }

  vesk_free_path_list(included);
  vesk_free_path_list(xlist);
  vesk_free_definition_alist(xalist);
  vesk_free_kept_file_names();  // the places of the macros named them
  return status;
}
