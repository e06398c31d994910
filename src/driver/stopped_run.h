// The end of a run that a stop signal cut short (Host::catchStopSignals): what was done stands,
// one last line on standard error says how far the run got, and the process ends by the signal,
// so that a shell or cron sees 128 + its number and a service manager a clean stop.
#pragma once

#include <cstddef>

#include "platform/host.h"
#include "platform/output.h"

namespace histsweep {

// Flushes standard output, prints "Stopped by SIGNAL: R of N areas with dupe checking reached;
// the K not reached are left as they are for the next run\n" (or, with every area reached,
// "Stopped by SIGNAL: all N areas with dupe checking reached\n") on standard error, and ends
// the process by `signal`. Gives 128 + its number where the host returns.
int endStoppedRun(Host& host, Output& output, const StopSignal& signal, std::size_t reached,
                  std::size_t areas);

}  // namespace histsweep
