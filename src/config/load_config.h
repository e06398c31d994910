// Finding the configuration file and loading it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/load_options.h"
#include "platform/host.h"
#include "platform/output.h"

namespace histsweep {

// The first candidate that can be opened for reading: the value of the environment variable
// `variable`; `defaultName` in the current directory; and, when the variable's value holds a
// '\' or a '/', `defaultName` appended to the value up to and including the later of its last
// '\' and last '/' (kept as written, with that separator). Nothing when none opens. A probe for
// tools that want to know where the configuration is: what it finds may have changed by the time
// it is read, and loadConfig does not use it (it opens each candidate once and reads the one it
// accepts).
std::optional<std::string> locateConfigFile(Host& host, const std::string& variable,
                                            const std::string& defaultName);

// Why a place where the configuration was looked for did not count.
enum class PlaceFault {
  unset,       // the environment variable is not set
  missing,     // no file of that name (or a directory of the path is missing)
  directory,   // a directory
  unreadable,  // it exists but cannot be opened for reading
};

struct TriedPlace {
  std::string name;  // the path as written; the variable's name when it is unset
  PlaceFault fault;
};

// Where the search ended: the file found, and every place tried before it, in order.
struct ConfigSearch {
  std::optional<std::string> found;
  std::vector<TriedPlace> tried;
  bool endedAtVariable = false;  // UnreadableVariable::endSearch ended it at the variable's value
};

// The search of locateConfigFile, with the places that did not count. A `namedFile` (one named
// on the command line) is the only candidate: when it cannot be read, nothing is found and it is
// the one place tried; neither the variable nor `defaultName` is looked at.
ConfigSearch searchConfigFile(Host& host, const std::string& variable,
                              const std::string& defaultName,
                              const std::optional<std::string>& namedFile = std::nullopt,
                              UnreadableVariable unreadableVariable = UnreadableVariable::searchOn);

enum class LoadOutcome {
  loaded,        // the configuration is ready
  noConfigFile,  // no candidate could be opened: "Could not find Config-file\n" was printed
  cannotOpen,    // the located file could not be read: "Could not find config-file!\n"
  faulty,        // statements failed: their messages and "Please correct above error(s) first!\n"
  // NODESETUP names no file that can be read, and the load was told to end there
  // (UnreadableVariable::endSearch): nothing was printed, and no other candidate was tried.
  unreadableVariable,
};

struct LoadedConfig {
  LoadOutcome outcome = LoadOutcome::noConfigFile;
  std::unique_ptr<Config> config;  // set when loaded
  // For noConfigFile: every place looked at, and why not; for unreadableVariable: NODESETUP's
  // value alone.
  std::vector<TriedPlace> tried;
  // Under DupeDirectoryCheck::opened, for a loaded configuration with a dupeHistoryDir: that
  // directory, held open, or one whose every call fails as opening it did (unopenedDirectory).
  std::unique_ptr<Directory> dupeDirectory;
};

// Locates the configuration through NODESETUP and "config", opening each candidate once, in the
// order of searchConfigFile, and reads the one it accepts (a file opened then replaced is read as
// it was opened; a FIFO whose writer waits is read whole): every statement of it and of its
// includes, and, when no statement failed, binds the carbon-copy rules and prints the
// warnings for a missing msgBaseDir and dupeHistoryDir. Every message goes to standard output,
// as it always has. Standard error gets the lines that say more about them: a file (the main one
// or an included one) whose reading fails after it was opened adds "Could not read PATH to its
// end: SYSTEM ERROR\n", after the messages of that case; a candidate that opens but is no file or
// pipe (a device), which counts as the file found, gives cannotOpen and "Could not read PATH: not
// a file or a pipe\n"; after the messages of a statement of an included file, "Line N above is a
// line of the included file FILE\n", and after an include that cannot be opened, "Could not open
// NAME, included at line N of FILE: WHY\n". A `configFile` is the one file read, whatever NODESETUP
// says; without it, `unreadableVariable` says what a NODESETUP that names no readable file does.
// The loaded configuration's first readFiles entry is the name of the file read, as it was found.
LoadedConfig loadConfig(Host& host, Output& output,
                        const std::optional<std::string>& configFile = std::nullopt,
                        UnreadableVariable unreadableVariable = UnreadableVariable::searchOn);
// The same, as `options` ask.
LoadedConfig loadConfig(Host& host, Output& output, const LoadOptions& options);

}  // namespace histsweep
