#include "config/config_text.h"

#include <algorithm>
#include <cstring>

namespace histsweep {

bool ConfigText::readMore() {
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    scanned_ -= begin_;
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() - end_ < piece_) buffer_.resize(std::max(end_ + piece_, buffer_.size() * 2));
  const std::size_t room = buffer_.size() - end_;
  std::size_t got = 0;
  failure_ = source_->read(buffer_.data() + end_, room, &got);
  if (!failure_.isOk()) {
    ended_ = true;
    return false;
  }
  end_ += got;
  if (got == 0) ended_ = true;
  if (got == room) piece_ = std::min(piece_ * 2, kLargestPiece);
  return true;
}

std::optional<std::string_view> ConfigText::nextPhysicalLine() {
  if (!failure_.isOk()) return std::nullopt;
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
    if (!readMore()) return std::nullopt;
  }
  if (begin_ == end_) return std::nullopt;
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
