#include "config/word_stream.h"

#include <utility>

namespace histsweep {
namespace {

// Where the word that starts at or after `position` begins and ends; begin is the size of the
// text when no word is left. The delimiter sets are one or two characters: a comparison with
// each of them beats a search of the set for every character of the line.
template <typename IsDelimiter>
std::pair<std::size_t, std::size_t> findWord(std::string_view text, std::size_t position,
                                             IsDelimiter isDelimiter) {
  std::size_t begin = position;
  while (begin < text.size() && isDelimiter(text[begin])) ++begin;
  std::size_t end = begin;
  while (end < text.size() && !isDelimiter(text[end])) ++end;
  return {begin, end};
}

std::pair<std::size_t, std::size_t> findWord(std::string_view text, std::size_t position,
                                             std::string_view delimiters) {
  if (delimiters.size() == 1) {
    return findWord(text, position, [d = delimiters[0]](char c) { return c == d; });
  }
  if (delimiters.size() == 2) {
    return findWord(text, position,
                    [d = delimiters[0], e = delimiters[1]](char c) { return c == d || c == e; });
  }
  return findWord(text, position,
                  [delimiters](char c) { return delimiters.find(c) != std::string_view::npos; });
}

}  // namespace

std::optional<std::string_view> WordStream::nextWord(std::string_view delimiters) {
  const auto [begin, end] = findWord(text_, position_, delimiters);
  if (begin == text_.size()) {
    position_ = text_.size();
    return std::nullopt;
  }
  // Past the one delimiter that ended the word, if any.
  position_ = end == text_.size() ? end : end + 1;
  return text_.substr(begin, end - begin);
}

RestOfLine WordStream::restOfLine() {
  std::size_t begin = position_;
  while (begin < text_.size() && (text_[begin] == ' ' || text_[begin] == '\t')) ++begin;
  position_ = begin;
  if (begin == text_.size()) return std::nullopt;
  return text_.substr(begin);
}

}  // namespace histsweep
