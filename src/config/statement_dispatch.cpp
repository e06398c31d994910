#include "config/statement_dispatch.h"

#include <unordered_map>

#include "config/ascii_text.h"

namespace histsweep {

const Keyword* findKeyword(std::string_view word) {
  static const std::unordered_map<std::string, const Keyword*> byName = [] {
    std::unordered_map<std::string, const Keyword*> names;
    for (const Keyword& keyword : keywordTable()) {
      names.emplace(asciiLowered(keyword.name), &keyword);  // the first of a name wins
    }
    return names;
  }();
  auto found = byName.find(asciiLowered(word));
  return found == byName.end() ? nullptr : found->second;
}

int handleStatement(ReadState& state, Config& config, std::string_view line) {
  state.line = line;
  state.words.reset(line);
  state.currentKeyword = std::string(state.words.nextWord(kBlankOrTab).value_or(""));
  const Keyword* keyword = findKeyword(state.currentKeyword);
  if (keyword == nullptr || keyword->handler == nullptr) {
    state.output.print("Unrecognized line(%d): %s\n", state.lineNumber, std::string(line).c_str());
    return 0;
  }
  const int result = keyword->handler(state, config, state.words.restOfLine());
  if (result != 0) {
    state.output.print("Error %d (line %d): %s\n", result, state.lineNumber,
                       keyword->hidesValue ? state.keyword() : std::string(line).c_str());
    state.configFailed = true;
  }
  return result;
}

}  // namespace histsweep
