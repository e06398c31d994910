// The command line of histSweep.
//
//   -h, --help                the usage text; nothing is read
//   -V, --version             the version line; nothing is read
//   --check                   load the configuration and report on it; no dupe file is touched
//   -n, --dry-run             report what the purge of each area would do, and do none of it
//   -v, --verbose             purge, and report what was done for each area
//   --strict                  any message of the configuration, and any unknown argument, ends
//                             the run with status 1 before a dupe file is touched
//   -c, --config FILE         the configuration file, taken as if NODESETUP named it
//   --lock-timeout SECONDS    how long the purge of an area waits for its history's lock
//
// An option's value is the next argument, or follows '=' in the same one (--config=FILE). An
// argument that begins with '-' and is none of these is unknown: the run says that it ignores
// it and goes on as if it were not there (under --strict the run ends). Any other argument is
// ignored, as histSweep has always ignored its arguments. Options may be combined and repeated;
// the last value given counts. "--" ends the options: every argument after it is ignored,
// whatever it looks like.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace histsweep {

// How long a purge waits for a history's lock when --lock-timeout does not say: long enough
// for a tosser to write its pack, short enough that a hung one does not stall the night's run.
constexpr std::chrono::seconds kDefaultLockTimeout{60};
// The longest --lock-timeout: a day, after which the next nightly run is due.
constexpr std::chrono::seconds kLongestLockTimeout{86400};

struct Options {
  bool help = false;
  bool version = false;
  bool check = false;
  bool dryRun = false;
  bool verbose = false;
  bool strict = false;
  std::optional<std::string> configFile;
  std::chrono::seconds lockTimeout = kDefaultLockTimeout;
  std::vector<std::string> unknownArguments;  // in the order given
  std::vector<std::string> faults;            // an option without its value, or a bad value
  bool operator==(const Options&) const = default;
};

// What one run does, by the options given: help before version before check before dry run.
enum class Action { showHelp, showVersion, checkConfig, dryRun, purge };

// The options among `arguments`, the words after the program's name.
Options parseOptions(const std::vector<std::string_view>& arguments);

Action chosenAction(const Options& options);

// Whether each area's report line and the totals are printed: under --dry-run and --verbose.
bool printsReportLines(const Options& options);

// The text --help prints: the options and the environment variable, one line each.
const char* usageText();

}  // namespace histsweep
