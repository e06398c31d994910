// Whole-program runs that a sysop reads from cron: every area's report line says why it was
// purged, skipped or failed, and the totals line adds the areas up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "cli/purge_case.h"
#include "cli/report_fields.h"
#include "support/history_builder.h"
#include "support/lock_holder.h"
#include "support/reachable_dir.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

namespace fs = std::filesystem;

// Runs the built program over a small directory of dupe histories and checks its output, exit
// status and the files it leaves. A test writes a config and the areas' files, starts the program
// through run and reads the report lines back with reportFields. Order matters within a test: a
// --dry-run leaves the histories as they were, while a --verbose or plain run purges them, so a
// later run sees what an earlier one left. Where a case depends on file modes and the test itself
// is root, the program is launched unprivileged, since modes do not stop root.
class ReasonRunTest : public ::testing::Test {
 protected:
  // The history is built from now, which works because now is declared before old: members are
  // initialised in the order of their declaration, not in the order written here.
  ReasonRunTest() : now(static_cast<std::uint32_t>(std::time(nullptr))), old(oldThenYoung(now)) {
    dir.makeDirectory("dupes");
  }

  // The part is the file name as the program derives it from the area's name: lower case, with a
  // slash turned into an underscore. Without an index only the .dup file is written.
  void writeArea(const std::string& part, bool withIndex = true) {
    dir.write("dupes/" + part + ".dup", old.history());
    if (withIndex) dir.write("dupes/" + part + ".dup.index", old.index());
  }

  ProgramRun run(const std::vector<std::string>& arguments, const Launch& launch = {}) {
    return runProgram(HISTSWEEP_BINARY, arguments, dir.path(), baseEnvironment(), launch);
  }

  // Taken once for each test, so that the pack ages and the expected results rest on the same
  // moment.
  std::uint32_t now;
  // Pack 0 is old enough to be dropped and pack 1 young enough to stay; the expected sizes and
  // keptPacks(old, {1}) rely on that order.
  HistoryBuilder old;
  ReachableDir dir;  // some cases run the program as "nobody" on it
};

TEST_F(ReasonRunTest, EachAreaSaysWhyAndTheTotalsAddThemUp) {
  // Net/Chat comes after Net_Chat and leads to the same net_chat.dup, so it is the one skipped as
  // shared-file. Off has no dupe checking and must not be reported or counted.
  dir.write("config", kConfigHead + areaLine("Net_Chat") + areaLine("No.History") +
                          areaLine("No.Index") + areaLine("Lost.Index") + areaLine("Net/Chat") +
                          areaLine("Broken") + areaLine("Linked") + areaLine("Cluttered") +
                          areaLine("Folder") + areaLine("Pipe") + "echoarea Off Passthrough\n");
  writeArea("net_chat");
  // Without its index, a history is purged and given one; one that makes no sense is skipped.
  writeArea("lost.index", false);
  // The length is passed because the bytes contain zeros, at which a string made from the literal
  // alone would end.
  dir.write("dupes/no.index.dup", std::string("\x0A\x00\x00\x02\x09\x00\x00\x00", 8));
  dir.write("dupes/broken.dup", std::string("\x05\x00\x00\x02", 4));
  // The index lists position 12 although the history has only 4 bytes, so the two cannot belong
  // together.
  dir.write("dupes/broken.dup.index", indexBytes({12}));
  // No area is named elsewhere, so these files serve only as the link's target and add nothing to
  // the totals.
  writeArea("elsewhere");
  // A relative target is resolved from the link's own directory, hence no dupes/ in front of it.
  fs::create_symlink("elsewhere.dup", dir.file("dupes/linked.dup"));
  fs::copy_file(dir.file("dupes/elsewhere.dup.index"), dir.file("dupes/linked.dup.index"));
  writeArea("cluttered");
  // A directory stands where the purge would put its temporary file, so the area fails although
  // its history and index are sound.
  dir.makeDirectory("dupes/cluttered.dup.tmp");
  dir.makeDirectory("dupes/folder.dup");
  dir.write("dupes/folder.dup.index", old.index());
  dir.write("dupes/pipe.dup", old.history());
  // A blocking open of a FIFO for reading waits for a writer, and none comes here; the run has to
  // recognise the pipe instead of hanging on it.
  ASSERT_EQ(::mkfifo(dir.file("dupes/pipe.dup.index").c_str(), 0600), 0);

  struct Expected {
    const char* area;
    const char* outcome;
    const char* reason;
    const char* file = nullptr;  // a skip names the file it looked for
  };
  const Expected expected[] = {
      {"net_chat", "purge", "none"},
      {"no.history", "skip", "no-history", "dupes/no.history.dup"},
      {"no.index", "skip", "no-index", "dupes/no.index.dup.index"},
      {"lost.index", "purge", "none"},
      {"net/chat", "skip", "shared-file", "dupes/net_chat.dup"},
      {"broken", "fail", "not-understood"},
      {"linked", "fail", "symbolic-link"},
      {"cluttered", "fail", "not-a-file"},
      {"folder", "fail", "not-a-file"},
      {"pipe", "fail", "not-a-file"},
  };
  // The dry run must come first. It has to leave the old packs in place and lost.index without its
  // index, or the --verbose pass could not report the same totals and index-rebuilt=yes again.
  for (const char* option : {"--dry-run", "--verbose"}) {
    const ProgramRun result = run({option});
    auto fields = reportFields(result.standardOutput);
    for (const Expected& area : expected) {
      // Indexing the map adds an empty entry for an area that was not reported, so a missing line
      // shows up as a mismatch with "" and not as a crash.
      EXPECT_EQ(fields[area.area]["outcome"], area.outcome) << option << " " << area.area;
      EXPECT_EQ(fields[area.area]["reason"], area.reason) << option << " " << area.area;
      // Counted before it is read, because reading fields[...]["file"] would itself create the
      // key.
      EXPECT_EQ(fields[area.area].count("file"), area.file ? 1u : 0u) << option << area.area;
      if (area.file) {
        EXPECT_EQ(fields[area.area]["file"], area.file) << option << area.area;
      }
    }
    EXPECT_EQ(fields["lost.index"]["index-rebuilt"], "yes") << option;
    EXPECT_EQ(fields.count("off"), 0u) << option;
    // Two areas are purged, net_chat and lost.index, and each drops pack 0 and keeps pack 1, hence
    // twice the size of each pack.
    const std::string dropped = std::to_string(2 * old.packBytes(0).size());
    const std::string kept = std::to_string(2 * old.packBytes(1).size());
    const std::map<std::string, std::string> totals = {
        {"areas", "10"},        {"purged", "2"},
        {"skipped", "3"},       {"failed", "5"},
        {"kept-packs", "2"},    {"kept-bytes", kept},
        {"dropped-packs", "2"}, {"dropped-bytes", dropped},
        {"config", "config"},
    };
    // The whole map is compared, so an extra or missing field fails too. The ten areas split into
    // 2 purged, 3 skipped and 5 failed.
    EXPECT_EQ(fields["totals:"], totals) << option;
    // The totals line is the last; its fields are in their fixed order.
    EXPECT_TRUE(result.standardOutput.ends_with(
        "totals: areas=10 purged=2 skipped=3 failed=5 kept-packs=2 kept-bytes=" + kept +
        " dropped-packs=2 dropped-bytes=" + dropped + " config=config\n"))
        << result.standardOutput;
    // The five failures make the status 1; skips alone leave it 0, as the test without a dupe
    // directory shows.
    EXPECT_EQ(result.status, 1) << option;
  }
  // A plain run prints neither report lines nor totals.
  const ProgramRun plain = run({});
  EXPECT_EQ(plain.standardOutput, kBanner +
                                      "net_chat\nno.history\nno.index\nlost.index\nnet/"
                                      "chat\nbroken\nlinked\ncluttered\nfolder\n"
                                      "pipe\n");
}

