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
      // Unknown: only the exact words count.
      {{"anything", "-x", "-", "", "---help", "-help", "--Help", "-H", "-N", "--dryrun"}, {}},
      {{"--help=yes", "--verbose=1", "--check ", " -n", "-nv", "-hv", "--dry-run-please"}, {}},
      {{"help", "version", "check", "/h", "/?", "-?", "--", "-n"}, {}},
      // "--" ends the options; what follows is ignored even when it is one.
      {{"--", "--dry-run"}, {}},
      {{"-v", "--", "-n", "--help"}, only(&Options::verbose)},
      {{"-n", "--", "--"}, only(&Options::dryRun)},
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
       {"-h, --help", "-V, --version", "--check", "-n, --dry-run", "-v, --verbose", "NODESETUP"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
}  // namespace histsweep
