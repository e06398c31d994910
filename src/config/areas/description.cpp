#include "config/areas/description.h"

namespace histsweep {

std::optional<std::string> parseDescription(ReadState& state) {
  std::string text;
  std::size_t total = 0;
  for (;;) {
    std::optional<std::string_view> word = state.words.nextWord(kBlank);
    if (!word) {
      state.output.print("Line %d: Error in area description!\n", state.lineNumber);
      return std::nullopt;
    }
    total += word->size();
    if (total > kDescriptionLimit) {
      state.output.print("Line %d: Area description too large!\n", state.lineNumber);
      return std::nullopt;
    }
    text.append(*word).push_back(' ');
    if (word->back() == '"') break;
  }
  // Without the first character and the closing quote with the blank after it; a lone double
  // quote is the empty description.
  if (text.size() < 3) return std::string();
  return text.substr(1, text.size() - 3);
}

}  // namespace histsweep
