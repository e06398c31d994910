#include "config/load_config.h"

#include "config/areas/carbon_statements.h"
#include "config/ascii_text.h"
#include "config/path_parts.h"
#include "config/read_state.h"
#include "config/read_statements.h"

namespace histsweep {

std::optional<std::string> locateConfigFile(Host& host, const std::string& variable,
                                            const std::string& defaultName) {
  const std::optional<std::string> named = host.environment(variable);
  if (named && host.canOpenForReading(*named).isOk()) return named;
  if (host.canOpenForReading(defaultName).isOk()) return defaultName;
  if (named) {
    const std::string_view directory = directoryPart(*named);
    if (!directory.empty()) {
      std::string beside = std::string(directory) + defaultName;
      if (host.canOpenForReading(beside).isOk()) return beside;
    }
  }
  return std::nullopt;
}

LoadedConfig loadConfig(Host& host, Output& output) {
  LoadedConfig loaded;
  const std::optional<std::string> located = locateConfigFile(host, "NODESETUP", "config");
  if (!located) {
    output.print("Could not find Config-file\n");
    loaded.outcome = LoadOutcome::noConfigFile;
    return loaded;
  }
  std::string text;
  FileId id;
  if (!host.readTextFile(*located, &text, &id).isOk()) {
    output.print("Could not find config-file!\n");
    loaded.outcome = LoadOutcome::cannotOpen;
    return loaded;
  }

  auto config = std::make_unique<Config>();
  ReadState state(host, output);
  state.home = host.environment("HOME");
  config->readFiles.push_back(*located);
  state.readFileNames.insert(asciiLowered(*located));
  state.openFiles.push_back(OpenConfigFile{ConfigText(std::move(text)), id, 1});
  readStatements(state, *config);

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
