// The text of one configuration file and the reading of its lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace histsweep {

// A configuration file's text, already read as DOS text (host.h), with a reading position.
class ConfigText {
 public:
  explicit ConfigText(std::string text) : text_(std::move(text)) {}

  // Appends up to `limit` characters to `line`, stopping after a line feed. Gives the number
  // of characters appended: 0 at the end of the text.
  std::size_t readPiece(std::string& line, std::size_t limit);

 private:
  std::string text_;
  std::size_t position_ = 0;
};

// Lines are read in pieces of this many characters; a line may be of any length.
constexpr std::size_t kLinePieceSize = 80;

// The next line without its line feed, or nothing at the end of the file. The last line needs
// no line feed. A NUL byte ends the line's text: the rest of that physical line is skipped, so
// that the following lines keep their numbers.
std::optional<std::string> readConfigLine(ConfigText& file);

}  // namespace histsweep
