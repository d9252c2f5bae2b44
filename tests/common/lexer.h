// Runs a tokenizer over a string held in memory: the part of the tokenizer
// tests that both programs share.  The including header first declares the
// program's vesk_get_token (its tokenizer.h) and defines type_name.
#ifndef VESK_TESTS_LEXER_H
#define VESK_TESTS_LEXER_H

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "reader.h"
#include "token.h"

// What one call of vesk_get_token left behind.
struct Lexed {
  int result;
  int type;
  std::string text;
  int newlines;

  bool operator==(const Lexed &) const = default;
};

const char *type_name(int type);

inline std::ostream &operator<<(std::ostream &os, const Lexed &t) {
  os << "{" << t.result << ", " << type_name(t.type) << ", \"";
  if (t.text.size() > 60)
    os << t.text.substr(0, 30) << "...(" << t.text.size() << " chars)";
  else
    for (unsigned char c : t.text)
      if (c < 0x20 || c >= 0x7f) {
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02x", c);
        os << hex;
      } else {
        os << c;
      }
  return os << "\", " << t.newlines << "}";
}

// The input stays alive as long as the stream that reads it.
class Lexer {
 public:
  explicit Lexer(std::string input) : input_(std::move(input)) {
    input_.reserve(1);  // fmemopen wants a buffer, also for the empty input
    fp_ = fmemopen(input_.data(), input_.size(), "r");
    if (fp_) in_ = vesk_new_reader(fp_, "test input");
    xt_ = vesk_create_token();
  }
  ~Lexer() {
    vesk_destroy_token(xt_);
    vesk_free_reader(in_);
    if (fp_) fclose(fp_);
  }
  Lexer(const Lexer &) = delete;
  Lexer &operator=(const Lexer &) = delete;

  bool ok() const { return fp_ != nullptr; }
  vesk_token *token() { return xt_; }
  vesk_reader *reader() { return in_; }

  // The place of the token read last.
  vesk_position position() { return vesk_token_position(in_, xt_); }

  Lexed next() {
    int result = vesk_get_token(in_, xt_);
    return {result, xt_->type, std::string(xt_->string), xt_->newlines};
  }

  // Every call up to and including the first that reports the end.
  std::vector<Lexed> all() {
    std::vector<Lexed> calls;
    do calls.push_back(next());
    while (calls.back().result != -1 && calls.size() < 100000);
    return calls;
  }

 private:
  std::string input_;
  FILE *fp_ = nullptr;
  vesk_reader *in_ = nullptr;
  vesk_token *xt_ = nullptr;
};

// Joins its parts; written with += because g++ 12 warns falsely (-Wrestrict)
// about a literal added in front of a std::string.
template <typename... Parts>
std::string cat(const Parts &...parts) {
  std::string s;
  (s += ... += parts);
  return s;
}

inline Lexed end_of_input(int newlines) { return {-1, -1, "", newlines}; }  // -1: TT_UNKNOWN in both programs

inline Lexed tok(int type, const std::string &text, int newlines = 0) {
  return {static_cast<int>(text.size()), type, text, newlines};
}

#endif
