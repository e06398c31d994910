#include "config/read_statements.h"

#include <algorithm>

#include "config/ascii_text.h"
#include "config/config_line.h"
#include "config/statement_dispatch.h"

namespace histsweep {

// The files are a stack rather than a recursion, so that however deeply files include one
// another, reading needs no more than the memory of their texts.
void readStatements(ReadState& state, Config& config) {
  std::string line;  // one buffer for every line, so that a line costs no allocation
  while (!state.openFiles.empty()) {
    const std::size_t current = state.openFiles.size() - 1;
    if (!readConfigLine(state.openFiles[current].text, line)) {
      state.openFiles.pop_back();
      continue;
    }
    state.lineNumber = state.openFiles[current].lineNumber;
    prepareConfigLine(line, state.home);
    if (!line.empty()) handleStatement(state, config, line);
    ++state.openFiles[current].lineNumber;
  }
}

int includeFile(ReadState& state, Config& config, RestOfLine rest) {
  if (!rest) return state.parameterMissing();
  std::string name(*rest);
  std::string text;
  FileId id;
  if (!state.host.readTextFile(name, &text, &id).isOk()) return 1;

  std::string lowered = asciiLowered(name);
  const bool beingRead = std::any_of(state.openFiles.begin(), state.openFiles.end(),
                                     [&](const OpenConfigFile& file) { return file.id == id; });
  if (beingRead || state.readFileNames.contains(lowered)) {
    state.output.print("Line %d: WARNING: recursive include of file %s detected and fixed!\n",
                       state.lineNumber, name.c_str());
    return 0;
  }
  config.readFiles.push_back(std::move(name));
  state.readFileNames.insert(std::move(lowered));
  state.openFiles.push_back(OpenConfigFile{ConfigText(std::move(text)), id, 1});
  return 0;
}

}  // namespace histsweep
