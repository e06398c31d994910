#include "driver/driver.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "config/load_config.h"
#include "config/tried_places.h"
#include "driver/area_walk.h"
#include "driver/report_line.h"
#include "driver/stopped_run.h"
#include "driver/version.h"
#include "platform/host_path.h"

namespace histsweep {
namespace {

// Passes everything on to `target`, noting whether anything was written and counting the
// messages: the lines written to standard output.
class WatchedOutput final : public Output {
 public:
  explicit WatchedOutput(Output& target) : target_(target) {}
  void write(Stream stream, std::string_view text) override {
    wrote_ = wrote_ || !text.empty();
    if (stream == Stream::standardOutput) {
      messages_ += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    target_.write(stream, text);
  }
  void flush() override { target_.flush(); }
  bool wrote() const { return wrote_; }
  std::size_t messages() const { return messages_; }

 private:
  Output& target_;
  bool wrote_ = false;
  std::size_t messages_ = 0;
};

// Says what is wrong with the arguments, one line each on standard error. Gives 1 when any
// is: an unknown option, an operand, an option without its value or with a bad one.
int reportArguments(Output& output, const Options& options) {
  for (const std::string& fault : options.faults) output.printError("%s\n", fault.c_str());
  return options.faults.empty() ? 0 : 1;
}

// The file read, as it was found, as the host writes it.
std::string configFile(const Config& config) { return hostPath(config.readFiles.front()); }

// One line on standard error: every place where the configuration was looked for, and why it
// did not count.
void reportTriedPlaces(Output& output, const std::vector<TriedPlace>& tried) {
  std::string places;
  for (const TriedPlace& place : tried) {
    if (!places.empty()) places += ", ";
    places += placeName(place);
    places += std::string(" (") + placeFaultText(place.fault) + ")";
  }
  output.flush();
  output.printError("Looked for the configuration at: %s\n", places.c_str());
}

// The echo areas that the walk of a purge goes through.
std::size_t echoAreasWithDupeChecking(const Config& config) {
  std::size_t withDupeChecking = 0;
  for (const Area& area : config.echoAreas) {
    if (area.dupeCheck != DupeCheck::off) ++withDupeChecking;
  }
  return withDupeChecking;
}

// The closing line of --check: what the walk of a purge would go through, and the file read.
void reportCheck(Output& output, const Config& config) {
  const std::size_t withDupeChecking = echoAreasWithDupeChecking(config);
  const std::string directory =
      config.dupeHistoryDir ? fieldValue(hostPath(*config.dupeHistoryDir)) : std::string("none");
  output.print("check: echo-areas=%zu dupe-checking=%zu dupe-directory=%s config=%s\n",
               config.echoAreas.size(), withDupeChecking, directory.c_str(),
               fieldValue(configFile(config)).c_str());
}

}  // namespace

int runHistSweep(Host& host, Output& output, const Options& options) {
  if (reportArguments(output, options) != 0) return 1;
  const Action action = chosenAction(options);
  switch (action) {
    case Action::showHelp:
      output.print("%s", usageText());
      return 0;
    case Action::showVersion:
      output.print("histSweep v%d.%d.%d\n", kVersionMajor, kVersionMinor, kVersionPatch);
      return 0;
    case Action::checkConfig:
    case Action::dryRun:
    case Action::purge:
      break;
  }

  // From here on a stop signal ends the run at a safe point, saying what it did.
  host.catchStopSignals();
  output.print("histSweep v%d.%d.%d\n\n", kVersionMajor, kVersionMinor, kVersionPatch);
  output.flush();  // a log shows that the run began, however its load ends
  WatchedOutput loadOutput(output);
  // The dupe directory is opened by the load, safely, and every purge of the run reaches its
  // files through it: its path is resolved once.
  LoadedConfig loaded = loadConfig(host, loadOutput,
                                   LoadOptions{options.configFile,
                                               options.strict ? UnreadableVariable::endSearch
                                                              : UnreadableVariable::searchOnAndSay,
                                               DupeDirectoryCheck::opened});
  switch (loaded.outcome) {
    case LoadOutcome::loaded:
      break;
    case LoadOutcome::cannotOpen:
      // Nothing was done: a cron job must see that as a failure.
      output.print("Config file could not found.\n");
      return 1;
    case LoadOutcome::noConfigFile:
      reportTriedPlaces(output, loaded.tried);
      return 1;
    case LoadOutcome::unreadableVariable:
      output.flush();
      output.printError("%s: --strict ends the run\n",
                        unreadableVariableText(loaded.tried.front()).c_str());
      return 1;
    case LoadOutcome::faulty:
      return 1;
  }
  const Config& config = *loaded.config;
  if (const std::optional<StopSignal> stop = host.stopRequested()) {
    return endStoppedRun(host, output, *stop, 0, echoAreasWithDupeChecking(config));
  }
  if (options.strict && loadOutput.wrote()) {
    output.flush();
    output.printError(
        "The configuration gave the messages above, and --strict allows none: no dupe history "
        "was touched\n");
    return 1;
  }
  if (action == Action::checkConfig) {
    reportCheck(output, config);
    // What the check let pass is what the nightly --strict run refuses.
    if (loadOutput.messages() != 0) {
      output.printError(
          "The configuration gave %zu message%s above: a --strict run ends with status 1\n",
          loadOutput.messages(), loadOutput.messages() == 1 ? "" : "s");
    }
    return 0;
  }

  const PurgeMode mode = action == Action::dryRun ? PurgeMode::dryRun : PurgeMode::purge;
  PurgeTotals totals;
  const WalkEnd end = walkEchoAreas(host, output, loaded, options, mode, totals);
  const std::optional<StopSignal> stop = host.stopRequested();
  if (stop) totals.notReached(end.areas - end.reached);
  if (printsReportLines(options)) output.print("%s", totals.line(configFile(config)).c_str());
  if (stop) return endStoppedRun(host, output, *stop, end.reached, end.areas);
  return end.status;
}

}  // namespace histsweep
