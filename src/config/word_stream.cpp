#include "config/word_stream.h"

namespace histsweep {
namespace {

// The delimiter sets are one or two characters: a plain loop over them beats a search of the
// set for every character of the line.
bool isDelimiter(char c, std::string_view delimiters) {
  for (char delimiter : delimiters) {
    if (c == delimiter) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string_view> WordStream::nextWord(std::string_view delimiters) {
  std::size_t start = position_;
  while (start < text_.size() && isDelimiter(text_[start], delimiters)) ++start;
  if (start == text_.size()) {
    position_ = text_.size();
    return std::nullopt;
  }
  std::size_t end = start + 1;
  while (end < text_.size() && !isDelimiter(text_[end], delimiters)) ++end;
  if (end == text_.size()) {
    position_ = text_.size();
    return text_.substr(start);
  }
  position_ = end + 1;
  return text_.substr(start, end - start);
}

RestOfLine WordStream::restOfLine() {
  std::size_t start = position_;
  while (start < text_.size() && isDelimiter(text_[start], kBlankOrTab)) ++start;
  if (start == text_.size()) {
    position_ = text_.size();
    return std::nullopt;
  }
  position_ = start;
  return text_.substr(start);
}

}  // namespace histsweep
