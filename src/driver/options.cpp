#include "driver/options.h"

namespace histsweep {

Options parseOptions(const std::vector<std::string_view>& arguments) {
  Options options;
  for (std::string_view argument : arguments) {
    if (argument == "--") break;
    if (argument == "-h" || argument == "--help") {
      options.help = true;
    } else if (argument == "-V" || argument == "--version") {
      options.version = true;
    } else if (argument == "--check") {
      options.check = true;
    } else if (argument == "-n" || argument == "--dry-run") {
      options.dryRun = true;
    } else if (argument == "-v" || argument == "--verbose") {
      options.verbose = true;
    }
  }
  return options;
}

Action chosenAction(const Options& options) {
  if (options.help) return Action::showHelp;
  if (options.version) return Action::showVersion;
  if (options.check) return Action::checkConfig;
  if (options.dryRun) return Action::dryRun;
  return Action::purge;
}

bool printsReportLines(const Options& options) { return options.dryRun || options.verbose; }

const char* usageText() {
  return "Usage: histSweep [option]...\n"
         "Trims the dupe history of every echo area with dupe checking to the packs younger\n"
         "than the area's age limit.\n"
         "\n"
         "  -h, --help      show this text and end\n"
         "  -V, --version   show the version line and end\n"
         "      --check     load the configuration, report its faults; touch no dupe file\n"
         "  -n, --dry-run   report what the purge of each area would do; change no file\n"
         "  -v, --verbose   purge, with a report line after each area's name\n"
         "\n"
         "  NODESETUP       environment variable: the configuration file (default ./config)\n";
}

}  // namespace histsweep
