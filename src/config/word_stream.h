// The word splitter of one statement. The dispatcher splits the keyword off, and restOfLine and
// the handlers that read word by word go on from where the previous split stopped, so that an
// area statement, its options and its description all read from one stream.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace histsweep {

// What follows a keyword: absent when nothing but blanks and tabs follows it.
using RestOfLine = std::optional<std::string_view>;

constexpr std::string_view kBlankOrTab = " \t";
constexpr std::string_view kBlank = " ";

namespace word_scan {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The index of the first blank or tab at or after `from`, or the size of the text. Words are
// short but many, and lines long: eight characters are tested at a time. (The high bit is set
// in the first byte of a block below 0x21, and perhaps in later ones; the control characters
// below a blank that are no delimiter are rare, and the characters from the first such byte on
// are compared one by one.)
inline std::size_t findBlankOrTab(std::string_view text, std::size_t from) {
  std::size_t i = from;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= text.size(); i += 8) {
      std::uint64_t block;
      std::memcpy(&block, text.data() + i, sizeof block);
      const std::uint64_t below = (block - kEveryByte * 0x21) & ~block & kHighBits;
      if (below != 0) {
        i += static_cast<std::size_t>(std::countr_zero(below)) / 8;
        break;
      }
    }
  }
  while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
  return i;
}

}  // namespace word_scan

class WordStream {
 public:
  void reset(std::string_view text) {
    text_ = text;
    position_ = 0;
  }

  // Skips delimiters, then gives the characters up to the next delimiter and moves past that
  // one delimiter. Nothing at the end of the text. Blanks and tabs, the delimiters of most
  // statements and of every area statement's thirty or so words, are split here, inline.
  std::optional<std::string_view> nextWord(std::string_view delimiters = kBlankOrTab) {
    if (delimiters.size() != 2 || delimiters[0] != ' ' || delimiters[1] != '\t') {
      return nextWordOf(delimiters);
    }
    std::size_t begin = position_;
    while (begin < text_.size() && (text_[begin] == ' ' || text_[begin] == '\t')) ++begin;
    if (begin == text_.size()) return wordAt(begin, begin);
    return wordAt(begin, word_scan::findBlankOrTab(text_, begin + 1));
  }

  // Everything from the current position to the end of the text, leading blanks and tabs
  // skipped; nothing when that is empty. Word reading goes on from the start of the result.
  RestOfLine restOfLine();

 private:
  // nextWord for any other delimiters.
  std::optional<std::string_view> nextWordOf(std::string_view delimiters);
  // The word from `begin` to `end`, reading on past the one delimiter that ended it, if any;
  // nothing when `begin` is the end of the text.
  std::optional<std::string_view> wordAt(std::size_t begin, std::size_t end) {
    if (begin == text_.size()) {
      position_ = begin;
      return std::nullopt;
    }
    position_ = end == text_.size() ? end : end + 1;
    return std::string_view(text_.data() + begin, end - begin);
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace histsweep
