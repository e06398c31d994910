// What the walk says on standard error about the purge of one area's history, and what that
// does to the exit status.
#pragma once

#include "config/areas/area.h"
#include "dupes/purge.h"
#include "platform/output.h"

namespace histsweep {

// Prints one line on standard error, after flushing standard output, for each problem of
// `result`, the purge (or, under `mode` dryRun, the dry run) of `area`'s history: that it
// failed, naming the area, the file and the system error; that an index cannot point at the
// packs that begin 4 GiB or more into the history, one line for each index of the result.
// Gives the run's exit status for the area: 0 when there is no problem, else 1.
int reportPurgeProblems(Output& output, const Area& area, const PurgeResult& result,
                        PurgeMode mode);

}  // namespace histsweep
