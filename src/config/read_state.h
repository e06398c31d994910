// The state of reading one configuration: where reading is (the open files, the line number),
// the statement being handled (its keyword and word splitter), and whether any statement
// failed. One object, passed to every statement handler.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "config/areas/area.h"
#include "config/areas/link_word_cache.h"
#include "config/config_text.h"
#include "config/load_options.h"
#include "config/message_origins.h"
#include "config/word_stream.h"
#include "platform/host.h"
#include "platform/output.h"

namespace histsweep {

// A configuration file being read: its text, which file it is, and the line being read.
struct OpenConfigFile {
  ConfigText text;
  FileId id;
  int lineNumber = 1;
  // For an included file, the "include" statement that added it and its line number, which a
  // failure to read the file to its end is reported with; the main file has none.
  std::string includedBy;
  int includedAtLine = 0;
  std::string name;  // as the configuration names it; for the main file, the name it was found by
};

class ReadState {
 public:
  ReadState(Host& readHost, Output& readOutput)
      : host(readHost), origins(readOutput), output(origins) {}
  ReadState(const ReadState&) = delete;
  ReadState& operator=(const ReadState&) = delete;

  Host& host;
  // Every message passes through it on its way to the output the reading was given, which
  // tells the sysop which file a message of an included file is about.
  MessageOrigins origins;
  Output& output;
  std::optional<std::string> home;  // the HOME variable, for "~" at the start of a line

  int lineNumber = 0;          // the line being read, counted from 1 in every file
  std::string_view line;       // the statement being handled, prepared
  std::string currentKeyword;  // the keyword of the statement being handled, as written
  bool configFailed = false;   // set when any statement fails; never cleared
  Status mainFileFailure;      // why the main file could not be read to its end; ok when it was
  WordStream words;            // the statement being handled
  // The links of the area statement being read, before they move into the area, and the blocks
  // that the areas' link lists are placed in (the lists keep them after the reading ends).
  std::vector<AreaLink> areaLinks;
  AreaLinkBlocks areaLinkBlocks;
  LinkWordCache linkWords;  // the links that the link words read so far named

  // What a dupehistorydir statement does with its directory, and the directory it opened.
  DupeDirectoryCheck dupeDirectoryCheck = DupeDirectoryCheck::exists;
  std::unique_ptr<Directory> dupeDirectory;

  // The files being read, the main file first and the innermost include last.
  std::vector<OpenConfigFile> openFiles;
  // Every name in the configuration's readFiles, lower-cased, for the included-twice test.
  std::unordered_set<std::string> readFileNames;

  const char* keyword() const { return currentKeyword.c_str(); }

  // The messages that many statements share. Each prints its line and gives 1.
  // "Line %d: Parameter missing after %s!\n"
  int parameterMissing();
  // "Line %d: There is a parameter missing after %s!\n"
  int thereIsAParameterMissing();
  // "Line %d: There are parameters missing after %s!\n"
  int parametersMissing();
};

}  // namespace histsweep
