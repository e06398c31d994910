/*
 * Runs histSweep in-process against small made-up set-ups and compares the exit status, both
 * output streams, the bytes left on disk and the host calls made. A test writes a configuration,
 * and where needed histories with their indexes, into a temporary directory, then calls
 * runHistSweep through a FaultHost, which counts calls, can fail them or can run a hook before
 * them. Expected files are put together from the packs of the same HistoryBuilder that produced
 * the input, so a purge is compared byte for byte. Text is compared whole, which makes a changed
 * word or a changed order of messages fail here. Clock, environment and working directory belong
 * to the host and must be set before the run.
 */
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "driver/options.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/history_builder.h"
#include "support/temp_dir.h"

namespace histsweep {
namespace {

// Every test gets its own directory, host and captured output, so call counts and files never
// carry over from one test to the next. They do carry over between several runs inside one test.
class DriverTest : public ::testing::Test {
 protected:
  // Wraps the real POSIX host, so files are really read and written. NODESETUP and HOME are unset
  // because the tester's own environment could otherwise lead the search to a configuration
  // outside the temporary directory.
  DriverTest() : host(posixHost()) {
    host.setWorkingDirectory(dir.path());
    host.setEnvironment("NODESETUP", std::nullopt);
    host.setEnvironment("HOME", std::nullopt);
  }

  // Both streams collect in the shared `output`. A test that runs more than once assigns a fresh
  // CapturedOutput before the next run, or the expected text would have to hold the earlier run's
  // text too.
  int run(const Options& options = {}) { return runHistSweep(host, output, options); }

