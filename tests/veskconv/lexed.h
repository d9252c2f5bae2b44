// Runs the converter's tokenizer over a string held in memory.
#ifndef VESK_TESTS_LEXED_H
#define VESK_TESTS_LEXED_H

#include "tokenizer.h"

inline const char *type_name(int type) {
  switch (type) {
    case TT_UNKNOWN: return "TT_UNKNOWN";
    case TT_BACKSLASH: return "TT_BACKSLASH";
    case TT_LEFT_BRACE: return "TT_LEFT_BRACE";
    case TT_RIGHT_BRACE: return "TT_RIGHT_BRACE";
    case TT_LEFT_BRACKET: return "TT_LEFT_BRACKET";
    case TT_RIGHT_BRACKET: return "TT_RIGHT_BRACKET";
    case TT_COLON: return "TT_COLON";
    case TT_EQUAL: return "TT_EQUAL";
    case TT_GREATER_THAN: return "TT_GREATER_THAN";
    case TT_LESS_THAN: return "TT_LESS_THAN";
    case TT_STRING: return "TT_STRING";
    case TT_INTEGER: return "TT_INTEGER";
    case TT_FLOAT: return "TT_FLOAT";
    case TT_SPECIFIER: return "TT_SPECIFIER";
    default: return "(no type)";
  }
}

#include "lexer.h"  // after the tokenizer and type_name, which it uses

#endif
