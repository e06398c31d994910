#include "driver/driver.h"

#include "config/load_config.h"
#include "driver/purge_problems.h"
#include "driver/report_line.h"
#include "driver/shared_histories.h"
#include "driver/version.h"
#include "dupes/purge.h"

namespace histsweep {

int runHistSweep(Host& host, Output& output, const Options& options) {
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

  output.print("histSweep v%d.%d.%d\n\n", kVersionMajor, kVersionMinor, kVersionPatch);
  LoadedConfig loaded = loadConfig(host, output);
  switch (loaded.outcome) {
    case LoadOutcome::loaded:
      break;
    case LoadOutcome::cannotOpen:
      // Nothing was done: a cron job must see that as a failure.
      output.print("Config file could not found.\n");
      return 1;
    case LoadOutcome::noConfigFile:
    case LoadOutcome::faulty:
      return 1;
  }
  if (action == Action::checkConfig) return 0;

  const Config& config = *loaded.config;
  const PurgeMode mode = action == Action::dryRun ? PurgeMode::dryRun : PurgeMode::purge;
  const bool reports = printsReportLines(options);
  int status = 0;
  const PurgeWalk walk(config);
  for (const WalkTurn& turn : walk.turns()) {
    const Area& area = *turn.area;
    output.print("%s\n", area.areaName->c_str());
    if (!turn.purges()) {
      // Purged at the turn of the first area that shares the history.
      if (reports) output.print("%s", reportLine(PurgeResult{}, mode).c_str());
      continue;
    }
    const HistoryPurge& history = *turn.history;
    const PurgeResult result = purgeArea(host, config, area, mode, history.limitArea->dupeHistory);
    if (reports) output.print("%s", reportLine(result, mode).c_str());
    if (history.shared()) reportSharedHistory(output, config, history);
    if (reportPurgeProblems(output, config, area, result, mode) != 0) status = 1;
  }
  return status;
}

}  // namespace histsweep
