// Whole-program runs: which configuration file a run reads, and how it says so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "support/reachable_dir.h"

namespace histsweep::testing {
namespace {

namespace fs = std::filesystem;

const std::string kBanner = "histSweep v0.9.6\n\n";

// A directory that "nobody" can reach, holding a configuration that loads without a message,
// as ./config, beside NODESETUP's file and as the file NODESETUP names; and a file nobody may
// read, a directory and a missing name, each of which is no configuration.
class ConfigFileRunTest : public ::testing::Test {
 protected:
  ConfigFileRunTest() {
    for (const char* name : {"config", "etc/config", "etc/good.cfg"}) {
      dir.write(name, "msgbasedir passthrough\ndupehistorydir dupes\n");
    }
    dir.makeDirectory("dupes");
    dir.makeDirectory("etc/directory.cfg");
    dir.write("etc/secret.cfg", "msgbasedir passthrough\ndupehistorydir dupes\n");
    fs::permissions(dir.file("etc/secret.cfg"), fs::perms::owner_write);
  }

  ProgramRun run(const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& variables = {}) const {
    std::map<std::string, std::string> environment = baseEnvironment();
    for (const auto& [name, value] : variables) environment[name] = value;
    Launch launch;
    launch.unprivileged = true;
    return runProgram(HISTSWEEP_BINARY, arguments, dir.path(), environment, launch);
  }

  ReachableDir dir;
};

// --config FILE is the one file looked at: a FILE that cannot be read is no configuration,
// however good the NODESETUP file, ./config and the config beside FILE are.
TEST_F(ConfigFileRunTest, ConfigReadsExactlyItsFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "an unreadable file needs a run as nobody";
  struct Case {
    const char* file;
    const char* written;  // as the places line writes it
    const char* fault;
  };
  const Case cases[] = {
      {"etc/missing.cfg", "etc/missing.cfg", "missing"},
      {"etc\\missing.cfg", "etc/missing.cfg", "missing"},
      {"etc/directory.cfg", "etc/directory.cfg", "a directory"},
      {"etc/secret.cfg", "etc/secret.cfg", "unreadable"},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"--check", "--dry-run", "--strict"}) {
      const ProgramRun result =
          run({"--config", c.file, mode}, {{"NODESETUP", dir.file("etc/good.cfg")}});
      const std::string shown = std::string(c.file) + " " + mode;
      EXPECT_EQ(result.standardOutput, kBanner + "Could not find Config-file\n") << shown;
      EXPECT_EQ(result.standardError, std::string("Looked for the configuration at: ") + c.written +
                                          " (" + c.fault + ")\n")
          << shown;
      EXPECT_EQ(result.status, 1) << shown;
    }
  }
  // The same file, readable, is read, and named in the check line as it was given.
  const ProgramRun good = run({"--check", "-cetc\\good.cfg"});
  EXPECT_EQ(good.standardOutput, kBanner +
                                     "check: echo-areas=0 dupe-checking=0 dupe-directory=dupes/ "
                                     "config=etc/good.cfg\n");
  EXPECT_EQ(good.status, 0);
}

