#include "config/config_text.h"

#include <algorithm>
#include <cstring>

namespace histsweep {

void ConfigText::readMore() {
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    scanned_ -= begin_;
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() - end_ < piece_) buffer_.resize(std::max(end_ + piece_, buffer_.size() * 2));
  std::size_t got = 0;
  failure_ = source_->read(buffer_.data() + end_, piece_, &got);
  if (!failure_.isOk()) {
    ended_ = true;
    return;
  }
  end_ += got;
  if (got == 0) {
    ended_ = true;
  } else {
    piece_ = std::min(piece_ * 2, kLargestPiece);
  }
}

void ConfigText::readRestIntoMemory() {
  if (!source_) return;
  while (!ended_) readMore();
  // Only the rest is held, in a buffer of its size: many files may wait like this at once.
  buffer_ = std::vector<char>(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
                              buffer_.begin() + static_cast<std::ptrdiff_t>(end_));
  scanned_ -= begin_;
  end_ -= begin_;
  begin_ = 0;
  source_.reset();
}

std::optional<std::string_view> ConfigText::nextPhysicalLine() {
  for (;;) {
    // One search over each character, wherever the pieces end: reading stays linear in the
    // length of the text, however long a line is.
    const void* lineFeed =
        scanned_ < end_ ? std::memchr(buffer_.data() + scanned_, '\n', end_ - scanned_) : nullptr;
    if (lineFeed != nullptr) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - buffer_.data());
      const std::string_view line(buffer_.data() + begin_, at - begin_);
      begin_ = scanned_ = at + 1;
      return line;
    }
    scanned_ = end_;
    if (ended_) break;
    readMore();
  }
  // What follows the last line feed is the last line, unless a failure cut it off.
  if (!failure_.isOk() || begin_ == end_) return std::nullopt;
  const std::string_view last(buffer_.data() + begin_, end_ - begin_);
  begin_ = scanned_ = end_;
  return last;
}

bool readConfigLine(ConfigText& file, std::string_view* line) {
  std::optional<std::string_view> physical = file.nextPhysicalLine();
  if (!physical) return false;
  const std::size_t nul = physical->find('\0');
  *line = nul == std::string_view::npos ? *physical : physical->substr(0, nul);
  return true;
}

}  // namespace histsweep
