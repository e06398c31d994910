#include "driver/driver.h"

#include "config/load_config.h"
#include "driver/version.h"

namespace histsweep {

int runHistSweep(Host& host, Output& output) {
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
  return 0;
}

}  // namespace histsweep
