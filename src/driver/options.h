// The command line of histSweep. Only the arguments below mean anything; every other argument
// is ignored, as histSweep has always ignored its arguments, so that a run with arguments this
// version does not know does exactly what a run without them does.
//
//   -h, --help       the usage text; nothing is read
//   -V, --version    the version line; nothing is read
//   --check          load the configuration and report on it; no dupe file is touched
//   -n, --dry-run    report what the purge of each area would do, and do none of it
//   -v, --verbose    purge, and report what was done for each area
//
// Options may be combined and repeated. "--" ends the options: every argument after it is
// ignored, whatever it looks like.
#pragma once

#include <string_view>
#include <vector>

namespace histsweep {

struct Options {
  bool help = false;
  bool version = false;
  bool check = false;
  bool dryRun = false;
  bool verbose = false;
  bool operator==(const Options&) const = default;
};

// What one run does, by the options given: help before version before check before dry run.
enum class Action { showHelp, showVersion, checkConfig, dryRun, purge };

// The options among `arguments`, the words after the program's name.
Options parseOptions(const std::vector<std::string_view>& arguments);

Action chosenAction(const Options& options);

// Whether each area's report line is printed: under --dry-run and under --verbose.
bool printsReportLines(const Options& options);

// The text --help prints: the options and the environment variable, one line each.
const char* usageText();

}  // namespace histsweep
