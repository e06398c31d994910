#include "config/read_statements.h"

#include <algorithm>

#include "config/ascii_text.h"
#include "config/config_line.h"
#include "config/statement_dispatch.h"
#include "platform/host_path.h"

namespace histsweep {

// The files are a stack rather than a recursion, so that however deeply files include one
// another, reading needs no more than a piece of each of the innermost files' text
// (kConfigFilesHeldOpen) and the rest of each outer one.
void readStatements(ReadState& state, Config& config) {
  std::string scratch;  // a line whose "~" became the home directory
  while (!state.openFiles.empty()) {
    const std::size_t current = state.openFiles.size() - 1;
    OpenConfigFile& file = state.openFiles[current];
    std::string_view line;
    if (!readConfigLine(file.text, &line)) {
      // A file that breaks off is no configuration: the include fails as one that could not
      // be opened does, and a main file that breaks off is one that could not be read.
      if (!file.text.failure().isOk()) {
        if (current == 0) {
          state.mainFileFailure = file.text.failure();
        } else {
          const std::size_t before = state.origins.lines();
          state.output.print("Error 1 (line %d): %s\n", file.includedAtLine,
                             file.includedBy.c_str());
          reportBrokenOff(state.output, file.name, file.text.failure());
          state.configFailed = true;
          const OpenConfigFile& includer = state.openFiles[current - 1];
          state.origins.statementDone(StatementFile{includer.name, current > 1},
                                      file.includedAtLine, before);
        }
      }
      state.openFiles.pop_back();
      continue;
    }
    state.lineNumber = file.lineNumber;
    line = prepareConfigLine(line, state.home, &scratch);
    const std::size_t before = state.origins.lines();
    if (!line.empty()) handleStatement(state, config, line);  // may add a file to the stack
    OpenConfigFile& read = state.openFiles[current];
    state.origins.statementDone(StatementFile{read.name, current > 0}, read.lineNumber, before);
    ++read.lineNumber;
  }
}

namespace {

// Keeps the files read from their sources below kConfigFilesHeldOpen, so that one more may be
// opened. The files that read their rest into memory are always the outermost ones, so the
// files that hold their sources are the innermost, one after another.
void makeRoomForAnotherFile(std::vector<OpenConfigFile>& openFiles) {
  std::size_t holding = 0;
  for (auto file = openFiles.rbegin(); file != openFiles.rend() && file->text.holdsSource();
       ++file) {
    if (++holding == kConfigFilesHeldOpen) {
      file->text.readRestIntoMemory();
      return;
    }
  }
}

}  // namespace

void reportBrokenOff(Output& output, const std::string& name, const Status& failure) {
  output.flush();
  output.printError("Could not read %s to its end: %s\n", oneLine(hostPath(name)).c_str(),
                    failure.errorText().c_str());
}

int includeFile(ReadState& state, Config& config, RestOfLine rest) {
  if (!rest) return state.parameterMissing();
  std::string name(*rest);
  std::unique_ptr<TextSource> source;
  FileId id;
  makeRoomForAnotherFile(state.openFiles);
  const Status opened = state.host.openTextFile(name, &source, &id);
  if (!opened.isOk()) {
    state.origins.includeUnopened(name, opened);
    return 1;
  }

  std::string lowered = asciiLowered(name);
  const bool beingRead = std::any_of(state.openFiles.begin(), state.openFiles.end(),
                                     [&](const OpenConfigFile& file) { return file.id == id; });
  if (beingRead || state.readFileNames.contains(lowered)) {
    state.output.print("Line %d: WARNING: recursive include of file %s detected and fixed!\n",
                       state.lineNumber, name.c_str());
    return 0;
  }
  config.readFiles.push_back(name);
  state.readFileNames.insert(std::move(lowered));
  state.openFiles.push_back(OpenConfigFile{ConfigText(std::move(source)), id, 1,
                                           std::string(state.line), state.lineNumber, name});
  return 0;
}

}  // namespace histsweep
