/*
 * Feeds short configuration texts to the loader and compares what comes back: the Config fields of
 * texts that load, or the exact messages of texts that are refused. Most tests walk a table of
 * cases, each loaded on its own. Path and file statements are judged against the directory and
 * files the fixture creates first, so the names in the tables depend on those entries. One test
 * calls setDirectory directly, with a ReadState filled by hand.
 */
#include "config/value_handlers.h"

#include <gtest/gtest.h>

#include "support/config_fixture.h"

namespace histsweep {
namespace {

using testing::LoadRun;

class ScalarStatementTest : public ::testing::Test {
 protected:
  // Names used in cases that must pass exist here, and names such as missing and nofile must stay
  // absent. The file with a blank in its name has to be quoted, as an unquoted name ends at the
  // blank.
  void SetUp() override {
    fixture.dir().makeDirectory("dir");
    fixture.dir().write("file.txt", "x");
    fixture.dir().write("my file.txt", "x");
  }

  // For texts that must load: callers dereference the config straight away. Texts expected to fail
  // go through fixture.load.
  LoadRun loaded(const std::string& text) { return fixture.loadAccepted(text); }

  testing::ConfigFixture fixture;
};

TEST_F(ScalarStatementTest, FaultyValuesPrintTheirMessageAndTheErrorLine) {
  struct Case {
    std::string line;
    std::string message;  // the handler's own message, before the dispatcher's error line
    // The number in the dispatcher's line: 2 for a file that cannot be opened, 1 for the other
    // faults in the table.
    int result;
    std::string shown = "";  // the line in the error line, when a comment was cut from it
  };
  // Number errors show the value, then the part left unparsed: 10k leaves k, and octal 0x1 stops
  // after the 0 and leaves x1. An empty rest means the digits were read but the result is refused,
  // as for -1 and 4294967295. Cutting a comment leaves the blank before it, so passthrough with
  // that blank is no longer the keyword and is looked up as a directory.
  const Case cases[] = {
      {"name", "Line 1: There is a parameter missing after name!\n", 1},
      {"NAME  # nothing", "Line 1: There is a parameter missing after NAME!\n", 1, "NAME  "},
      {"lockfile", "Line 1: There is a parameter missing after lockfile!\n", 1},
      {"inbound", "Line 1: There is a path missing after inbound!\n", 1},
      {"dupehistorydir missing", "Line 1: Path missing\\ not found!\n", 1},
      {"outbound file.txt", "Line 1: Path file.txt\\ not found!\n", 1},
      {"msgbasedir", "Line 1: There is a path missing after msgbasedir!\n", 1},
      {"msgbasedir passthrough # x", "Line 1: Path passthrough \\ not found!\n", 1,
       "msgbasedir passthrough "},
      {"public", "Line 1: There is a path missing after public!\n", 1},
      {"public missing", "Line 1: Path missing not found!\n", 1},
      {"public file.txt/", "Line 1: Path file.txt/ not found!\n", 1},
      {"public file.txt\\", "Line 1: Path file.txt\\ not found!\n", 1},
      {"intab", "Line 1: Parameter missing after intab!\n", 1},
      {"intab nofile", "Line 1: File not found or no permission: nofile!\n", 2},
      {"outtab dir", "Line 1: File not found or no permission: dir!\n", 2},
      {"areafixhelp \"\"", "Line 1: File not found or no permission: !\n", 2},
      {"msgidfile \"my file", "Line 1: File not found or no permission: my file!\n", 2},
      {"defarcmailsize", "Line 1: Parameter missing after defarcmailsize!\n", 1},
      {"defarcmailsize 10k", "Line 1: Error in number representation : 10k . k!\n", 1},
      {"defarcmailsize -1", "Line 1: Error in number representation : -1 . !\n", 1},
      {"defarcmailsize 4294967295", "Line 1: Error in number representation : 4294967295 . !\n", 1},
      {"areafixmsgsize 4294967296", "Line 1: Error in number representation : 4294967296 . !\n", 1},
      {"defarcmailsize 5 # x", "Line 1: Error in number representation : 5  .  !\n", 1,
       "defarcmailsize 5 "},
      {"defarcmailsize -", "Line 1: Error in number representation : - . -!\n", 1},
      {"logperm 8", "Line 1: Error in number representation : 8 . 8!\n", 1},
      {"logperm 0x1", "Line 1: Error in number representation : 0x1 . x1!\n", 1},
      {"filedescpos", "Line 1: Parameter missing after filedescpos!\n", 1},
      {"filedirumask", "Line 1: Parameter missing after filedirumask!\n", 1},
      {"version", "Line 1: There is a version number missing after version!\n", 1},
  };
  for (const Case& c : cases) {
    LoadRun run = fixture.load(c.line + "\n");
    EXPECT_EQ(run.outcome, LoadOutcome::faulty) << c.line;
    const std::string shown = c.shown.empty() ? c.line : c.shown;
    EXPECT_EQ(run.standardOutput, c.message + "Error " + std::to_string(c.result) + " (line 1): " +
                                      shown + "\nPlease correct above error(s) first!\n")
        << c.line;
  }
}

TEST_F(ScalarStatementTest, TextsAreStoredAsWritten) {
  struct Case {
    std::string text;
    Text Config::*field;
    std::string value;
  };
  // A # after a blank opens a comment, and that blank stays in the value; after a tab or a letter
  // it is plain text. Directories gain a backslash unless they already end in one, so dir/ becomes
  // dir/\. A quoted file name whose quote is never closed runs to the end of the line. In the last
  // two cases filedupelist and msgidfile write the same field, and the later statement wins.
  const Case cases[] = {
      {"name Joe  Bloggs", &Config::name, "Joe  Bloggs"},
      {"name\tJoe\tBloggs", &Config::name, "Joe\tBloggs"},
      {"name First\nname Second", &Config::name, "Second"},
      {"name Joe#1", &Config::name, "Joe#1"},
      {"name Joe #1", &Config::name, "Joe "},
      {"name Joe\t#1", &Config::name, "Joe\t#1"},
      {"sysop Ann", &Config::sysop, "Ann"},
      {"location Moscow, Russia", &Config::location, "Moscow, Russia"},
      {"loglevels 1234567890", &Config::logLevels, "1234567890"},
      {"fidouserlist users.lst", &Config::fidoUserList, "users.lst"},
      {"inbound dir", &Config::inbound, "dir\\"},
      {"inbound dir\\", &Config::inbound, "dir\\"},
      {"inbound dir/", &Config::inbound, "dir/\\"},
      {"Tempoutbound dir", &Config::tempOutbound, "dir\\"},
      {"areafixhelp \"my file.txt\" ignored", &Config::areafixHelp, "my file.txt"},
      {"areafixhelp file.txt ignored", &Config::areafixHelp, "file.txt"},
      {"filefixhelp \"file.txt", &Config::filefixHelp, "file.txt"},
      {"filedupelist file.txt\nmsgidfile \"my file.txt\"", &Config::fileDupeList, "my file.txt"},
      {"msgidfile \"my file.txt\"\nfiledupelist file.txt", &Config::fileDupeList, "file.txt"},
  };
  for (const Case& c : cases) {
    LoadRun run = loaded(c.text);
    EXPECT_EQ(run.config.get()->*c.field, c.value) << c.text;
  }
}

TEST_F(ScalarStatementTest, MsgBaseDirIsADirectoryOrPassthroughAsWritten) {
  for (const std::string value : {"Passthrough", "PASSTHROUGH", "dir"}) {
    // The dupehistorydir statement avoids the warning about a missing one, which would break the
    // check for empty output.
    LoadRun run = fixture.load("dupehistorydir dir\nmsgbasedir " + value + "\n");
    ASSERT_EQ(run.outcome, LoadOutcome::loaded) << run.standardOutput;
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(run.config->msgBaseDir, value == "dir" ? "dir\\" : value);
  }
}

TEST_F(ScalarStatementTest, PublicDirectoriesAreCollected) {
  // Repeated directories are kept, in the order read. The path is checked as written and gets its
  // backslash afterwards, so a plain file passes here, while outbound file.txt is refused above
  // with the backslash already on.
  LoadRun run = loaded("public dir\npublic file.txt\npublic dir/\npublic dir\n");
  EXPECT_EQ(run.config->publicDirs,
            (std::vector<std::string>{"dir\\", "file.txt\\", "dir/\\", "dir\\"}));
}

TEST_F(ScalarStatementTest, AMissingDirectoryIsStoredAllTheSame) {
  CapturedOutput output;
  ReadState state(fixture.host(), output);
  state.lineNumber = 4;
  state.currentKeyword = "inbound";
  Text field;
  // The field is filled even though 1 is returned, so the return value alone tells a caller that
  // the path is bad.
  EXPECT_EQ(setDirectory(state, "missing", field), 1);
  EXPECT_EQ(field, "missing\\");
  EXPECT_EQ(output.standardOutput, "Line 4: Path missing\\ not found!\n");
}

TEST_F(ScalarStatementTest, NumbersAreReadInTheirBase) {
  struct Case {
    std::string text;
    std::uint32_t Config::*field;
    std::uint32_t value;
  };
  // -2 wraps modulo 2^32 to 4294967294. The file statements take the leading digits and ignore the
  // rest, and a value without digits leaves the field alone, so 5 survives the later x. The umasks
  // are octal: 022x gives 2*8 + 2 = 18, and 9 holds no digit to take.
  const Case cases[] = {
      {"defarcmailsize 0", &Config::defArcmailSize, 0},
      {"defarcmailsize +7", &Config::defArcmailSize, 7},
      {"defarcmailsize -2", &Config::defArcmailSize, 4294967294u},
      {"areafixmsgsize 4294967294", &Config::areafixMsgSize, 4294967294u},
      {"filedescpos abc", &Config::fileDescPos, 0},
      {"filedescpos 12abc", &Config::fileDescPos, 12},
      {"filedescpos 5\nfiledescpos x", &Config::fileDescPos, 5},
      {"dlcdigits -1", &Config::dlcDigits, 4294967295u},
      {"filemaxdupeage  30 days", &Config::fileMaxDupeAge, 30},
      {"filefileumask 0777", &Config::fileFileUMask, 511},
      {"filedirumask 022x", &Config::fileDirUMask, 18},
      {"filedirumask 9", &Config::fileDirUMask, 0},
  };
  for (const Case& c : cases) {
    LoadRun run = loaded(c.text);
    EXPECT_EQ(run.config.get()->*c.field, c.value) << c.text;
  }
  // Octal even without a leading zero: 6*64 + 4*8 + 4 = 420.
  EXPECT_EQ(loaded("logperm 644").config->logPerm, 420);
  EXPECT_EQ(loaded("name x").config->logPerm, -1);
}

TEST_F(ScalarStatementTest, VersionTakesTwoDigitRuns) {
  struct Case {
    std::string value;
    std::int32_t major;
    std::int32_t minor;
  };
  // In x2.1 there are no leading digits, so the major number is 0, the x counts as the separator
  // and 2 becomes the minor. Runs too long for the type stop at its largest value, 2147483647.
  const Case cases[] = {
      {"2.7", 2, 7},  {"3", 3, 0},
      {"x2.1", 0, 2}, {"1-22beta", 1, 22},
      {"12.", 12, 0}, {"99999999999999999999.99999999999999999999", 2147483647, 2147483647},
  };
  for (const Case& c : cases) {
    LoadRun run = loaded("version " + c.value);
    EXPECT_EQ(run.config->versionMajor, c.major) << c.value;
    EXPECT_EQ(run.config->versionMinor, c.minor) << c.value;
  }
}

TEST_F(ScalarStatementTest, FlagsIgnoreTheirValueAndLogOwnerIsAccepted) {
  // The words off and 0 do not clear a flag: the presence of the keyword sets it.
  LoadRun run = loaded(
      "createdirs off\nlongdirnames\nsplitdirs 0\nadddlc\nfilesingledescline\nfilecheckdest\n"
      "areafixfrompkt\nareafixkillreports\nareafixkillrequests\nfilefixkillreports\n"
      "filefixkillrequests\nlogechotoscreen\nseparatebundles\ncarbonandquit\ncarbonkeepsb\n"
      "ignorecapword\nlogowner\nlogowner news\n");
  const Config& c = *run.config;
  for (bool flag : {c.createDirs, c.longDirNames, c.splitDirs, c.addDlc, c.fileSingleDescLine,
                    c.fileCheckDest, c.areafixFromPkt, c.areafixKillReports, c.areafixKillRequests,
                    c.filefixKillReports, c.filefixKillRequests, c.logEchoToScreen,
                    c.separateBundles, c.carbonAndQuit, c.carbonKeepSb, c.ignoreCapWord}) {
    EXPECT_TRUE(flag);
  }
}

TEST_F(ScalarStatementTest, AnEmptyConfigurationHasNothingSet) {
  LoadRun run = fixture.load("");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded);
  const Config& c = *run.config;
  EXPECT_EQ(c.name, std::nullopt);
  EXPECT_EQ(c.dupeHistoryDir, std::nullopt);
  EXPECT_EQ(c.msgBaseDir, std::nullopt);
  EXPECT_TRUE(c.addresses.empty());
  EXPECT_TRUE(c.publicDirs.empty());
  EXPECT_EQ(c.logPerm, -1);
  EXPECT_EQ(c.defArcmailSize, 0u);
  EXPECT_FALSE(c.createDirs);
  // An empty file still counts as read and is listed.
  EXPECT_EQ(c.readFiles, (std::vector<std::string>{"config"}));
}

}  // namespace
}  // namespace histsweep
