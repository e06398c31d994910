#include "config/load_config.h"

#include "config/areas/carbon_statements.h"
#include "config/ascii_text.h"
#include "config/path_parts.h"
#include "config/read_state.h"
#include "config/read_statements.h"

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

// Whether `path` counts; when not, it joins the places tried.
bool accepts(Host& host, const std::string& path, ConfigSearch* search) {
  const Status status = host.canOpenForReading(path);
  if (status.isOk()) {
    search->found = path;
    return true;
  }
  search->tried.push_back(TriedPlace{path, placeFault(status)});
  return false;
}

}  // namespace

ConfigSearch searchConfigFile(Host& host, const std::string& variable,
                              const std::string& defaultName,
                              const std::optional<std::string>& namedFile,
                              UnreadableVariable unreadableVariable) {
  ConfigSearch search;
  if (namedFile) {
    accepts(host, *namedFile, &search);
    return search;
  }
  const std::optional<std::string> named = host.environment(variable);
  if (!named) {
    search.tried.push_back(TriedPlace{variable, PlaceFault::unset});
  } else if (accepts(host, *named, &search)) {
    return search;
  } else if (unreadableVariable == UnreadableVariable::endSearch) {
    search.endedAtVariable = true;
    return search;
  }
  if (accepts(host, defaultName, &search)) return search;
  if (named) {
    const std::string_view directory = directoryPart(*named);
    if (!directory.empty()) accepts(host, std::string(directory) + defaultName, &search);
  }
  return search;
}

std::optional<std::string> locateConfigFile(Host& host, const std::string& variable,
                                            const std::string& defaultName) {
  return searchConfigFile(host, variable, defaultName).found;
}

LoadedConfig loadConfig(Host& host, Output& output, const std::optional<std::string>& configFile,
                        UnreadableVariable unreadableVariable) {
  LoadedConfig loaded;
  ConfigSearch search =
      searchConfigFile(host, "NODESETUP", "config", configFile, unreadableVariable);
  const std::optional<std::string>& located = search.found;
  if (search.endedAtVariable) {
    loaded.outcome = LoadOutcome::unreadableVariable;
    loaded.tried = std::move(search.tried);
    return loaded;
  }
  if (!located) {
    output.print("Could not find Config-file\n");
    loaded.outcome = LoadOutcome::noConfigFile;
    loaded.tried = std::move(search.tried);
    return loaded;
  }
  std::unique_ptr<TextSource> source;
  FileId id;
  if (!host.openTextFile(*located, &source, &id).isOk()) return cannotOpen(output);

  auto config = std::make_unique<Config>();
  ReadState state(host, output);
  state.home = host.environment("HOME");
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
  return loaded;
}

}  // namespace histsweep
