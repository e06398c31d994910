#include "config/config_text.h"

namespace histsweep {

std::string_view ConfigText::nextPhysicalLine() {
  const std::size_t start = position_;
  // One search per line, from where the line starts: reading stays linear in the length of
  // the text, however long a line is.
  const std::size_t lineFeed = text_.find('\n', start);
  position_ = lineFeed == std::string::npos ? text_.size() : lineFeed + 1;
  return std::string_view(text_).substr(start, position_ - start);
}

bool readConfigLine(ConfigText& file, std::string& line) {
  std::string_view physical = file.nextPhysicalLine();
  if (physical.empty()) return false;
  if (physical.back() == '\n') physical.remove_suffix(1);
  const std::size_t nul = physical.find('\0');
  if (nul != std::string_view::npos) physical = physical.substr(0, nul);
  line.assign(physical);
  return true;
}

}  // namespace histsweep
