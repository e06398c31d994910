#include "driver/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace histsweep {
namespace {

Options only(bool Options::*field) {
  Options options;
  options.*field = true;
  return options;
}

Options both(bool Options::*first, bool Options::*second) {
  Options options = only(first);
  options.*second = true;
  return options;
}

Options unknown(std::vector<std::string> arguments, Options options = {}) {
  options.unknownArguments = std::move(arguments);
  return options;
}

TEST(OptionsTest, ReadsEachOptionAndIgnoresEveryOtherArgument) {
  struct Case {
    std::vector<std::string_view> arguments;
    Options options;
  };
  const Case cases[] = {
      {{}, {}},
      {{"-h"}, only(&Options::help)},
      {{"--help"}, only(&Options::help)},
      {{"-V"}, only(&Options::version)},
      {{"--version"}, only(&Options::version)},
      {{"--check"}, only(&Options::check)},
      {{"-n"}, only(&Options::dryRun)},
      {{"--dry-run"}, only(&Options::dryRun)},
      {{"-v"}, only(&Options::verbose)},
      {{"--verbose"}, only(&Options::verbose)},
      // Combined, repeated, in any order, among unknown arguments.
      {{"-n", "-v"}, both(&Options::dryRun, &Options::verbose)},
      {{"--verbose", "anything", "--dry-run", "-n"}, both(&Options::dryRun, &Options::verbose)},
      {{"--check", "-h"}, both(&Options::help, &Options::check)},
      {{"-V", "--check"}, both(&Options::version, &Options::check)},
      {{"--strict"}, only(&Options::strict)},
      {{"--strict", "--check"}, both(&Options::strict, &Options::check)},
      // Unknown: only the exact words count. Those that begin with '-' are kept, in order, to
      // be reported; the others are ignored without a word.
      {{"anything", "-x", "-", "", "---help", "-help", "--Help", "-H", "-N", "--dryrun"},
       unknown({"-x", "-", "---help", "-help", "--Help", "-H", "-N", "--dryrun"})},
      {{"--help=yes", "--verbose=1", "--check ", " -n", "-nv", "-hv", "--dry-run-please"},
       unknown({"--help=yes", "--verbose=1", "--check ", "-nv", "-hv", "--dry-run-please"})},
      {{"help", "version", "check", "/h", "/?", "-?", "--", "-n"}, unknown({"-?"})},
      {{"--STRICT", "-s", "--strict=yes", "--configure", "-C", "--lock-timeout5"},
       unknown({"--STRICT", "-s", "--strict=yes", "--configure", "-C", "--lock-timeout5"})},
      // "--" ends the options; what follows is ignored even when it is one.
      {{"--", "--dry-run"}, {}},
      {{"-v", "--", "-n", "--help", "-x"}, only(&Options::verbose)},
      {{"-n", "--", "--"}, only(&Options::dryRun)},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view argument : c.arguments) shown += "[" + std::string(argument) + "]";
    EXPECT_EQ(parseOptions(c.arguments), c.options) << shown;
  }
}

Options withConfig(std::string file, Options options = {}) {
  options.configFile = std::move(file);
  return options;
}

Options withLockTimeout(long seconds, Options options = {}) {
  options.lockTimeout = std::chrono::seconds(seconds);
  return options;
}

Options faulty(std::string fault) {
  Options options;
  options.faults.push_back(std::move(fault));
  return options;
}

TEST(OptionsTest, ReadsTheValuesOfConfigAndLockTimeout) {
  const std::string badTimeout =
      "option --lock-timeout needs a whole number of seconds from 0 to 86400";
  struct Case {
    std::vector<std::string_view> arguments;
    Options options;
  };
  const Case cases[] = {
      {{}, withLockTimeout(60)},  // the default
      {{"-c", "/etc/ftn/config"}, withConfig("/etc/ftn/config")},
      {{"--config", "my config"}, withConfig("my config")},
      {{"--config=/etc/ftn/config"}, withConfig("/etc/ftn/config")},
      // The value is the next argument whatever it looks like; the last one given counts.
      {{"--config", "--check"}, withConfig("--check")},
      {{"-c", "a", "--config", "b", "-n"}, withConfig("b", only(&Options::dryRun))},
      {{"--lock-timeout", "5"}, withLockTimeout(5)},
      {{"--lock-timeout=0"}, withLockTimeout(0)},
      {{"--lock-timeout", "86400"}, withLockTimeout(86400)},
      {{"--lock-timeout", "1", "--lock-timeout", "7"}, withLockTimeout(7)},
      // After "--" nothing is an option's value either.
      {{"--", "--config", "x"}, {}},
      // A value missing or not a whole number of seconds in range.
      {{"--config"}, faulty("option --config needs a file name")},
      {{"-c"}, faulty("option --config needs a file name")},
      {{"--config="}, faulty("option --config needs a file name")},
      {{"--lock-timeout"}, faulty(badTimeout)},
      {{"--lock-timeout="}, faulty(badTimeout)},
      {{"--lock-timeout", "abc"}, faulty(badTimeout + ", not 'abc'")},
      {{"--lock-timeout", "-1"}, faulty(badTimeout + ", not '-1'")},
      {{"--lock-timeout", "86401"}, faulty(badTimeout + ", not '86401'")},
      {{"--lock-timeout", "1.5"}, faulty(badTimeout + ", not '1.5'")},
      {{"--lock-timeout", " 5"}, faulty(badTimeout + ", not ' 5'")},
      {{"--lock-timeout", "99999999999999999999"},
       faulty(badTimeout + ", not '99999999999999999999'")},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view argument : c.arguments) shown += "[" + std::string(argument) + "]";
    EXPECT_EQ(parseOptions(c.arguments), c.options) << shown;
  }
}

TEST(OptionsTest, HelpComesBeforeVersionBeforeCheckBeforeDryRun) {
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
    bool reportLines;
  };
  const Case cases[] = {
      {{}, Action::purge, false},
      {{"unknown"}, Action::purge, false},
      {{"-v"}, Action::purge, true},
      {{"-n"}, Action::dryRun, true},
      {{"-n", "-v"}, Action::dryRun, true},
      {{"--check"}, Action::checkConfig, false},
      {{"--check", "-n", "-v"}, Action::checkConfig, true},
      {{"-V", "--check", "-n"}, Action::showVersion, true},
      {{"-v", "-n", "--check", "-V", "-h"}, Action::showHelp, true},
      {{"--version", "--help"}, Action::showHelp, false},
  };
  for (const Case& c : cases) {
    const Options options = parseOptions(c.arguments);
    EXPECT_EQ(chosenAction(options), c.action) << c.arguments.size();
    EXPECT_EQ(printsReportLines(options), c.reportLines) << c.arguments.size();
  }
}

TEST(OptionsTest, TheUsageTextNamesEveryOptionAndTheEnvironmentVariable) {
  const std::string usage = usageText();
  for (const char* word :
       {"-h, --help", "-V, --version", "--check", "-n, --dry-run", "-v, --verbose", "--strict",
        "-c, --config FILE", "--lock-timeout SECONDS", "NODESETUP"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
}  // namespace histsweep
