// The word splitter of one statement. The dispatcher splits the keyword off, and restOfLine and
// the handlers that read word by word go on from where the previous split stopped, so that an
// area statement, its options and its description all read from one stream.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace histsweep {

// What follows a keyword: absent when nothing but blanks and tabs follows it.
using RestOfLine = std::optional<std::string_view>;

constexpr std::string_view kBlankOrTab = " \t";
constexpr std::string_view kBlank = " ";

class WordStream {
 public:
  void reset(std::string_view text) {
    text_ = text;
    position_ = 0;
  }

  // Skips delimiters, then gives the characters up to the next delimiter and moves past that
  // one delimiter. Nothing at the end of the text.
  std::optional<std::string_view> nextWord(std::string_view delimiters = kBlankOrTab);

  // Everything from the current position to the end of the text, leading blanks and tabs
  // skipped; nothing when that is empty. Word reading goes on from the start of the result.
  RestOfLine restOfLine();

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace histsweep
