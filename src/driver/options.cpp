/*
 * Turns the words of the command line into an Options value and derives from it what a run does.
 * parseOptions hands the words to an ArgumentReader, which looks each option up in kOptionNames
 * and then either sets the flag its row points at or passes the value to its row's function. No
 * fault stops the reading: it becomes a line in Options::faults and the next word is read, so one
 * run can name several. The caller therefore has to look at faults before it acts on the other
 * fields.
 */
#include "driver/options.h"

#include <charconv>

#include "platform/output.h"

namespace histsweep {
namespace {

// An empty value comes from "--config=" as well as from a "--config" or "-c" that ends the command
// line, so one test covers both.
void takeConfigFile(Options& options, std::string_view value) {
  if (value.empty()) {
    options.faults.push_back("option --config needs a file name");
  } else {
    options.configFile = std::string(value);
  }
}

void takeLockTimeout(Options& options, std::string_view value) {
  // from_chars stops at the first character that is no digit, so "60s" leaves stop before end and
  // is refused. It takes no leading blank or '+', reports overflow through error, and does read
  // "-5", which the test for a negative number then refuses. Both 0 and 86400 pass.
  long long seconds = -1;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, seconds);
  if (value.empty() || error != std::errc() || stop != end || seconds < 0 ||
      seconds > kLongestLockTimeout.count()) {
    std::string fault = "option --lock-timeout needs a whole number of seconds from 0 to " +
                        std::to_string(kLongestLockTimeout.count());
    // The value is quoted only when there is one: "--lock-timeout=90000" ends in "to 86400, not
    // '90000'", while a missing value ends after the range.
    if (!value.empty()) fault += ", not '" + oneLine(value) + "'";
    options.faults.push_back(std::move(fault));
  } else {
    options.lockTimeout = std::chrono::seconds(seconds);
  }
}

// One option: its letter (none: '\0'), its long name without the "--", and either the flag it
// sets or what it makes of its value.
struct OptionName {
  char letter;
  std::string_view longName;
  // Exactly one of flag and take is set in each row. The reader tells the two kinds of option
  // apart by that and calls take without a further test when flag is null.
  bool Options::*flag;
  void (*take)(Options& options, std::string_view value);
};

constexpr OptionName kOptionNames[] = {
    {'h', "help", &Options::help, nullptr},       {'V', "version", &Options::version, nullptr},
    {'\0', "check", &Options::check, nullptr},    {'n', "dry-run", &Options::dryRun, nullptr},
    {'v', "verbose", &Options::verbose, nullptr}, {'\0', "strict", &Options::strict, nullptr},
    {'c', "config", nullptr, takeConfigFile},     {'\0', "lock-timeout", nullptr, takeLockTimeout},
};

const OptionName* byLetter(char letter) {
  // '\0' marks the rows without a letter, so a NUL byte inside a bundle would otherwise match the
  // first of them.
  if (letter == '\0') return nullptr;
  for (const OptionName& option : kOptionNames) {
    if (option.letter == letter) return &option;
  }
  return nullptr;
}

// The whole name has to match, so "--verb" finds nothing, and neither does the empty name of
// "--=x".
const OptionName* byLongName(std::string_view name) {
  for (const OptionName& option : kOptionNames) {
    if (option.longName == name) return &option;
  }
  return nullptr;
}

void unknownOption(Options& options, std::string_view argument) {
  options.faults.push_back("unknown option " + oneLine(argument) + " (see histSweep --help)");
}

void operand(Options& options) {
  options.faults.push_back(
      "histSweep takes no file name: to read the configuration from a file, use --config FILE");
}

// Reads the arguments one at a time, as getopt does.
class ArgumentReader {
 public:
  ArgumentReader(const std::vector<std::string_view>& arguments, Options& options)
      : arguments_(arguments), options_(options) {}

  void readAll() {
    bool optionsEnded = false;
    // The loop has no step of its own: next_ moves on here and in nextValue, so a word taken as a
    // value is not read again as an option. In "-c -n" the file name is "-n".
    for (next_ = 0; next_ < arguments_.size();) {
      const std::string_view argument = arguments_[next_++];
      // The length test comes before the look at argument[0] and also makes argument[1] below
      // valid.
      if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
        operand(options_);  // "-" and "" among them
      } else if (argument == "--") {
        optionsEnded = true;
      } else if (argument[1] == '-') {
        readLong(argument);
      } else {
        readBundle(argument);
      }
    }
  }

