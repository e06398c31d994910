#include "driver/options.h"

#include <charconv>

namespace histsweep {
namespace {

// Whether `argument` is the option with these names; an option without a short name has an
// empty one.
bool names(std::string_view argument, std::string_view shortName, std::string_view longName) {
  return argument == longName || (!shortName.empty() && argument == shortName);
}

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

struct Flag {
  std::string_view shortName;
  std::string_view longName;
  bool Options::*field;
};

constexpr Flag kFlags[] = {
    {"-h", "--help", &Options::help},       {"-V", "--version", &Options::version},
    {"", "--check", &Options::check},       {"-n", "--dry-run", &Options::dryRun},
    {"-v", "--verbose", &Options::verbose}, {"", "--strict", &Options::strict},
};

// An option that takes a value, and what it makes of the value.
struct ValueOption {
  std::string_view shortName;
  std::string_view longName;
  void (*take)(Options& options, std::string_view value);
};

constexpr ValueOption kValueOptions[] = {
    {"-c", "--config", takeConfigFile},
    {"", "--lock-timeout", takeLockTimeout},
};

// Takes the option that begins at arguments[*i], moving *i past its value; false when
// arguments[*i] is no option.
bool takeOption(Options& options, const std::vector<std::string_view>& arguments, std::size_t* i) {
  const std::string_view argument = arguments[*i];
  for (const Flag& flag : kFlags) {
    if (names(argument, flag.shortName, flag.longName)) {
      options.*flag.field = true;
      return true;
    }
  }
  for (const ValueOption& option : kValueOptions) {
    if (names(argument, option.shortName, option.longName)) {
      // A missing value is an empty one, which no option takes.
      const bool given = *i + 1 < arguments.size();
      option.take(options, given ? arguments[++*i] : std::string_view());
      return true;
    }
    if (argument.starts_with(option.longName) && argument.size() > option.longName.size() &&
        argument[option.longName.size()] == '=') {
      option.take(options, argument.substr(option.longName.size() + 1));
      return true;
    }
  }
  return false;
}

}  // namespace

Options parseOptions(const std::vector<std::string_view>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--") break;
    if (!takeOption(options, arguments, &i) && arguments[i].starts_with('-')) {
      options.unknownArguments.emplace_back(arguments[i]);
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
