// What a load of the configuration is asked for.
#pragma once

#include <optional>
#include <string>

namespace histsweep {

// What the search does with a variable that is set but names no file that can be read.
enum class UnreadableVariable {
  searchOn,  // the other candidates are tried, as locateConfigFile does
  // The same, and when a later candidate is read, one line on standard error says first that
  // the variable's file was passed over: "NODESETUP names PATH, which cannot be read (WHY):
  // reading FILE instead\n".
  searchOnAndSay,
  endSearch,  // nothing else is tried: the search ends with the variable's value alone tried
};

// What the load does with the directory that a dupehistorydir statement names.
enum class DupeDirectoryCheck {
  // Checks that it can be listed, as every statement that names a directory does; a tool that
  // opens it later resolves its path again.
  exists,
  // Opens it (Host::openDirectory, which resolves the path safely) and keeps it open, the one
  // resolution of its path for the run: a path that cannot be opened is the statement's fault as
  // with `exists`; one refused as unsafe is not, and the refusal is the directory's every call's.
  opened,
};

// What a load is asked for.
struct LoadOptions {
  std::optional<std::string> configFile;  // the one file read, whatever NODESETUP says
  // Without a configFile: what a NODESETUP that names no readable file does.
  UnreadableVariable unreadableVariable = UnreadableVariable::searchOn;
  DupeDirectoryCheck dupeDirectory = DupeDirectoryCheck::exists;
};

}  // namespace histsweep
