/*
 * Turns the result of one purge into lines on standard error and a status of 0 or 1. A failure and
 * an index beyond its limit are tested separately, so one result can give both kinds of line.
 */
#include "driver/purge_problems.h"

#include <string>

#include "platform/host_path.h"
#include "platform/output.h"

namespace histsweep {

int reportPurgeProblems(Output& output, const Area& area, const PurgeResult& result,
                        PurgeMode mode) {
  int status = 0;
  if (result.outcome == PurgeOutcome::failed) {
    output.flush();
    output.printError("Could not purge the dupe history of %s: %s\n",
                      oneLine(*area.areaName).c_str(), oneLine(result.error.message()).c_str());
    status = 1;
  }
  // Without the limit problem the status stands as the failure test left it.
  if (!result.report.indexBeyondLimit) return status;
  const bool dryRun = mode == PurgeMode::dryRun;
  for (const std::string& path : result.files.indexes) {
    const std::string index = oneLine(hostPath(path));
    output.flush();
    output.printError(
        "The index %s cannot point at packs that begin 4 GiB or more into the history: the "
        "history %s purged, but its index %s list those packs' positions; keep fewer days of "
        "history\n",
        index.c_str(), dryRun ? "would be" : "was", dryRun ? "would not" : "does not");
  }
  // The limit problem alone makes the status 1, even when the purge itself succeeded or was a dry
  // run.
  return 1;
}

}  // namespace histsweep