TEST_F(ReasonRunTest, WithoutADupeDirectoryEveryAreaSaysSo) {
  // The fixture has made a dupes directory, but no line of this configuration names it, so it must
  // not be used.
  dir.write("config", "msgbasedir passthrough\n" + areaLine("One") + areaLine("Two"));
  const ProgramRun result = run({"-n"});
  auto fields = reportFields(result.standardOutput);
  for (const char* area : {"one", "two"}) {
    EXPECT_EQ(fields[area]["outcome"], "skip") << area;
    EXPECT_EQ(fields[area]["reason"], "no-dupe-directory") << area;
  }
  EXPECT_EQ(fields["totals:"]["skipped"], "2");
  EXPECT_EQ(result.status, 0);
}

// What the system refuses says permission: here a dupe directory that the purge may not write.
TEST_F(ReasonRunTest, ADupeDirectoryThatCannotBeWrittenSaysPermission) {
  // Written before the chmod, since a test that is not root could not create files in the
  // directory afterwards.
  writeArea("locked.out");
  dir.write("config", kConfigHead + areaLine("Locked.Out"));
  ::chmod(dir.file("dupes").c_str(), 0555);
  Launch launch;
  launch.unprivileged = ::geteuid() == 0;  // root could write it all the same
  const ProgramRun result = run({"--verbose"}, launch);
  // A launch that could not give up root says nothing about the purge, so it is ruled out before
  // the report is read.
  ASSERT_NE(result.status, kCannotDropPrivileges);
  auto fields = reportFields(result.standardOutput);
  EXPECT_EQ(fields["locked.out"]["outcome"], "fail");
  EXPECT_EQ(fields["locked.out"]["reason"], "permission");
  EXPECT_NE(result.standardError.find("Permission denied"), std::string::npos)
      << result.standardError;
  EXPECT_EQ(result.status, 1);
  ::chmod(dir.file("dupes").c_str(), 0755);
  EXPECT_EQ(readWholeFile(dir.file("dupes/locked.out.dup")), old.history());
}