// Under --strict a NODESETUP that names no file that can be read ends the run before any other
// candidate is read; without --strict the search goes on to ./config.
TEST_F(ConfigFileRunTest, StrictEndsTheRunWhenNodesetupNamesNoReadableFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "an unreadable file needs a run as nobody";
  struct Case {
    std::string nodesetup;
    std::string written;  // as the line writes it
    const char* fault;
  };
  const Case cases[] = {
      {"etc/missing.cfg", "etc/missing.cfg", "missing"},
      {"etc\\missing.cfg", "etc/missing.cfg", "missing"},
      {dir.file("etc/directory.cfg"), dir.file("etc/directory.cfg"), "a directory"},
      {"etc/secret.cfg", "etc/secret.cfg", "unreadable"},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"--check", "--dry-run", "-v"}) {
      const std::string shown = c.nodesetup + " " + mode;
      const ProgramRun strict = run({"--strict", mode}, {{"NODESETUP", c.nodesetup}});
      EXPECT_EQ(strict.standardOutput, kBanner) << shown;
      EXPECT_EQ(strict.standardError, "NODESETUP names " + c.written + ", which cannot be read (" +
                                          c.fault + "): --strict ends the run\n")
          << shown;
      EXPECT_EQ(strict.status, 1) << shown;
    }
    const ProgramRun plain = run({"--check"}, {{"NODESETUP", c.nodesetup}});
    EXPECT_EQ(plain.standardOutput,
              kBanner + "check: echo-areas=0 dupe-checking=0 dupe-directory=dupes/ config=config\n")
        << c.nodesetup;
    EXPECT_EQ(plain.status, 0) << c.nodesetup;
  }
  // A NODESETUP that names a readable file, and one that is not set, are as without --strict.
  const ProgramRun named = run({"--strict", "--check"}, {{"NODESETUP", "etc/good.cfg"}});
  EXPECT_EQ(named.standardOutput, kBanner +
                                      "check: echo-areas=0 dupe-checking=0 dupe-directory=dupes/ "
                                      "config=etc/good.cfg\n");
  EXPECT_EQ(named.status, 0);
  const ProgramRun unset = run({"--strict", "--check"});
  EXPECT_EQ(unset.standardOutput,
            kBanner + "check: echo-areas=0 dupe-checking=0 dupe-directory=dupes/ config=config\n");
  EXPECT_EQ(unset.status, 0);
}

// The config field names the file read as it was found, '/' for '\', and a blank, '=' or '%'
// in it percent-encoded, in the check line and in the totals line alike; so is the dupe
// directory.
TEST_F(ConfigFileRunTest, TheCheckAndTotalsLinesNameTheFileReadInOneField) {
  dir.write("my ftn/a=b 100%.cfg", "msgbasedir passthrough\ndupehistorydir my dupes=1\n");
  dir.makeDirectory("my dupes=1");
  const ProgramRun checked = run({"--check", "--config", "my ftn\\a=b 100%.cfg"});
  EXPECT_EQ(checked.standardOutput,
            kBanner +
                "check: echo-areas=0 dupe-checking=0 dupe-directory=my%20dupes%3D1/ "
                "config=my%20ftn/a%3Db%20100%25.cfg\n");
  EXPECT_EQ(checked.status, 0);
  for (const char* mode : {"--dry-run", "--verbose"}) {
    const ProgramRun result = run({mode}, {{"NODESETUP", "my ftn\\a=b 100%.cfg"}});
    EXPECT_EQ(result.standardOutput,
              kBanner +
                  "totals: areas=0 purged=0 skipped=0 failed=0 kept-packs=0 kept-bytes=0 "
                  "dropped-packs=0 dropped-bytes=0 config=my%20ftn/a%3Db%20100%25.cfg\n")
        << mode;
    EXPECT_EQ(result.status, 0) << mode;
  }
}

// However deeply files include one another, a run keeps only a few of them open: a chain of
// 1,101 files loads under a limit of 64 open files as it does without one.
TEST_F(ConfigFileRunTest, ADeepIncludeChainLoadsUnderALowOpenFileLimit) {
  constexpr int kFiles = 1101;
  for (int i = 0; i < kFiles; ++i) {
    std::string text = "echoarea AREA." + std::to_string(i) + " passthrough -dupeCheck move\n";
    if (i + 1 < kFiles) text += "include chain/" + std::to_string(i + 1) + "\n";
    text += "echoarea LATER." + std::to_string(i) + " passthrough\n";
    dir.write("chain/" + std::to_string(i), text);
  }
  dir.write("chain.cfg", "include chain/0\nmsgbasedir passthrough\ndupehistorydir dupes\n");
  const std::string expected = kBanner +
                               "check: echo-areas=2202 dupe-checking=1101 dupe-directory=dupes/ "
                               "config=chain.cfg\n";
  for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{64}}) {
    Launch launch;
    launch.openFileLimit = limit;
    const ProgramRun result = runProgram(HISTSWEEP_BINARY, {"--check", "--config", "chain.cfg"},
                                         dir.path(), baseEnvironment(), launch);
    EXPECT_EQ(result.standardOutput, expected) << "limit " << limit;
    EXPECT_EQ(result.standardError, "") << "limit " << limit;
    EXPECT_EQ(result.status, 0) << "limit " << limit;
  }
}

}  // namespace
}  // namespace histsweep::testing
