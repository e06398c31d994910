/*
 * Checks how an argument list becomes an Options value and what follows from that value: the
 * action chosen, whether report lines are printed, and the usage text. Small builders make the
 * expected Options, starting from a default one and changing just the fields a case is about; most
 * take an Options to start from, so a row can expect flags, a value and a fault together. A bad
 * argument is expected as a line in `faults` beside the options that were read, not as a parse
 * that fails. The order of those lines counts, as it follows the order of the arguments.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace histsweep {
namespace {

// Takes the flag as a pointer to member, so that a table row can name the field it expects to be
// set. Everything else keeps the defaults of Options, among them the lock timeout of 60 seconds.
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

// The options with `lines` as the faults, in order.
Options refused(std::vector<std::string> lines, Options options = {}) {
  // Replaces the whole list, so faults already in `options` would be lost while its other fields
  // stay; faulty() below appends instead.
  options.faults = std::move(lines);
  return options;
}

// The argument is quoted whole: for "-nx" the line names "-nx", not the letter x that made it
// unknown.
std::string unknownOption(const std::string& argument) {
  return "unknown option " + argument + " (see histSweep --help)";
}

// The line does not quote the operand, so two operands, as in "help" and "/?", are expected as the
// same line twice.
const std::string kOperand =
    "histSweep takes no file name: to read the configuration from a file, use --config FILE";

// The brackets make empty arguments and blanks visible in a failure message: "-c" and "" show as
// [-c][], and " 5" as [ 5].
std::string shownArguments(const std::vector<std::string_view>& arguments) {
  std::string shown;
  for (std::string_view argument : arguments) shown += "[" + std::string(argument) + "]";
  return shown;
}

// Setting a flag again changes nothing: "-nnv" sets dryRun twice and verbose once, and must equal
// "-nv". No row here expects a fault, so an option wrongly refused fails its row through the
// `faults` list.
TEST(OptionsTest, ReadsEachOptionAloneAndBundled) {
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
      {{"--strict"}, only(&Options::strict)},
      // Bundled as getopt bundles them, in any order, repeated.
      {{"-nv"}, both(&Options::dryRun, &Options::verbose)},
      {{"-vn"}, both(&Options::dryRun, &Options::verbose)},
      {{"-nnv"}, both(&Options::dryRun, &Options::verbose)},
      {{"-hV"}, both(&Options::help, &Options::version)},
      {{"-n", "-v"}, both(&Options::dryRun, &Options::verbose)},
      {{"--verbose", "--dry-run", "-n"}, both(&Options::dryRun, &Options::verbose)},
      {{"--check", "-h"}, both(&Options::help, &Options::check)},
      {{"-V", "--check"}, both(&Options::version, &Options::check)},
      {{"--strict", "--check"}, both(&Options::strict, &Options::check)},
      // "--" ends the options and is no operand itself.
      {{"--"}, {}},
      {{"-v", "--"}, only(&Options::verbose)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseOptions(c.arguments), c.options) << shownArguments(c.arguments);
  }
}

// A bundle with an unknown letter is refused as a whole, so none of its letters takes effect or
// takes a value. In "-xc" "file" the c does not claim "file", which is then an operand with a
// fault of its own: two lines in all. After the first "--" even a second "--" is an operand.
TEST(OptionsTest, EveryArgumentThatIsNoOptionIsAFaultOfItsOwn) {
  struct Case {
    std::vector<std::string_view> arguments;
    Options options;
  };
  const Case cases[] = {
      // Unknown options, named whole as typed: no abbreviation, no other case, no value given
      // to a flag, no unknown letter in a bundle.
      {{"--dryrun"}, refused({unknownOption("--dryrun")})},
      {{"-dry-run"}, refused({unknownOption("-dry-run")})},
      {{"--dry"}, refused({unknownOption("--dry")})},
      {{"--verb"}, refused({unknownOption("--verb")})},
      {{"--configure"}, refused({unknownOption("--configure")})},
      {{"--lock-timeout5"}, refused({unknownOption("--lock-timeout5")})},
      {{"--Help"}, refused({unknownOption("--Help")})},
      {{"--STRICT"}, refused({unknownOption("--STRICT")})},
      {{"---help"}, refused({unknownOption("---help")})},
      {{"--check "}, refused({unknownOption("--check ")})},
      {{"--verbose=x"}, refused({unknownOption("--verbose=x")})},
      {{"--help=yes"}, refused({unknownOption("--help=yes")})},
      {{"--strict="}, refused({unknownOption("--strict=")})},
      {{"-x"}, refused({unknownOption("-x")})},
      {{"-H"}, refused({unknownOption("-H")})},
      {{"-N"}, refused({unknownOption("-N")})},
      {{"-C"}, refused({unknownOption("-C")})},
      {{"-?"}, refused({unknownOption("-?")})},
      {{"-nx"}, refused({unknownOption("-nx")})},  // nothing of the bundle counts
      {{"-help"}, refused({unknownOption("-help")})},
      {{"-xc", "file"}, refused({unknownOption("-xc"), kOperand})},
      // Operands: bare words, "-", the empty argument, and everything after "--".
      {{"dry-run"}, refused({kOperand})},
      {{"/etc/ftn/config"}, refused({kOperand})},
      {{"-"}, refused({kOperand})},
      {{""}, refused({kOperand})},
      {{" -n"}, refused({kOperand})},
      {{"help", "/?"}, refused({kOperand, kOperand})},
      {{"--", "--dry-run"}, refused({kOperand})},
      {{"-n", "--", "--"}, refused({kOperand}, only(&Options::dryRun))},
      {{"--", "-x", "file"}, refused({kOperand, kOperand})},
      // One line each, in the order given; the options among them still count.
      {{"-v", "-x", "anything", "--dryrun"},
       refused({unknownOption("-x"), kOperand, unknownOption("--dryrun")},
               only(&Options::verbose))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseOptions(c.arguments), c.options) << shownArguments(c.arguments);
  }
}

// The second parameter lets a row combine the file with flags, as in withConfig("v",
// only(&Options::verbose)).
Options withConfig(std::string file, Options options = {}) {
  options.configFile = std::move(file);
  return options;
}

Options withLockTimeout(long seconds, Options options = {}) {
  options.lockTimeout = std::chrono::seconds(seconds);
  return options;
}

// Keeps the faults already in `options` and adds one at the end, which is enough for the rows with
// a single bad value.
Options faulty(std::string fault, Options options = {}) {
  options.faults.push_back(std::move(fault));
  return options;
}

// A c in a bundle takes the rest of the bundle as its value, and the next argument only when
// nothing is left. In "-nvc" "my config" the letters n and v are flags and the file is "my
// config"; in "-cv" the file is "v" and verbose stays unset. After a refused value the field is
// expected to keep its default.
TEST(OptionsTest, ReadsTheValuesOfConfigAndLockTimeout) {
  // Expected as it stands when the value is missing or empty. Any other bad value is quoted after
  // it, as in ", not '86401'".
  const std::string badTimeout =
      "option --lock-timeout needs a whole number of seconds from 0 to 86400";
  struct Case {
    std::vector<std::string_view> arguments;
    Options options;
  };
  // Both ends of the range are accepted, 0 and 86400, and 86401 is the first value above it to be
  // refused. The value of twenty nines is larger than 64 bits can hold (at most
  // 18446744073709551615), so the reading must notice the overflow instead of wrapping into the
  // range.
  const Case cases[] = {
      {{}, withLockTimeout(60)},  // the default
      {{"-c", "/etc/ftn/config"}, withConfig("/etc/ftn/config")},
      {{"-c/etc/ftn/config"}, withConfig("/etc/ftn/config")},
      {{"-vc/etc/ftn/config"}, withConfig("/etc/ftn/config", only(&Options::verbose))},
      {{"-nvc", "my config"}, withConfig("my config", both(&Options::dryRun, &Options::verbose))},
      {{"-cv"}, withConfig("v")},  // the rest of the bundle is the value
      {{"--config", "my config"}, withConfig("my config")},
      {{"--config=/etc/ftn/config"}, withConfig("/etc/ftn/config")},
      {{"--config=a=b"}, withConfig("a=b")},
      // The value is the next argument whatever it looks like; the last one given counts.
      {{"--config", "--check"}, withConfig("--check")},
      {{"-c", "-"}, withConfig("-")},
      {{"-c", "--"}, withConfig("--")},
      {{"-c", "a", "--config", "b", "-n"}, withConfig("b", only(&Options::dryRun))},
      {{"--lock-timeout", "5"}, withLockTimeout(5)},
      {{"--lock-timeout=0"}, withLockTimeout(0)},
      {{"--lock-timeout", "86400"}, withLockTimeout(86400)},
      {{"--lock-timeout", "1", "--lock-timeout", "7"}, withLockTimeout(7)},
      // After "--" nothing is an option, nor an option's value.
      {{"--", "--config", "x"}, refused({kOperand, kOperand})},
      // A value missing or not a whole number of seconds in range.
      {{"--config"}, faulty("option --config needs a file name")},
      {{"-c"}, faulty("option --config needs a file name")},
      {{"-c", ""}, faulty("option --config needs a file name")},
      {{"-vc"}, faulty("option --config needs a file name", only(&Options::verbose))},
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
    EXPECT_EQ(parseOptions(c.arguments), c.options) << shownArguments(c.arguments);
  }
}

// A fault does not change the action: "unknown" still gives Action::purge, so a caller has to look
// at `faults` before acting on it. Report lines depend on -n and -v alone, whatever the action:
// "-V --check -n" shows the version, yet printsReportLines is true.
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

TEST(OptionsTest, TheUsageTextGivesEachOptionALineTheExitStatusesAndTheConfiguration) {
  const std::string usage = usageText();
  // An assertion that stops the test, because the loop below relies on it: without a final
  // newline, find would return npos for the last line, end + 1 would wrap to 0, and the loop would
  // start over forever.
  ASSERT_EQ(usage.back(), '\n');
  std::vector<std::string> lines;
  // Splits without keeping the newlines: "a\nb\n" gives "a" and "b", and `start` is then 4, the
  // size, so no empty line follows the last newline.
  for (std::size_t start = 0; start < usage.size();) {
    const std::size_t end = usage.find('\n', start);
    lines.push_back(usage.substr(start, end - start));
    start = end + 1;
  }
  // Each option begins a line of its own, with what it does on that same line.
  for (const char* option : {"  -h, --help ", "  -V, --version ", "      --check ",
                             "  -n, --dry-run ", "  -v, --verbose ", "      --strict ",
                             "  -c, --config FILE ", "      --lock-timeout SECONDS "}) {
    // The blank at the end of each `option` makes the name end there, so a longer name does not
    // match. The search from that length on then requires some text after the option; a line with
    // nothing but blanks there does not count.
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& text) {
      return text.starts_with(option) &&
             text.find_first_not_of(' ', std::strlen(option)) != std::string::npos;
    });
    EXPECT_NE(line, lines.end()) << option;
  }
  // These are searched in the whole text rather than line by line, so a phrase must not be broken
  // across two lines of the usage text.
  for (const char* word :
       {"Exit status: 0 ", "1 for a bad argument", "NODESETUP", "./config", "exactly FILE"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
  // The newline is already cut off, so a line may have 80 characters before it.
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
}  // namespace histsweep
