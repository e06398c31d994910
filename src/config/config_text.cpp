#include "config/config_text.h"

#include <algorithm>
#include <string_view>

namespace histsweep {

std::size_t ConfigText::readPiece(std::string& line, std::size_t limit) {
  const std::size_t available = std::min(limit, text_.size() - position_);
  // Only the piece itself is searched: a search to the end of a long line for every piece
  // would make reading the line quadratic in its length.
  const std::size_t lineFeed = std::string_view(text_).substr(position_, available).find('\n');
  const std::size_t length = lineFeed == std::string_view::npos ? available : lineFeed + 1;
  line.append(text_, position_, length);
  position_ += length;
  return length;
}

std::optional<std::string> readConfigLine(ConfigText& file) {
  std::string line;
  if (file.readPiece(line, kLinePieceSize) == 0) return std::nullopt;
  while (line.back() != '\n' && line.size() % kLinePieceSize == 0) {
    if (file.readPiece(line, kLinePieceSize) == 0 || line.back() == '\n') break;
  }
  if (line.back() == '\n') line.pop_back();
  const std::size_t nul = line.find('\0');
  if (nul != std::string::npos) line.resize(nul);
  return line;
}

}  // namespace histsweep