 private:
  // The value that follows an option in the next argument; a missing one is empty, which no
  // option takes.
  std::string_view nextValue() { return next_ < arguments_.size() ? arguments_[next_++] : ""; }

  void readLong(std::string_view argument) {
    const std::string_view body = argument.substr(2);
    const std::size_t equals = body.find('=');
    // Only the first '=' splits, so "--config=a=b" gives the value "a=b". Without one, equals is
    // npos and substr takes the whole body as the name.
    const OptionName* option = byLongName(body.substr(0, equals));
    if (option == nullptr || (option->flag != nullptr && equals != std::string_view::npos)) {
      unknownOption(options_, argument);
    } else if (option->flag != nullptr) {
      options_.*option->flag = true;
    } else {
      // nextValue runs only when there is no '=', so "--config=" is reported as lacking its file
      // name and does not swallow the next word.
      option->take(options_,
                   equals != std::string_view::npos ? body.substr(equals + 1) : nextValue());
    }
  }

  // "-nv", "-vcFILE": flags, and at most one option with a value, which takes the rest. A bundle
  // with an unknown letter is unknown as a whole, and nothing of it counts.
  void readBundle(std::string_view argument) {
    // This first pass only checks letters, so that an unknown one is found before any flag is set.
    // It ends at an option with a value, since what follows is not a row of letters: in "-vcnx"
    // the file is "nx".
    for (std::size_t i = 1; i < argument.size(); ++i) {
      const OptionName* option = byLetter(argument[i]);
      if (option == nullptr) {
        unknownOption(options_, argument);
        return;
      }
      if (option->take != nullptr) break;
    }
    // The second pass uses byLetter's result unchecked, because the first pass found a row for
    // every letter up to the option with a value.
    for (std::size_t i = 1; i < argument.size(); ++i) {
      const OptionName* option = byLetter(argument[i]);
      if (option->flag != nullptr) {
        options_.*option->flag = true;
        continue;
      }
      // In "-vcFILE" the 'c' is at 2 and the rest is "FILE"; in "-vc" the rest is empty and the
      // next word is the value.
      const std::string_view rest = argument.substr(i + 1);
      option->take(options_, rest.empty() ? nextValue() : rest);
      return;
    }
  }

  const std::vector<std::string_view>& arguments_;
  Options& options_;
  std::size_t next_ = 0;
};

}  // namespace

Options parseOptions(const std::vector<std::string_view>& arguments) {
  Options options;
  ArgumentReader(arguments, options).readAll();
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

// The text is kept by hand beside kOptionNames and the constants: a new option, or another
// kDefaultLockTimeout than 60, has to be changed here too.
const char* usageText() {
  return "Usage: histSweep [option]...\n"
         "Trims the dupe history of every echo area with dupe checking to the packs\n"
         "younger than the area's age limit. It takes no file names: every argument is\n"
         "an option.\n"
         "\n"
         "  -h, --help                show this text and end\n"
         "  -V, --version             show the version line and end\n"
         "      --check               load the configuration and sum it up; purge nothing\n"
         "  -n, --dry-run             report what each purge would do; change no file\n"
         "  -v, --verbose             purge, with a report line after each area's name\n"
         "      --strict              any message of the configuration ends the run with 1\n"
         "  -c, --config FILE         read exactly FILE as the configuration, nothing else\n"
         "      --lock-timeout SECONDS  wait at most SECONDS (default 60) for a lock\n"
         "\n"
         "Short options combine (-nv); a value follows its option: -c FILE, -cFILE,\n"
         "--config FILE, --config=FILE. \"--\" ends the options. An unknown option or any\n"
         "other argument ends the run before anything is read.\n"
         "\n"
         "The configuration is FILE when --config names it. Otherwise it is the file that\n"
         "the environment variable NODESETUP names, then ./config, then config beside\n"
         "NODESETUP's file; under --strict a NODESETUP that names no readable file ends\n"
         "the run.\n"
         "\n"
         "Exit status: 0 when the run did its work (--check: the configuration loaded);\n"
         "1 for a bad argument, no configuration or a faulty one, a message of the\n"
         "configuration under --strict, or an area that could not be purged in full.\n"
         "SIGTERM, SIGINT and SIGHUP stop the run after the areas under way, which are\n"
         "committed; it then ends by the signal (a shell sees 128 + its number).\n";
}

}  // namespace histsweep
