#include "driver/area_walk.h"

#include <unordered_map>

#include "driver/purge_problems.h"
#include "driver/shared_histories.h"
#include "dupes/purge_batch.h"

namespace histsweep {

WalkEnd walkEchoAreas(Host& host, Output& output, const LoadedConfig& loaded,
                      const Options& options, PurgeMode mode, PurgeTotals& totals) {
  const Config& config = *loaded.config;
  const bool reports = printsReportLines(options);
  const PurgeWalk walk(config);
  WalkEnd end;
  end.areas = walk.turns().size();
  const auto report = [&](const WalkTurn& turn, const PurgeResult& result) {
    ++end.reached;
    output.print("%s\n", turn.area->areaName->c_str());
    totals.add(result);
    if (reports) output.print("%s", reportLine(result, mode).c_str());
    if (!turn.purges()) return;
    if (turn.history->shared()) reportSharedHistory(output, *turn.history, result.files.history);
    if (reportPurgeProblems(output, *turn.area, result, mode) != 0) end.status = 1;
  };
  // A purging turn's lines, then those of the turns that follow it, whose histories were purged
  // at earlier turns: each names the files of its history's purge, kept until then.
  std::unordered_map<const HistoryPurge*, PurgeFiles> sharedFiles;
  const auto reportTurn = [&](const WalkTurn& turn, const PurgeResult& result) {
    report(turn, result);
    if (turn.history->shared()) sharedFiles.emplace(turn.history, result.files);
    for (const WalkTurn* follower : turn.followers) {
      report(*follower, PurgeResult{PurgeOutcome::skipped,
                                    Status::ok(),
                                    {},
                                    PurgeReason::sharedFile,
                                    sharedFiles.at(follower->history)});
    }
  };
  if (!loaded.dupeDirectory || walk.turns().empty()) {
    // Without a dupe directory there is nothing to purge.
    const PurgeResult noDirectory{
        PurgeOutcome::skipped, Status::ok(), {}, PurgeReason::noDupeDirectory, {}};
    for (const WalkTurn& turn : walk.turns()) {
      if (turn.purges()) reportTurn(turn, noDirectory);
    }
    return end;
  }
  // The lines are flushed as soon as they are given: whoever reads the log sees how far the walk
  // got, also when a lock wait or a stop comes next.
  PurgeBatch batch(
      host, *loaded.dupeDirectory,
      PurgeBatchOptions{mode, options.lockTimeout, purgeBatchBounds(host.raiseOpenFileLimit()),
                        [&output] { output.flush(); }});
  for (const WalkTurn& turn : walk.turns()) {
    if (!turn.purges()) continue;
    if (host.stopRequested()) break;  // no area is begun after a stop
    // A shared history is purged with every index its areas name.
    batch.add(turn.history->areas(), turn.history->limitArea->dupeHistory,
              [&turn, &reportTurn](const PurgeResult& result) { reportTurn(turn, result); });
  }
  batch.commit();
  return end;
}

}  // namespace histsweep
