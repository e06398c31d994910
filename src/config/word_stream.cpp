#include "config/word_stream.h"

namespace histsweep {

std::optional<std::string_view> WordStream::nextWord(std::string_view delimiters) {
  std::size_t start = text_.find_first_not_of(delimiters, position_);
  if (start == std::string_view::npos) {
    position_ = text_.size();
    return std::nullopt;
  }
  std::size_t end = text_.find_first_of(delimiters, start);
  if (end == std::string_view::npos) {
    position_ = text_.size();
    return text_.substr(start);
  }
  position_ = end + 1;
  return text_.substr(start, end - start);
}

RestOfLine WordStream::restOfLine() {
  std::size_t start = text_.find_first_not_of(kBlankOrTab, position_);
  if (start == std::string_view::npos) {
    position_ = text_.size();
    return std::nullopt;
  }
  position_ = start;
  return text_.substr(start);
}

}  // namespace histsweep
