// Runs the preprocessor's tokenizer over a string held in memory.
#ifndef VESK_TESTS_PP_LEXED_H
#define VESK_TESTS_PP_LEXED_H

#include "tokenizer.h"

// Maps each token type constant to its own spelling, so that a type can be shown as a name instead
// of a number. The strings are literals: they live as long as the program, and a caller must not
// free them.
inline const char *type_name(int type) {
  switch (type) {
    case TT_UNKNOWN: return "TT_UNKNOWN";
    case TT_BACKSLASH: return "TT_BACKSLASH";
    case TT_LEFT_BRACE: return "TT_LEFT_BRACE";
    case TT_RIGHT_BRACE: return "TT_RIGHT_BRACE";
    case TT_LEFT_BRACKET: return "TT_LEFT_BRACKET";
    case TT_RIGHT_BRACKET: return "TT_RIGHT_BRACKET";
    case TT_COLON: return "TT_COLON";
    case TT_GREATER_THAN: return "TT_GREATER_THAN";
    case TT_LESS_THAN: return "TT_LESS_THAN";
    case TT_BEGIN: return "TT_BEGIN";
    case TT_END: return "TT_END";
    case TT_HEADER: return "TT_HEADER";
    case TT_DEF: return "TT_DEF";
    case TT_DATA: return "TT_DATA";
    case TT_UNIT: return "TT_UNIT";
    case TT_GLOBAL_DEF: return "TT_GLOBAL_DEF";
    case TT_RECORD: return "TT_RECORD";
    case TT_INCLUDE: return "TT_INCLUDE";
    case TT_DEFINE: return "TT_DEFINE";
    case TT_STRING: return "TT_STRING";
    case TT_SPECIFIER: return "TT_SPECIFIER";
    case TT_OTHER: return "TT_OTHER";
    // Takes a value outside the listed constants. A token type added to the tokenizer is shown
    // this way too until it gets a case above.
    default: return "(no type)";
  }
}

#include "lexer.h"  // after the tokenizer and type_name, which it uses

#endif