  // Declared before the host, hence destroyed after it: the directory outlives the host that works
  // in it.
  testing::TempDir dir;
  testing::FaultHost host;
  CapturedOutput output;
};

TEST_F(DriverTest, PrintsTheBannerAndEndsWithZeroAfterALoad) {
  dir.makeDirectory("dupes");
  dir.write("config", "msgbasedir passthrough\ndupehistorydir dupes\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(output.standardOutput, "histSweep v0.9.6\n\n");
  EXPECT_EQ(output.standardError, "");
}

TEST_F(DriverTest, NoConfigurationFileEndsWithOne) {
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(output.standardOutput, "histSweep v0.9.6\n\nCould not find Config-file\n");
}

// The search accepts /dev/null as the place NODESETUP names, so it stops there and the good
// ./config is not used instead. The refusal comes only when the file is to be read, which is why
// the messages differ from those of a search that found nothing.
TEST_F(DriverTest, AConfigurationThatCannotBeOpenedAfterAllEndsWithOne) {
  dir.write("config", "name x\n");
  host.setEnvironment("NODESETUP", "/dev/null");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(output.standardOutput,
            "histSweep v0.9.6\n\nCould not find config-file!\nConfig file could not found.\n");
  EXPECT_EQ(output.standardError, "Could not read /dev/null: not a file or a pipe\n");
}

// A keyword without its value is an error and not a warning: the load reports the line, asks for a
// correction and gives status 1. These messages go to standard output, after the banner.
TEST_F(DriverTest, AFaultyConfigurationEndsWithOne) {
  dir.write("config", "name\n");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(output.standardOutput,
            "histSweep v0.9.6\n\n"
            "Line 1: There is a parameter missing after name!\n"
            "Error 1 (line 1): name\n"
            "Please correct above error(s) first!\n");
}

// A fixed clock for the tests that pass it to setNow. Pack times are counted back from it, for
// example kNow - 30 * kDay = 1'697'408'000, so pack ages do not depend on the day the tests run.
constexpr std::uint32_t kNow = 1'700'000'000;
constexpr std::uint32_t kDay = 86400;

Options dryRun() { return parseOptions({"--dry-run"}); }
Options verbose() { return parseOptions({"--verbose"}); }
Options check() { return parseOptions({"--check"}); }

TEST_F(DriverTest, HelpAndVersionReadNothing) {
  host.setEnvironment("NODESETUP", dir.file("missing"));
  struct Case {
    std::vector<std::string_view> arguments;
    std::string standardOutput;
  };
  const Case cases[] = {
      {{"--help"}, usageText()},
      {{"-h", "--check", "-n"}, usageText()},
      {{"--version"}, "histSweep v0.9.6\n"},
      {{"-V", "-v", "--check"}, "histSweep v0.9.6\n"},
  };
  // Where several options are given, help or version wins over the others: "-h --check -n" prints
  // only the usage text, without a banner before it, and "-V -v --check" only the version line.
  for (const Case& c : cases) {
    CapturedOutput captured;
    // A new host per case starts its counters at zero, so totalCalls() shows that this one run
    // asked nothing of the host, neither for a file nor for the environment.
    testing::FaultHost untouched(posixHost());
    EXPECT_EQ(runHistSweep(untouched, captured, parseOptions(c.arguments)), 0);
    EXPECT_EQ(captured.standardOutput, c.standardOutput);
    EXPECT_EQ(captured.standardError, "");
    EXPECT_EQ(untouched.totalCalls(), 0);
  }
}

TEST_F(DriverTest, AnArgumentThatIsNoOptionEndsEveryModeBeforeTheHostIsCalled) {
  const std::string operand =
      "histSweep takes no file name: to read the configuration from a file, use --config FILE\n";
  struct Case {
    std::vector<std::string_view> arguments;
    std::string standardError;
  };
  // Covers a misspelt name, joined short letters, a value given to an option that takes none, an
  // operand, and "-n" turned into an operand by the "--" before it. The last case holds three
  // faults at once: all are reported, in the order of the arguments, and the run does not stop at
  // the first.
  const Case cases[] = {
      {{"--dryrun"}, "unknown option --dryrun (see histSweep --help)\n"},
      {{"-nx"}, "unknown option -nx (see histSweep --help)\n"},
      {{"--verbose=x"}, "unknown option --verbose=x (see histSweep --help)\n"},
      {{"config"}, operand},
      {{"--", "-n"}, operand},
      {{"-x", "a", "-c"},
       "unknown option -x (see histSweep --help)\n" + operand +
           "option --config needs a file name\n"},
  };
  const std::vector<std::string_view> modes[] = {
      {}, {"--help"}, {"-V"}, {"--check"}, {"-n"}, {"-v"}, {"--strict"},
  };
  dir.write("config", "msgbasedir passthrough\n");
  for (const Case& c : cases) {
    for (const std::vector<std::string_view>& mode : modes) {
      std::vector<std::string_view> arguments = mode;
      // The mode has to come before the faulty arguments. Placed after them, it would be taken as
      // the file name that the closing "-c" lacks, or as an operand behind "--", and the expected
      // messages would no longer fit.
      arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
      CapturedOutput captured;
      testing::FaultHost untouched(posixHost());
      EXPECT_EQ(runHistSweep(untouched, captured, parseOptions(arguments)), 1);
      EXPECT_EQ(captured.standardOutput, "");
      EXPECT_EQ(captured.standardError, c.standardError);
      // Even the modes that would print help or the version end with status 1 and an empty
      // standard output, so a bad argument is judged before the mode is looked at.
      EXPECT_EQ(untouched.totalCalls(), 0);
    }
  }
}

TEST_F(DriverTest, UnderStrictANodesetupThatCannotBeReadIsTheOnlyPlaceTried) {
  dir.write("config", "msgbasedir passthrough\n");  // would load, with a warning
  dir.makeDirectory("etc/directory.cfg");
  dir.write("etc/secret.cfg", "msgbasedir passthrough\n");
  struct Case {
    std::string nodesetup;
    int errorNumber;  // of the check that the file can be read; 0 for none
    std::string line;
  };
  // The three ways in which a named file can be unreadable, each with its own word in brackets.
  // The first is written with a backslash and reported with a slash, so the message shows the path
  // as it was tried.
  const Case cases[] = {
      {"etc\\missing.cfg", 0,
       "NODESETUP names etc/missing.cfg, which cannot be read (missing): --strict ends the run\n"},
      {"etc/directory.cfg", 0,
       "NODESETUP names etc/directory.cfg, which cannot be read (a directory): --strict ends "
       "the run\n"},
      {"etc/secret.cfg", EACCES,
       "NODESETUP names etc/secret.cfg, which cannot be read (unreadable): --strict ends the "
       "run\n"},
  };
  // A host in `dir` whose NODESETUP names the case's file, failing its look with the case's error.
  const auto prepare = [this](testing::FaultHost& target, const Case& c) {
    target.setWorkingDirectory(dir.path());
    target.setEnvironment("NODESETUP", c.nodesetup);
    // Only the first open fails, which is the look at NODESETUP's file; a later open of ./config
    // in the same run goes through. Failing it in the host and not by file permissions keeps the
    // case valid for a user who may read everything, such as root.
    if (c.errorNumber != 0) target.failCall(testing::HostCall::openTextFile, 1, c.errorNumber);
  };
  for (const Case& c : cases) {
    testing::FaultHost strictHost(posixHost());
    prepare(strictHost, c);
    CapturedOutput strict;
    EXPECT_EQ(runHistSweep(strictHost, strict, parseOptions({"--strict", "--check"})), 1);
    EXPECT_EQ(strict.standardOutput, "histSweep v0.9.6\n\n") << c.nodesetup;
    EXPECT_EQ(strict.standardError, c.line) << c.nodesetup;
    // Neither ./config nor the config beside NODESETUP was looked at, nor anything read.
    EXPECT_EQ(strictHost.calls(testing::HostCall::openTextFile), 1) << c.nodesetup;
    EXPECT_EQ(strictHost.calls(testing::HostCall::readTextFile), 0) << c.nodesetup;

    // Without --strict the search goes on to ./config.
    testing::FaultHost plainHost(posixHost());
    prepare(plainHost, c);
    CapturedOutput plain;
    EXPECT_EQ(runHistSweep(plainHost, plain, check()), 0) << c.nodesetup;
    // The fallback is visible in two places: the line ends with config=config, and the warning
    // about the absent dupe directory belongs to the contents of that file. Status 0 shows that a
    // warning alone does not fail the run.
    EXPECT_EQ(plain.standardOutput,
              "histSweep v0.9.6\n\nWarning: No dupeHistoryDir specified in config file!\n"
              "check: echo-areas=0 dupe-checking=0 dupe-directory=none config=config\n")
        << c.nodesetup;
  }
}

TEST_F(DriverTest, ConfigNamesOneFileWhateverNodesetupAndTheCurrentDirectoryHold) {
  dir.write("config", "msgbasedir passthrough\n");
  dir.write("etc/config", "msgbasedir passthrough\n");
  dir.write("etc/good.cfg", "msgbasedir passthrough\n");
  host.setEnvironment("NODESETUP", "etc/good.cfg");
  // Both spellings name the misspelt etc/confg, once with "=" and once joined to the short option
  // with a backslash. Three files that would load lie in the usual places, so a fallback to one of
  // them would turn the expected status 1 into 0.
  for (const char* option : {"--config=etc/confg", "-cetc\\confg"}) {
    output = CapturedOutput();
    EXPECT_EQ(run(parseOptions({"--check", option})), 1) << option;
    EXPECT_EQ(output.standardOutput, "histSweep v0.9.6\n\nCould not find Config-file\n") << option;
    EXPECT_EQ(output.standardError, "Looked for the configuration at: etc/confg (missing)\n")
        << option;
  }
  // The host is shared by both passes of the loop, so this zero covers both runs.
  EXPECT_EQ(host.calls(testing::HostCall::readTextFile), 0);
}

TEST_F(DriverTest, CheckLoadsTheConfigurationAndTouchesNoDupeFile) {
  dir.write("config",
            "msgbasedir passthrough\ndupehistorydir dupes\n"
            "echoarea A Passthrough -dupeCheck move -dupehistory 7\n");
  testing::HistoryBuilder old;
  // The first pack is well past the 7-day limit set above. A run that purged would therefore
  // change the file, which gives the comparison at the end its force.
  old.packOfSize(kNow - 30 * kDay, 1).packOfSize(kNow, 1);
  dir.write("dupes/a.dup", old.history());
  dir.write("dupes/a.dup.index", old.index());
  EXPECT_EQ(run(check()), 0);
  EXPECT_EQ(output.standardOutput,
            "histSweep v0.9.6\n\ncheck: echo-areas=1 dupe-checking=1 dupe-directory=dupes/ "
            "config=config\n");
  for (testing::HostCall call : {testing::HostCall::openFile, testing::HostCall::renameFile,
                                 testing::HostCall::removeFile}) {
    EXPECT_EQ(host.calls(call), 0) << testing::hostCallName(call);
  }
  EXPECT_EQ(testing::readWholeFile(dir.file("dupes/a.dup")), old.history());
}

TEST_F(DriverTest, CheckEndsWithTheStatusAndMessagesOfThePlainRun) {
  struct Case {
    const char* config;
    const char* checkLine;  // what --check adds after the plain run's messages
    const char* countLine;  // and on standard error: the messages that --strict refuses
  };
  // A configuration with an error gets neither the check line nor the count line, since there is
  // nothing loaded to sum up. In the second case the unknown keyword and the missing dupe
  // directory make 2 messages; naming a directory in the third leaves 1, which also changes the
  // wording to the singular.
  const Case cases[] = {
      {"name\n", "", ""},
      {"msgbasedir passthrough\nname x\nfrobnicate 1\n",
       "check: echo-areas=0 dupe-checking=0 dupe-directory=none config=config\n",
       "The configuration gave 2 messages above: a --strict run ends with status 1\n"},
      {"msgbasedir passthrough\ndupehistorydir .\nfrobnicate 1\n",
       "check: echo-areas=0 dupe-checking=0 dupe-directory=./ config=config\n",
       "The configuration gave 1 message above: a --strict run ends with status 1\n"},
      {"msgbasedir passthrough\ndupehistorydir .\n",
       "check: echo-areas=0 dupe-checking=0 dupe-directory=./ config=config\n", ""},
  };
  for (const Case& c : cases) {
    dir.write("config", c.config);
    CapturedOutput plain;
    const int plainStatus = runHistSweep(host, plain);
    CapturedOutput checked;
    EXPECT_EQ(runHistSweep(host, checked, check()), plainStatus) << c.config;
    // The plain run's text is the expected beginning, so --check may only add lines at the end and
    // may not drop, change or reorder what the plain run says.
    EXPECT_EQ(checked.standardOutput, plain.standardOutput + c.checkLine) << c.config;
    EXPECT_EQ(checked.standardError, plain.standardError + c.countLine) << c.config;
  }
  std::remove(dir.file("config").c_str());
  EXPECT_EQ(run(check()), 1);  // no configuration at all
}

TEST_F(DriverTest, CheckEndsWithALineThatSumsUpTheConfiguration) {
  dir.makeDirectory("srv/ftn/dupes");
  dir.write("config",
            "msgbasedir passthrough\ndupehistorydir " + dir.path() +
                "/srv/ftn/../ftn\\dupes\n"
                "echoarea A Passthrough -dupeCheck move\nechoarea Off Passthrough\n"
                "echoarea B Passthrough -dupeCheck del\nlocalarea L Passthrough -dupeCheck move\n");
  // A, Off and B give echo-areas=3, of which A and B check for dupes; L checks too but is a local
  // area. In the directory name backslashes become slashes and a final slash is added, while ".."
  // stays: with a symbolic link before it, cutting it out of the text could name another
  // directory.
  EXPECT_EQ(run(check()), 0);
  // Only echo areas count; the directory is named as the file system knows it.
  EXPECT_EQ(output.standardOutput,
            "histSweep v0.9.6\n\ncheck: echo-areas=3 dupe-checking=2 dupe-directory=" + dir.path() +
                "/srv/ftn/../ftn/dupes/ config=config\n");
  EXPECT_EQ(output.standardError, "");
}

TEST_F(DriverTest, DryRunAndVerbosePrintTheReportLineAfterEachAreaName) {
  host.setNow(kNow);
  dir.write("config",
            "msgbasedir passthrough\ndupehistorydir dupes\n"
            "echoarea A Passthrough -dupeCheck move -dupehistory 7\n"
            "echoarea Off Passthrough\n"
            "echoarea B Passthrough -dupeCheck move\n");
  testing::HistoryBuilder old;
  old.packOfSize(kNow - 30 * kDay, 2).packOfSize(kNow - kDay, 3).packOfSize(kNow, 1);
  dir.write("dupes/a.dup", old.history());
  dir.write("dupes/a.dup.index", old.index());
  // With the 7-day limit pack 0, 30 days old, is dropped and packs 1 and 2 stay. The byte counts
  // are sums of pack bytes alone, without the file header.
  const std::string kept = std::to_string(old.packBytes(1).size() + old.packBytes(2).size());
  const std::string dropped = std::to_string(old.packBytes(0).size());
  const std::string report = " outcome=purge kept-packs=2 kept-bytes=" + kept +
                             " dropped-packs=1 dropped-bytes=" + dropped +
                             " recovered=no index-rebuilt=no reason=none\n";
  // Area b checks for dupes but has no history file yet. That is a skip with reason no-history,
  // and it leaves the exit status at 0.
  const std::string skip =
      " outcome=skip kept-packs=0 kept-bytes=0 dropped-packs=0 dropped-bytes=0 recovered=no "
      "index-rebuilt=no reason=no-history file=dupes/b.dup\n";
  const std::string totals =
      "totals: areas=2 purged=1 skipped=1 failed=0 kept-packs=2 kept-bytes=" + kept +
      " dropped-packs=1 dropped-bytes=" + dropped + " config=config\n";

  // The dry run has to come first: it leaves the history as it was, so the real run after it
  // starts from the same input and must report the same numbers. In the other order the dry run
  // would find pack 0 already gone.
  EXPECT_EQ(run(dryRun()), 0);
  EXPECT_EQ(output.standardOutput,
            "histSweep v0.9.6\n\na\n  dry-run=yes" + report + "b\n  dry-run=yes" + skip + totals);
  EXPECT_EQ(testing::readWholeFile(dir.file("dupes/a.dup")), old.history());

  output = CapturedOutput();
  EXPECT_EQ(run(verbose()), 0);
  EXPECT_EQ(output.standardOutput,
            "histSweep v0.9.6\n\na\n  dry-run=no" + report + "b\n  dry-run=no" + skip + totals);
  // The result is a header with the new pack count, followed by the kept packs unchanged and in
  // their old order.
  EXPECT_EQ(testing::readWholeFile(dir.file("dupes/a.dup")),
            testing::HistoryBuilder().packCount(2).header() + old.packBytes(1) + old.packBytes(2));
}

TEST_F(DriverTest, AFailedAreaGetsAFailLineAndItsMessage) {
  dir.write("config",
            "msgbasedir passthrough\ndupehistorydir dupes\n"
            "echoarea Broken Passthrough -dupeCheck move\n");
  // The length is given because the text holds a NUL byte, at which a plain C string would end.
  // Read with the low byte first, the two bytes give the header size 5 that the message names.
  dir.write("dupes/broken.dup", std::string("\x05\x00", 2));
  dir.write("dupes/broken.dup.index", testing::indexBytes({12}));
  for (const Options& options : {dryRun(), verbose()}) {
    output = CapturedOutput();
    // One failed area is enough for status 1. A dry run fails in the same way, so it can show
    // beforehand that a real run would not succeed.
    EXPECT_EQ(run(options), 1);
    EXPECT_EQ(output.standardOutput,
              std::string("histSweep v0.9.6\n\nbroken\n  dry-run=") +
                  (options.dryRun ? "yes" : "no") +
                  " outcome=fail kept-packs=0 kept-bytes=0 dropped-packs=0 dropped-bytes=0 "
                  "recovered=no index-rebuilt=no reason=not-understood\n"
                  "totals: areas=1 purged=0 skipped=0 failed=1 kept-packs=0 kept-bytes=0 "
                  "dropped-packs=0 dropped-bytes=0 config=config\n");
    EXPECT_EQ(output.standardError,
              "Could not purge the dupe history of broken: dupes/broken.dup: "
              "header size 5 is below 12\n");
  }
}

// Packs created 30, 10 and 3 days ago and one now: 7 days keep the last two, 14 the last three.
testing::HistoryBuilder agedHistory() {
  testing::HistoryBuilder history;
  // The packs have different sizes, so with these sums of bytes a wrong pack kept or dropped is
  // likely to show in the counts too, not only in the file.
  history.packOfSize(kNow - 30 * kDay, 2)
      .packOfSize(kNow - 10 * kDay, 3)
      .packOfSize(kNow - 3 * kDay, 1)
      .packOfSize(kNow, 2);
  return history;
}

// The history that keeps the packs of `old` from pack `first` on, and that history's index.
std::string keptFrom(const testing::HistoryBuilder& old, std::size_t first) {
  const std::size_t packs = old.offsets().size();
  // The count in the header is the number of packs left. For `first` = 1 of four packs the header
  // says 3, and packs 1, 2 and 3 follow. `first` may not exceed the number of packs, as the
  // unsigned difference would wrap around.
  std::string kept = testing::HistoryBuilder().packCount(packs - first).header();
  for (std::size_t i = first; i < packs; ++i) kept += old.packBytes(i);
  return kept;
}
std::string keptIndexFrom(const testing::HistoryBuilder& old, std::size_t first) {
  std::vector<std::uint32_t> offsets;
  // The first kept pack begins right behind the 12-byte header. The old offsets cannot be copied,
  // because all later packs move towards the front by the size of the dropped ones: the new ones
  // are 12, then 12 plus the size of the first kept pack, and so on.
  std::uint32_t offset = 12;
  for (std::size_t i = first; i < old.offsets().size(); ++i) {
    offsets.push_back(offset);
    offset += old.packBytes(i).size();
  }
  return testing::indexBytes(offsets);
}

// `areas` must list the names in configuration order, joined with a comma and a blank, and in the
// lower-case spelling in which the run prints them.
std::string sharedLine(const std::string& areas, const std::string& history, int days) {
  return "The areas " + areas + " share the dupe history " + history +
         "; it is purged once, keeping the packs younger than " + std::to_string(days) +
         " days, the longest limit of them\n";
}

TEST_F(DriverTest, AreasSharingAHistoryPurgeItOnceWithTheLongestLimitInEitherOrder) {
  host.setNow(kNow);
  const testing::HistoryBuilder old = agedHistory();
  // Both area names lead to net_chat.dup, as case is folded and the slash becomes an underscore.
  // With the longer limit once first and once second, code that simply took the first or the last
  // limit would fail in one of the two orders.
  const char* const orders[] = {
      "echoarea Net_Chat Passthrough -dupeCheck move -dupehistory 14\n"
      "echoarea NET/CHAT Passthrough -dupeCheck del -dupehistory 7\n",
      "echoarea Net_Chat Passthrough -dupeCheck move -dupehistory 7\n"
      "echoarea NET/CHAT Passthrough -dupeCheck del -dupehistory 14\n",
  };
  for (const char* areas : orders) {
    dir.write("config", std::string("msgbasedir passthrough\ndupehistorydir dupes\n") + areas);
    // Written anew for each order, since the purge of the previous pass has already shortened both
    // files.
    dir.write("dupes/net_chat.dup", old.history());
    dir.write("dupes/net_chat.dup.index", old.index());
    output = CapturedOutput();
    EXPECT_EQ(run(), 0) << areas;
    EXPECT_EQ(output.standardOutput, "histSweep v0.9.6\n\nnet_chat\nnet/chat\n") << areas;
    EXPECT_EQ(output.standardError, sharedLine("net_chat, net/chat", "dupes/net_chat.dup", 14))
        << areas;
    // Under 14 days the pack of 10 days ago stays. Had the 7-day limit been applied at any point,
    // only the last two packs would be left.
    EXPECT_EQ(testing::readWholeFile(dir.file("dupes/net_chat.dup")), keptFrom(old, 1)) << areas;
    EXPECT_EQ(testing::readWholeFile(dir.file("dupes/net_chat.dup.index")), keptIndexFrom(old, 1))
        << areas;
  }
}

TEST_F(DriverTest, OfThreeAreasOnlyTheTwoThatShareAHistoryArePurgedTogether) {
  host.setNow(kNow);
  dir.write("config",
            "msgbasedir passthrough\ndupehistorydir dupes\n"
            "echoarea A_B Passthrough -dupeCheck move -dupehistory 3\n"
            "echoarea Other Passthrough -dupeCheck move -dupehistory 7\n"
            "echoarea a\\b Passthrough -dupeCheck move -dupehistory 14\n");
  const testing::HistoryBuilder old = agedHistory();
  for (const char* name : {"a_b", "other"}) {
    dir.write(std::string("dupes/") + name + ".dup", old.history());
    dir.write(std::string("dupes/") + name + ".dup.index", old.index());
  }
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(output.standardOutput, "histSweep v0.9.6\n\na_b\nother\na\\b\n");
  // The sharing areas are not neighbours, and the longest limit belongs to the last of them. The
  // purge at a_b must therefore know the limits of the areas still to come; with its own 3 days it
  // would lose packs that a\b wants kept. The area names keep the backslash, only the file name
  // replaces it.
  EXPECT_EQ(output.standardError, sharedLine("a_b, a\\b", "dupes/a_b.dup", 14));
  EXPECT_EQ(testing::readWholeFile(dir.file("dupes/a_b.dup")), keptFrom(old, 1));
  EXPECT_EQ(testing::readWholeFile(dir.file("dupes/a_b.dup.index")), keptIndexFrom(old, 1));
  EXPECT_EQ(testing::readWholeFile(dir.file("dupes/other.dup")), keptFrom(old, 2));
}

TEST_F(DriverTest, TheLaterAreasOfASharedHistoryReportASkip) {
  host.setNow(kNow);
  // With -dosfile the history is named after the last part of the message base path, in lower
  // case, so three different areas and paths all meet in chat.dup. The index then ends in .idx in
  // place of .dup.index.
  dir.write("config",
            "msgbasedir passthrough\ndupehistorydir dupes\n"
            "echoarea One c:\\msg\\CHAT -dosfile -dupeCheck move -dupehistory 3\n"
            "echoarea Two d:\\other\\chat -dosfile -dupeCheck move -dupehistory 14\n"
            "echoarea Three chat -dosfile -dupeCheck move -dupehistory 7\n");
  const testing::HistoryBuilder old = agedHistory();
  dir.write("dupes/chat.dup", old.history());
  dir.write("dupes/chat.idx", old.index());
  const std::string kept =
      std::to_string(old.packBytes(1).size() + old.packBytes(2).size() + old.packBytes(3).size());
  const std::string purged =
      " outcome=purge kept-packs=3 kept-bytes=" + kept +
      " dropped-packs=1 dropped-bytes=" + std::to_string(old.packBytes(0).size()) +
      " recovered=no index-rebuilt=no reason=none\n";
  const std::string skip =
      " outcome=skip kept-packs=0 kept-bytes=0 dropped-packs=0 dropped-bytes=0 recovered=no "
      "index-rebuilt=no reason=shared-file file=dupes/chat.dup\n";
  // The kept and dropped packs are counted once, for the area that purged; the two skips add only
  // to skipped=2. The totals thus match what is on disk even when areas share a file.
  const std::string totals =
      "totals: areas=3 purged=1 skipped=2 failed=0 kept-packs=3 kept-bytes=" + kept +
      " dropped-packs=1 dropped-bytes=" + std::to_string(old.packBytes(0).size()) +
      " config=config\n";
  for (const Options& options : {dryRun(), verbose()}) {
    const std::string dry = options.dryRun ? "yes" : "no";
    output = CapturedOutput();
    EXPECT_EQ(run(options), 0);
    EXPECT_EQ(output.standardOutput, "histSweep v0.9.6\n\none\n  dry-run=" + dry + purged +
                                         "two\n  dry-run=" + dry + skip +
                                         "three\n  dry-run=" + dry + skip + totals);
    EXPECT_EQ(output.standardError, sharedLine("one, two, three", "dupes/chat.dup", 14));
    EXPECT_EQ(testing::readWholeFile(dir.file("dupes/chat.dup")),
              options.dryRun ? old.history() : keptFrom(old, 1));
  }
}

TEST_F(DriverTest, AnAreaWithoutDupeCheckingNeitherSharesNorLengthensTheLimit) {
  host.setNow(kNow);
  dir.write("config",
            "msgbasedir passthrough\ndupehistorydir dupes\n"
            "echoarea Net_Chat Passthrough -dupehistory 30\n"
            "echoarea NET/CHAT Passthrough -dupeCheck move -dupehistory 7\n");
  const testing::HistoryBuilder old = agedHistory();
  dir.write("dupes/net_chat.dup", old.history());
  dir.write("dupes/net_chat.dup.index", old.index());
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(output.standardOutput, "histSweep v0.9.6\n\nnet/chat\n");
  EXPECT_EQ(output.standardError, "");
  // The pack of 10 days ago is gone, so the 7 days of the checking area applied. Had the 30 days
  // of the other area counted, that pack would still be here.
  EXPECT_EQ(testing::readWholeFile(dir.file("dupes/net_chat.dup")), keptFrom(old, 2));
}

// The load opens the dupe directory, and that resolution of its path is the run's only one: a
// swap of the directory for a link once the load is done reaches nothing the walk purges.
TEST_F(DriverTest, TheDupeDirectoryIsResolvedOnceAtTheLoadAndTheWalkPurgesInIt) {
  host.setNow(kNow);
  testing::HistoryBuilder old;
  old.packOfSize(kNow - 30 * kDay, 1).packOfSize(kNow, 1);
  dir.write("config",
            "msgbasedir passthrough\ndupehistorydir dupes\n"
            "echoarea A Passthrough -dupeCheck move -dupehistory 7\n");
  for (const char* directory : {"dupes", "elsewhere"}) {
    dir.write(std::string(directory) + "/a.dup", old.history());
    dir.write(std::string(directory) + "/a.dup.index", old.index());
  }
  bool swapped = false;
  // The first listing through the opened directory marks the point between load and walk. The flag
  // is set before the swap and keeps later listings from trying it again, when the rename would
  // act on the link.
  host.setBeforeCall([&](testing::HostCall call, int) {
    if (call != testing::HostCall::directoryListNames || swapped) return;
    swapped = true;
    // A rename changes only the name: a directory already open stays the same directory, now
    // reachable as dupes.aside. Opening the path "dupes" again would lead to elsewhere.
    std::filesystem::rename(dir.file("dupes"), dir.file("dupes.aside"));
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), dir.file("dupes"));
  });
  EXPECT_EQ(run(verbose()), 0) << output.standardError;
  EXPECT_TRUE(swapped);
  // The first 8 header bytes are carried over from the old file and the 4-byte pack count behind
  // them is replaced, which together makes the 12-byte header.
  const std::string purged = old.header().substr(0, 8) + testing::uint32Bytes(1) + old.packBytes(1);
  EXPECT_EQ(testing::readWholeFile(dir.file("dupes.aside/a.dup")), purged);
  EXPECT_EQ(testing::readWholeFile(dir.file("elsewhere/a.dup")), old.history());
  EXPECT_EQ(host.calls(testing::HostCall::openDirectory), 1);
  EXPECT_EQ(host.calls(testing::HostCall::listDirectory), 0);
}

// A stop signal noted while the first area's purge is prepared: that purge is committed and
// reported, no later area is begun, the totals count the areas not reached, the last line says
// how far the run got, and the run ends by the signal.
TEST_F(DriverTest, AStopEndsTheWalkAfterTheAreaUnderWay) {
  host.setNow(kNow);
  dir.write("config",
            "msgbasedir passthrough\ndupehistorydir dupes\n"
            "echoarea A Passthrough -dupeCheck move -dupehistory 7\n"
            "echoarea B Passthrough -dupeCheck move -dupehistory 7\n"
            "echoarea C Passthrough -dupeCheck move -dupehistory 7\n");
  testing::HistoryBuilder old;
  old.packOfSize(kNow - 30 * kDay, 2).packOfSize(kNow - kDay, 3);
  for (const char* area : {"a", "b", "c"}) {
    dir.write(std::string("dupes/") + area + ".dup", old.history());
    dir.write(std::string("dupes/") + area + ".dup.index", old.index());
  }
  const StopSignal term{15, "SIGTERM"};
  // Taking the file lock happens inside the work on an area, so the request arrives when area a is
  // already begun. The walk must notice it between areas, not drop the purge half-way.
  host.setBeforeCall([&](testing::HostCall call, int) {
    if (call == testing::HostCall::fileLockWithin) host.requestStop(term);
  });
  // 128 plus the signal number, here 143, is the status a shell reports for a process ended by
  // that signal.
  EXPECT_EQ(run(verbose()), 128 + 15);
  EXPECT_TRUE(host.stopSignalsCaught());
  EXPECT_EQ(host.endedBy(), term);
  const std::string kept = std::to_string(old.packBytes(1).size());
  const std::string dropped = std::to_string(old.packBytes(0).size());
  // areas=1 counts only what was reached, and not-reached=2 makes up the three areas that check
  // for dupes. That field is absent from the totals of a run that went to its end.
  EXPECT_EQ(output.standardOutput,
            "histSweep v0.9.6\n\na\n  dry-run=no outcome=purge kept-packs=1 kept-bytes=" + kept +
                " dropped-packs=1 dropped-bytes=" + dropped +
                " recovered=no index-rebuilt=no reason=none\n"
                "totals: areas=1 purged=1 skipped=0 failed=0 kept-packs=1 kept-bytes=" +
                kept + " dropped-packs=1 dropped-bytes=" + dropped +
                " config=config not-reached=2\n");
  EXPECT_EQ(output.standardError,
            "Stopped by SIGTERM: 1 of 3 areas with dupe checking reached; the 2 not reached are "
            "left as they are for the next run\n");
  EXPECT_EQ(testing::readWholeFile(dir.file("dupes/a.dup")),
            testing::HistoryBuilder().packCount(1).header() + old.packBytes(1));
  for (const char* area : {"b", "c"}) {
    EXPECT_EQ(testing::readWholeFile(dir.file(std::string("dupes/") + area + ".dup")),
              old.history());
  }

  // A stop that came while the configuration was read: nothing is begun.
  output = CapturedOutput();
  // Only the hook is removed. The same host still holds the stop requested in the first run, so
  // this run finds it before its first area and prints no area name.
  host.setBeforeCall({});
  EXPECT_EQ(run(), 128 + 15);
  EXPECT_EQ(output.standardOutput, "histSweep v0.9.6\n\n");
  EXPECT_EQ(output.standardError,
            "Stopped by SIGTERM: 0 of 3 areas with dupe checking reached; the 3 not reached are "
            "left as they are for the next run\n");
  // b still has its old pack after both runs, so the work left over really remains for a later
  // run.
  EXPECT_EQ(testing::readWholeFile(dir.file("dupes/b.dup")), old.history());
}

}  // namespace
}  // namespace histsweep
