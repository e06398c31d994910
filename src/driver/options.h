// The command line of histSweep.
//
//   -h, --help                the usage text; nothing is read
//   -V, --version             the version line; nothing is read
//   --check                   load the configuration and report on it; no dupe file is touched
//   -n, --dry-run             report what the purge of each area would do, and do none of it
//   -v, --verbose             purge, and report what was done for each area
//   --strict                  any message of the configuration ends the run with status 1
//                             before a dupe file is touched
//   -c, --config FILE         the configuration file: exactly FILE, nothing else is looked for
//   --lock-timeout SECONDS    how long the purge of an area waits for its history's lock
//
// The options are read as getopt reads them. Short options bundle: "-nv" is "-n -v", and the
// value of -c is the rest of its argument or, when nothing follows it there, the next argument
// ("-cFILE", "-vcFILE", "-c FILE"). A long option's value follows '=' in the same argument or is
// the next one ("--config=FILE", "--config FILE"); long options are never abbreviated. "--" ends
// the options. Options may be repeated; the last value given counts.
//
// histSweep takes no operands: every argument that is neither an option nor an option's value
// ends the run before anything is read, each with one line of its own, in the order given:
//   unknown option ARG (see histSweep --help)   ARG begins with '-' and is no option: also a
//                                               flag given a value (--verbose=x) and a bundle
//                                               holding an unknown letter (-nx), named whole
//   histSweep takes no file name: ...           any other argument, "-", "" and every argument
//                                               after "--" among them
// A missing or bad value of an option ends the run the same way with its own line.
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
  // Every argument that ends the run, as the line that says so (without its newline), in the
  // order given: an unknown option, an operand, an option without its value, a bad value.
  std::vector<std::string> faults;
  bool operator==(const Options&) const = default;
};

// What one run does, by the options given: help before version before check before dry run.
enum class Action { showHelp, showVersion, checkConfig, dryRun, purge };

// The options among `arguments`, the words after the program's name.
Options parseOptions(const std::vector<std::string_view>& arguments);

Action chosenAction(const Options& options);

// Whether each area's report line and the totals are printed: under --dry-run and --verbose.
bool printsReportLines(const Options& options);

// The text --help prints: every option on a line of its own, the exit statuses, and where the
// configuration is looked for.
const char* usageText();

}  // namespace histsweep