// The places looked at for the configuration, with why each did not count, on standard error.
TEST_F(ReasonRunTest, AConfigurationThatCannotBeReadIsNamedAsUnreadable) {
  dir.write("secret.cfg", "msgbasedir passthrough\n");
  ::chmod(dir.file("secret.cfg").c_str(), 0);
  // Only a user other than root is asked: for root, access would succeed, yet the program runs
  // without root's rights and still meets mode 0.
  if (::geteuid() != 0 && ::access(dir.file("secret.cfg").c_str(), R_OK) == 0) {
    GTEST_SKIP() << "This user can read a file of mode 0.";
  }
  Launch launch;
  launch.unprivileged = ::geteuid() == 0;
  auto environment = baseEnvironment();
  // Set here and not through run, which passes the base environment unchanged.
  environment["NODESETUP"] = dir.file("secret.cfg");
  const ProgramRun result = runProgram(HISTSWEEP_BINARY, {}, dir.path(), environment, launch);
  ASSERT_NE(result.status, kCannotDropPrivileges);
  EXPECT_EQ(result.standardOutput, kBanner + "Could not find Config-file\n");
  // The places appear in the order they were tried. Only the first exists, so it alone is
  // unreadable and the other two are missing.
  EXPECT_EQ(result.standardError, "Looked for the configuration at: " + dir.file("secret.cfg") +
                                      " (unreadable), config (missing), " + dir.path() +
                                      "/config (missing)\n");
  EXPECT_EQ(result.status, 1);
}

// A tosser that hangs while it holds a history's lock: the area fails after --lock-timeout with
// its files as they were, and the next area is purged, in every mode.
TEST_F(ReasonRunTest, AHistoryHeldLockedPastTheTimeoutFailsThatAreaAndTheRunGoesOn) {
  dir.write("config", kConfigHead + areaLine("Held") + areaLine("Good"));
  writeArea("held");
  writeArea("good");
  const auto [purgedHistory, purgedIndex] = keptPacks(old, {1});
  // Held through a pointer so that the lock can be released in the middle of the test.
  auto tosser = std::make_unique<LockHolder>(dir.file("dupes/held.dup"), LockKind::exclusive);
  // Without the lock the runs would simply purge held and the cases below would prove nothing.
  ASSERT_TRUE(tosser->holds());
  struct Case {
    std::vector<std::string> arguments;
    const char* waited;      // how the message says it
    const char* goodReport;  // the next area's outcome, or none without report lines
  };
  // A timeout of 0 gives a message without any waiting time, 1 the singular and 2 the plural. Both
  // spellings of the option are used, with = and as a separate argument.
  const Case cases[] = {
      {{"--dry-run", "--lock-timeout", "0"},
       "another process holds the lock of dupes/held.dup",
       "purge"},
      {{"--lock-timeout=1"},
       "waited 1 second for the lock of dupes/held.dup, which another process holds",
       nullptr},
      {{"--verbose", "--lock-timeout", "2"},
       "waited 2 seconds for the lock of dupes/held.dup, which another process holds",
       "purge"},
  };
  for (const Case& c : cases) {
    const std::string shown = c.arguments.front();
    // Renewed for each case because the one before may have purged it. The files of held are not
    // renewed: they must survive all three runs.
    writeArea("good");
    const ProgramRun result = run(c.arguments);
    EXPECT_EQ(result.standardError,
              std::string("Could not purge the dupe history of held: ") + c.waited + "\n")
        << shown;
    EXPECT_EQ(result.status, 1) << shown;
    if (c.goodReport == nullptr) {
      EXPECT_EQ(result.standardOutput, kBanner + "held\ngood\n") << shown;
    } else {
      auto fields = reportFields(result.standardOutput);
      EXPECT_EQ(fields["held"]["outcome"], "fail") << shown;
      EXPECT_EQ(fields["held"]["reason"], "locked") << shown;
      EXPECT_EQ(fields["good"]["outcome"], c.goodReport) << shown;
      EXPECT_EQ(fields["totals:"]["failed"], "1") << shown;
    }
    EXPECT_EQ(readWholeFile(dir.file("dupes/held.dup")), old.history()) << shown;
    EXPECT_EQ(readWholeFile(dir.file("dupes/held.dup.index")), old.index()) << shown;
    EXPECT_FALSE(fs::exists(dir.file("dupes/held.dup.tmp"))) << shown;
    const bool dryRun = c.arguments.front() == "--dry-run";
    // The dry run reports the purge of good but must not carry it out; the other two modes do.
    EXPECT_EQ(readWholeFile(dir.file("dupes/good.dup")), dryRun ? old.history() : purgedHistory)
        << shown;
  }
  // Once the tosser lets go, the next run purges the area.
  tosser.reset();
  // With the lock gone even a timeout of 0 is enough. The last case already purged good, and
  // finding nothing more to drop there is no failure, so the status is 0.
  const ProgramRun after = run({"--verbose", "--lock-timeout", "0"});
  EXPECT_EQ(reportFields(after.standardOutput)["held"]["reason"], "none");
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(readWholeFile(dir.file("dupes/held.dup")), purgedHistory);
  EXPECT_EQ(readWholeFile(dir.file("dupes/held.dup.index")), purgedIndex);
}

}  // namespace
}  // namespace histsweep::testing
