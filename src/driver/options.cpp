#include "driver/options.h"

#include <charconv>

namespace histsweep {
namespace {

// An option that takes a value: its names, and what it makes of the value.
struct ValueOption {
  std::string_view shortName;  // empty when there is none
  std::string_view longName;
  void (*take)(Options& options, std::string_view value);
};

void takeConfigFile(Options& options, std::string_view value) {
  if (value.empty()) {
    options.faults.push_back("option --config needs a file name");
  } else {
    options.configFile = std::string(value);
  }
}

void takeLockTimeout(Options& options, std::string_view value) {
  long long seconds = -1;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, seconds);
  if (value.empty() || error != std::errc() || stop != end || seconds < 0 ||
      seconds > kLongestLockTimeout.count()) {
    std::string fault = "option --lock-timeout needs a whole number of seconds from 0 to " +
                        std::to_string(kLongestLockTimeout.count());
    if (!value.empty()) fault += ", not '" + std::string(value) + "'";
    options.faults.push_back(std::move(fault));
  } else {
    options.lockTimeout = std::chrono::seconds(seconds);
  }
}

constexpr ValueOption kValueOptions[] = {
    {"-c", "--config", takeConfigFile},
    {"", "--lock-timeout", takeLockTimeout},
};

// Whether `argument` sets a flag of `options`; sets it.
bool takeFlag(Options& options, std::string_view argument) {
  struct Flag {
    std::string_view shortName;
    std::string_view longName;
    bool Options::*field;
  };
  static constexpr Flag kFlags[] = {
      {"-h", "--help", &Options::help},       {"-V", "--version", &Options::version},
      {"", "--check", &Options::check},       {"-n", "--dry-run", &Options::dryRun},
      {"-v", "--verbose", &Options::verbose}, {"", "--strict", &Options::strict},
  };
  for (const Flag& flag : kFlags) {
    if (argument == flag.longName || (!flag.shortName.empty() && argument == flag.shortName)) {
      options.*flag.field = true;
      return true;
    }
  }
  return false;
}

}  // namespace

Options parseOptions(const std::vector<std::string_view>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--") break;
    if (takeFlag(options, argument)) continue;
    bool taken = false;
    for (const ValueOption& option : kValueOptions) {
      if (argument == option.longName || (!option.shortName.empty() && argument == option.shortName)) {
        // A missing value is an empty one, which no option takes.
        option.take(options, i + 1 < arguments.size() ? arguments[++i] : std::string_view());
        taken = true;
      } else if (argument.size() > option.longName.size() &&
                 argument.substr(0, option.longName.size()) == option.longName &&
                 argument[option.longName.size()] == '=') {
        option.take(options, argument.substr(option.longName.size() + 1));
        taken = true;
      }
      if (taken) break;
    }
    if (!taken && argument.starts_with('-')) options.unknownArguments.emplace_back(argument);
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
         "  -h, --help                show this text and end\n"
         "  -V, --version             show the version line and end\n"
         "      --check               load the configuration, report its faults and a summary;\n"
         "                            touch no dupe file\n"
         "  -n, --dry-run             report what the purge of each area would do; change no file\n"
         "  -v, --verbose             purge, with a report line after each area's name\n"
         "      --strict              end with status 1, touching nothing, when the configuration\n"
         "                            gives any message or an argument is unknown\n"
         "  -c, --config FILE         read FILE as the configuration, as if NODESETUP named it\n"
         "      --lock-timeout SECONDS\n"
         "                            wait at most SECONDS (default 60) for a history's lock,\n"
         "                            then fail that area\n"
         "\n"
         "  NODESETUP                 environment variable: the configuration file (default\n"
         "                            ./config)\n";
}

}  // namespace histsweep
