// The walk of a purge or a dry run over the echo areas with dupe checking, in definition order:
// each area's name, its report line where the options ask for them, the lines of what went
// wrong, and the totals. A stop signal (Host::catchStopSignals) ends the walk at a safe point: no
// area is begun after it, a lock wait ends at once (the area reports reason=stopped), the open
// batch is committed and its lines printed; the areas not reached get no line.
#pragma once

#include <cstddef>

#include "config/load_config.h"
#include "driver/options.h"
#include "driver/report_line.h"
#include "dupes/purge.h"
#include "platform/host.h"
#include "platform/output.h"

namespace histsweep {

// How a walk ended.
struct WalkEnd {
  int status = 0;           // the exit status the purges call for: 0, or 1 when any failed
  std::size_t areas = 0;    // the echo areas with dupe checking
  std::size_t reached = 0;  // those whose lines were printed; fewer only after a stop
};

// Walks the echo areas of `loaded` (a loaded configuration, with the dupe directory it opened),
// adding every area reached to `totals`. Standard output is flushed each time results are given.
WalkEnd walkEchoAreas(Host& host, Output& output, const LoadedConfig& loaded,
                      const Options& options, PurgeMode mode, PurgeTotals& totals);

}  // namespace histsweep
