/*
 * Ends an interrupted run in a fixed order: the progress line goes out and is flushed before the
 * host raises the signal, because the process may not survive that call.
 */
#include "driver/stopped_run.h"

namespace histsweep {

int endStoppedRun(Host& host, Output& output, const StopSignal& signal, std::size_t reached,
                  std::size_t areas) {
  output.flush();
  // Also keeps the unsigned areas - reached from wrapping.
  if (reached < areas) {
    output.printError(
        "Stopped by %s: %zu of %zu areas with dupe checking reached; the %zu not reached are "
        "left as they are for the next run\n",
        signal.name.c_str(), reached, areas, areas - reached);
  } else {
    output.printError("Stopped by %s: all %zu areas with dupe checking reached\n",
                      signal.name.c_str(), areas);
  }
  output.flush();
  host.endBySignal(signal);
  return 128 + signal.number;
}

}  // namespace histsweep
