// The text of one configuration file and the reading of its lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace histsweep {

// A configuration file's text, already read as DOS text (host.h), with a reading position.
class ConfigText {
 public:
  explicit ConfigText(std::string text) : text_(std::move(text)) {}

  // The characters from the reading position up to and including the next line feed, or up to
  // the end of the text when no line feed follows; the position moves past them. Empty at the
  // end of the text. The view lives as long as this object.
  std::string_view nextPhysicalLine();

 private:
  std::string text_;
  std::size_t position_ = 0;
};

// Reads the next line into `line`, without its line feed, and gives true; gives false at the
// end of the file. The last line needs no line feed; a line may be of any length. A NUL byte
// ends the line's text: the rest of that physical line is skipped, so that the following lines
// keep their numbers. `line` is overwritten, so that one buffer serves every line.
bool readConfigLine(ConfigText& file, std::string& line);

}  // namespace histsweep
