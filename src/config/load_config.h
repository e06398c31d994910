// Finding the configuration file and loading it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "config/config.h"
#include "platform/host.h"
#include "platform/output.h"

namespace histsweep {

// The first candidate that can be opened for reading: the value of the environment variable
// `variable`; `defaultName` in the current directory; and, when the variable's value holds a
// '\' or a '/', `defaultName` appended to the value up to and including the later of its last
// '\' and last '/' (kept as written, with that separator). Nothing when none opens.
std::optional<std::string> locateConfigFile(Host& host, const std::string& variable,
                                            const std::string& defaultName);

enum class LoadOutcome {
  loaded,        // the configuration is ready
  noConfigFile,  // no candidate could be opened: "Could not find Config-file\n" was printed
  cannotOpen,    // the located file could not be read: "Could not find config-file!\n"
  faulty,        // statements failed: their messages and "Please correct above error(s) first!\n"
};

struct LoadedConfig {
  LoadOutcome outcome = LoadOutcome::noConfigFile;
  std::unique_ptr<Config> config;  // set when loaded
};

// Locates the configuration through NODESETUP and "config", reads every statement of it and
// of its includes, and, when no statement failed, binds the carbon-copy rules and prints the
// warnings for a missing msgBaseDir and dupeHistoryDir. Every message goes to standard output.
LoadedConfig loadConfig(Host& host, Output& output);

}  // namespace histsweep
