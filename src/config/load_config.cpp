#include "config/load_config.h"

#include "config/areas/carbon_statements.h"
#include "config/ascii_text.h"
#include "config/message_origins.h"
#include "config/path_parts.h"
#include "config/read_state.h"
#include "config/read_statements.h"
#include "config/tried_places.h"
#include "platform/host_path.h"

namespace histsweep {

namespace {

// The outcome for a located file that could not be read.
LoadedConfig cannotOpen(Output& output) {
  output.print("Could not find config-file!\n");
  LoadedConfig loaded;
  loaded.outcome = LoadOutcome::cannotOpen;
  return loaded;
}

PlaceFault placeFault(const Status& status) {
  if (status.isNotFound()) return PlaceFault::missing;
  if (status.kind() == Status::Kind::notAFile) return PlaceFault::directory;
  return PlaceFault::unreadable;
}

// Whether what `open` gave for a candidate makes it count: it opened, or it opened and is no file
// or pipe that can be read (a device, a socket), which counts all the same.
bool counts(const Status& opened) {
  return opened.isOk() || opened.kind() == Status::Kind::notSupported;
}

// The search, trying each candidate with `open` (Status(path)) once: the first that counts is
// found; every one before it is tried.
template <typename Open>
ConfigSearch search(Host& host, const std::string& variable, const std::string& defaultName,
                    const std::optional<std::string>& namedFile,
                    UnreadableVariable unreadableVariable, Open open) {
  ConfigSearch search;
  const auto accepts = [&](const std::string& path) {
    const Status status = open(path);
    if (counts(status)) {
      search.found = path;
      return true;
    }
    search.tried.push_back(TriedPlace{path, placeFault(status)});
    return false;
  };
  if (namedFile) {
    accepts(*namedFile);
    return search;
  }
  const std::optional<std::string> named = host.environment(variable);
  if (!named) {
    search.tried.push_back(TriedPlace{variable, PlaceFault::unset});
  } else if (accepts(*named)) {
    return search;
  } else if (unreadableVariable == UnreadableVariable::endSearch) {
    search.endedAtVariable = true;
    return search;
  }
  if (accepts(defaultName)) return search;
  if (named) {
    const std::string_view directory = directoryPart(*named);
    if (!directory.empty()) accepts(std::string(directory) + defaultName);
  }
  return search;
}

// Whether the search found a file after it passed over a NODESETUP that names no readable one:
// the variable is the first place looked at.
bool passedOverVariable(const ConfigSearch& search) {
  return search.found && !search.tried.empty() && search.tried.front().fault != PlaceFault::unset;
}

// Says on standard error why the file found cannot be read.
void reportUnreadable(Output& output, const std::string& name, const Status& failure) {
  output.flush();
  output.printError("Could not read %s: %s\n", oneLine(hostPath(name)).c_str(),
                    unreadableText(failure).c_str());
}

}  // namespace

ConfigSearch searchConfigFile(Host& host, const std::string& variable,
                              const std::string& defaultName,
                              const std::optional<std::string>& namedFile,
                              UnreadableVariable unreadableVariable) {
  return search(host, variable, defaultName, namedFile, unreadableVariable,
                [&host](const std::string& path) { return host.canOpenForReading(path); });
}

std::optional<std::string> locateConfigFile(Host& host, const std::string& variable,
                                            const std::string& defaultName) {
  return searchConfigFile(host, variable, defaultName).found;
}

LoadedConfig loadConfig(Host& host, Output& output, const std::optional<std::string>& configFile,
                        UnreadableVariable unreadableVariable) {
  return loadConfig(host, output,
                    LoadOptions{configFile, unreadableVariable, DupeDirectoryCheck::exists});
}

LoadedConfig loadConfig(Host& host, Output& output, const LoadOptions& options) {
  const std::optional<std::string>& configFile = options.configFile;
  const UnreadableVariable unreadableVariable = options.unreadableVariable;
  LoadedConfig loaded;
  // Each candidate is opened once, and the one that counts is the file read.
  std::unique_ptr<TextSource> source;
  FileId id;
  Status opened;
  ConfigSearch found = search(host, "NODESETUP", "config", configFile, unreadableVariable,
                              [&](const std::string& path) {
                                opened = host.openTextFile(path, &source, &id);
                                return opened;
                              });
  const std::optional<std::string>& located = found.found;
  if (found.endedAtVariable) {
    loaded.outcome = LoadOutcome::unreadableVariable;
    loaded.tried = std::move(found.tried);
    return loaded;
  }
  if (!located) {
    output.print("Could not find Config-file\n");
    loaded.outcome = LoadOutcome::noConfigFile;
    loaded.tried = std::move(found.tried);
    return loaded;
  }
  if (unreadableVariable == UnreadableVariable::searchOnAndSay && passedOverVariable(found)) {
    output.flush();
    output.printError("%s: reading %s instead\n",
                      unreadableVariableText(found.tried.front()).c_str(),
                      oneLine(hostPath(*located)).c_str());
  }
  if (!opened.isOk()) {
    LoadedConfig unread = cannotOpen(output);
    reportUnreadable(output, *located, opened);
    return unread;
  }

  auto config = std::make_unique<Config>();
  ReadState state(host, output);
  state.home = host.environment("HOME");
  state.dupeDirectoryCheck = options.dupeDirectory;
  config->readFiles.push_back(*located);
  state.readFileNames.insert(asciiLowered(*located));
  state.openFiles.push_back(OpenConfigFile{ConfigText(std::move(source)), id, 1, {}, 0, *located});
  readStatements(state, *config);

  if (!state.mainFileFailure.isOk()) {
    LoadedConfig unread = cannotOpen(output);
    reportBrokenOff(output, *located, state.mainFileFailure);
    return unread;
  }

  if (state.configFailed) {
    output.print("Please correct above error(s) first!\n");
    output.flush();
    loaded.outcome = LoadOutcome::faulty;
    return loaded;
  }
  resolveCarbons(*config, output);
  if (!config->msgBaseDir) output.print("Warning: No msgBaseDir specified in config file!\n");
  if (!config->dupeHistoryDir) {
    output.print("Warning: No dupeHistoryDir specified in config file!\n");
  }
  loaded.outcome = LoadOutcome::loaded;
  loaded.config = std::move(config);
  loaded.dupeDirectory = std::move(state.dupeDirectory);
  return loaded;
}

}  // namespace histsweep
