#include "config/word_stream.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace histsweep {
namespace {

using word_scan::kEveryByte;
using word_scan::kHighBits;

// The high bit set in the first byte of `block` that equals `c`, and perhaps in later ones; zero
// when no byte does. (A byte equal to c is a zero byte of block ^ c...c; subtracting 1 from
// every byte sets the high bit of a zero byte first, and a borrow only runs upwards.)
std::uint64_t firstEqualByte(std::uint64_t block, char c) {
  const std::uint64_t x = block ^ (kEveryByte * static_cast<unsigned char>(c));
  return (x - kEveryByte) & ~x & kHighBits;
}

// The index of the first `d` or `e` at or after `from`, or the size of the text. Words are
// short but many, and lines long: eight characters are compared at a time.
std::size_t findEither(std::string_view text, std::size_t from, char d, char e) {
  std::size_t i = from;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= text.size(); i += 8) {
      std::uint64_t block;
      std::memcpy(&block, text.data() + i, sizeof block);
      const std::uint64_t found = firstEqualByte(block, d) | firstEqualByte(block, e);
      if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(found)) / 8;
    }
  }
  while (i < text.size() && text[i] != d && text[i] != e) ++i;
  return i;
}

// Where the word that starts at or after `position` begins and ends; begin is the size of the
// text when no word is left. The delimiter sets are one or two characters (blanks and tabs
// are split by nextWord itself).
std::pair<std::size_t, std::size_t> findWord(std::string_view text, std::size_t position,
                                             std::string_view delimiters) {
  if (delimiters.size() == 1 || delimiters.size() == 2) {
    const char d = delimiters.front();
    const char e = delimiters.back();
    std::size_t begin = position;
    while (begin < text.size() && (text[begin] == d || text[begin] == e)) ++begin;
    return {begin, findEither(text, begin, d, e)};
  }
  auto isDelimiter = [delimiters](char c) { return delimiters.find(c) != std::string_view::npos; };
  std::size_t begin = position;
  while (begin < text.size() && isDelimiter(text[begin])) ++begin;
  std::size_t end = begin;
  while (end < text.size() && !isDelimiter(text[end])) ++end;
  return {begin, end};
}

}  // namespace

std::optional<std::string_view> WordStream::nextWordOf(std::string_view delimiters) {
  const auto [begin, end] = findWord(text_, position_, delimiters);
  return wordAt(begin, end);
}

RestOfLine WordStream::restOfLine() {
  std::size_t begin = position_;
  while (begin < text_.size() && (text_[begin] == ' ' || text_[begin] == '\t')) ++begin;
  position_ = begin;
  if (begin == text_.size()) return std::nullopt;
  return std::string_view(text_.data() + begin, text_.size() - begin);
}

}  // namespace histsweep
