/*
 * Runs the statements that refine a link and checks what they leave in the Link, what they print
 * and what they return. For accepted input, linkAfter loads a configuration with one link and
 * returns a copy, and tables pair the statements with a member pointer and the value expected
 * there. For refused input, whole loads are compared with the exact output, and the last test
 * calls the dispatcher itself so that it can look at the link afterwards.
 */
#include "config/links/link_options.h"

#include <gtest/gtest.h>

#include "config/statement_dispatch.h"
#include "support/config_fixture.h"

namespace histsweep {
namespace {

using testing::LoadRun;

class LinkOptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // forwardrequestfile refuses a name it can't find, so both names exist here, one with a space
    // for the quoted form. The directory serves a refusal.
    fixture.dir().write("request.lst", "x");
    fixture.dir().write("my requests.lst", "x");
    fixture.dir().makeDirectory("dir");
  }

  // The link that "link x" followed by `lines` defines; the statements must be accepted.
  Link linkAfter(const std::string& lines) {
    LoadRun run = fixture.loadStatements("link x\n" + lines + "\n");
    EXPECT_EQ(run.outcome, LoadOutcome::loaded) << lines << "\n" << run.standardOutput;
    EXPECT_EQ(run.standardOutput, "") << lines;
    // An EXPECT doesn't end the function, so a load without its one link gets a default Link here
    // instead of a read from a missing config.
    if (!run.config || run.config->links.size() != 1) return Link{};
    // Returned as a copy, because the LoadRun ends with this function. `packer` points into the
    // configuration's packs, so the packer test keeps its own LoadRun instead.
    return run.config->links[0];
  }

  testing::ConfigFixture fixture;
};

TEST_F(LinkOptionTest, SwitchesTakeTheirWords) {
  struct Case {
    std::string lines;
    bool Link::*field;
    bool value;
  };
  // The switches read their words differently. `autoareacreate off` is accepted but leaves an
  // earlier `on` standing, frequestfromuplink goes by its first word and ignores the rest, and
  // pause and notic set their flag even with `off` or `no` after them.
  const Case cases[] = {
      {"areafix off", &Link::areaFix, false},
      {"AreaFix OFF", &Link::areaFix, false},
      {"filefix off", &Link::fileFix, false},
      {"autoareacreate on", &Link::autoAreaCreate, true},
      {"autoareacreate off", &Link::autoAreaCreate, false},
      {"autoareacreate on\nautoareacreate off", &Link::autoAreaCreate, true},
      {"autofilecreate ON", &Link::autoFileCreate, true},
      {"autofilecreate Off", &Link::autoFileCreate, false},
      {"forwardrequests on", &Link::forwardRequests, true},
      {"frequestfromuplink off", &Link::frequestFromUplink, false},
      {"frequestfromuplink OFF and more", &Link::frequestFromUplink, false},
      {"frequestfromuplink off\nfrequestfromuplink\ton\tmore", &Link::frequestFromUplink, true},
      {"pause", &Link::pause, true},
      {"pause off", &Link::pause, true},
      {"notic", &Link::noTic, true},
      {"NoTic no", &Link::noTic, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linkAfter(c.lines).*c.field, c.value) << c.lines;
  }
}

TEST_F(LinkOptionTest, SecureOrOnSettings) {
  struct Case {
    std::string lines;
    SecureSetting Link::*field;
    SecureSetting value;
  };
  // The last row sets one field and reads the other, which shows that forwardpkts leaves
  // allowEmptyPktPwd at off, the value of a new link.
  const Case cases[] = {
      {"forwardpkts secure", &Link::forwardPkts, SecureSetting::secure},
      {"forwardpkts SeCuRe", &Link::forwardPkts, SecureSetting::secure},
      {"forwardpkts on", &Link::forwardPkts, SecureSetting::on},
      {"allowemptypktpwd ON", &Link::allowEmptyPktPwd, SecureSetting::on},
      {"allowemptypktpwd on\nallowemptypktpwd secure", &Link::allowEmptyPktPwd,
       SecureSetting::secure},
      {"forwardpkts on", &Link::allowEmptyPktPwd, SecureSetting::off},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linkAfter(c.lines).*c.field, c.value) << c.lines;
  }
}

TEST_F(LinkOptionTest, TriStatesAreOneForOnAndZeroForAnyOtherWord) {
  using TriState = std::optional<std::uint8_t>;
  struct Case {
    std::string lines;
    // nullopt means that no statement has set the field, so an explicit `off`, stored as 0, can be
    // told from silence.
    TriState Link::*field;
    TriState value;
  };
  // The whole rest of the line is compared with `on`, without regard to case, so `on now` and `1`
  // both give 0. `mandatory` and `manual` write the same field, and the later one wins.
  const Case cases[] = {
      {"name x", &Link::allowExport, std::nullopt},
      {"export on", &Link::allowExport, 1},
      {"export ON", &Link::allowExport, 1},
      {"export off", &Link::allowExport, 0},
      {"export yes", &Link::allowExport, 0},
      {"export on now", &Link::allowExport, 0},
      {"export on\nexport of", &Link::allowExport, 0},
      {"import On", &Link::allowImport, 1},
      {"import 1", &Link::allowImport, 0},
      {"export on", &Link::allowImport, std::nullopt},
      {"mandatory on", &Link::mandatory, 1},
      {"manual on", &Link::mandatory, 1},
      {"mandatory on\nMANUAL off", &Link::mandatory, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linkAfter(c.lines).*c.field, c.value) << c.lines;
  }
}

TEST_F(LinkOptionTest, Numbers) {
  struct Case {
    std::string lines;
    std::uint32_t Link::*field;
    std::uint32_t value;
  };
  // autopause keeps the value modulo 2^32: 99999999999 - 23 * 4294967296 = 1215752191. level takes
  // a sign, and -2 becomes 4294967296 - 2 = 4294967294. arcmailsize accepts 4294967294, but one
  // more is refused in the table of faulty options.
  const Case cases[] = {
      {"autopause 10", &Link::autoPause, 10},
      {"autopause 007", &Link::autoPause, 7},
      {"autopause 4294967295", &Link::autoPause, 4294967295u},
      {"autopause 4294967296", &Link::autoPause, 0},             // modulo 2^32
      {"autopause 99999999999", &Link::autoPause, 1215752191u},  // modulo 2^32
      {"level 5", &Link::level, 5},
      {"level +7", &Link::level, 7},
      {"level -2", &Link::level, 4294967294u},
      {"level 5\nlevel 9", &Link::level, 9},
      {"arcmailsize 300", &Link::arcmailSize, 300},
      {"arcmailsize 4294967294", &Link::arcmailSize, 4294967294u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linkAfter(c.lines).*c.field, c.value) << c.lines;
  }
}

TEST_F(LinkOptionTest, TextsAndFileNames) {
  struct Case {
    std::string lines;
    Text Link::*field;
    std::string value;
  };
  // The text statements take the rest of the line as it stands, down to the two spaces in `areas
  // new.cfg`, and a later one replaces the text. forwardrequestfile takes one word or one quoted
  // name and drops what follows.
  const Case cases[] = {
      {"autoareacreatefile areas  new.cfg", &Link::autoAreaCreateFile, "areas  new.cfg"},
      {"autofilecreatefile files.cfg", &Link::autoFileCreateFile, "files.cfg"},
      {"autoareacreatedefaults -dupecheck move -dupehistory 14", &Link::autoAreaCreateDefaults,
       "-dupecheck move -dupehistory 14"},
      {"autofilecreatedefaults -p\nautofilecreatedefaults -q", &Link::autoFileCreateDefaults, "-q"},
      {"remoterobotname Area Fix", &Link::remoteRobotName, "Area Fix"},
      {"forwardrequestfile request.lst ignored", &Link::forwardRequestFile, "request.lst"},
      {"forwardrequestfile \"my requests.lst\" ignored", &Link::forwardRequestFile,
       "my requests.lst"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linkAfter(c.lines).*c.field, c.value) << c.lines;
  }
}

TEST_F(LinkOptionTest, Flavours) {
  struct Case {
    std::string lines;
    Flavour Link::*field;
    Flavour value;
  };
  // A new link has Flavour::normal, so the `normal` row sets crash first; without that it would
  // pass even if the statement did nothing.
  const Case cases[] = {
      {"echomailflavour hold", &Link::echoMailFlavour, Flavour::hold},
      {"echomailflavour crash\nechomailflavour normal", &Link::echoMailFlavour, Flavour::normal},
      {"echomailflavour Direct", &Link::echoMailFlavour, Flavour::direct},
      {"echomailflavour CRASH", &Link::echoMailFlavour, Flavour::crash},
      {"echomailflavour immediate", &Link::echoMailFlavour, Flavour::immediate},
      {"fileechoflavour Hold", &Link::fileEchoFlavour, Flavour::hold},
      {"fileechoflavour crash", &Link::echoMailFlavour, Flavour::normal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linkAfter(c.lines).*c.field, c.value) << c.lines;
  }
  EXPECT_EQ(flavourNamed("IMMEDIATE"), Flavour::immediate);
  // The whole word must match: an `s` too many gives no flavour, and neither does an empty name.
  EXPECT_EQ(flavourNamed("holds"), std::nullopt);
  EXPECT_EQ(flavourNamed(""), std::nullopt);
}

TEST_F(LinkOptionTest, PackerTakesTheFirstDefinedPackerOfTheName) {
  LoadRun run = fixture.loadStatements(
      "pack zip zip -9 $a $f\n"
      "pack ZIP zip -1 $a $f\n"
      "pack arj arj a $a $f\n"
      "link x\n"
      "packer Zip\n"
      "link y\n"
      "packer arj\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded) << run.standardOutput;
  EXPECT_EQ(run.standardOutput, "");
  const Config& config = *run.config;
  // `Zip` matches both `zip` and `ZIP`, and the one defined first wins. The second is still
  // stored, which puts arj at index 2.
  EXPECT_EQ(config.links[0].packer, &config.packs[0]);
  EXPECT_EQ(config.links[1].packer, &config.packs[2]);
}

TEST_F(LinkOptionTest, OptionsRefineTheLastLinkOnly) {
  LoadRun run = fixture.loadStatements(
      "link first\nlevel 3\nlink second\nlevel 5\nareafix off\nexport on\npause\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded) << run.standardOutput;
  // `level 3` is read while `first` is the last link; the four statements after `link second` must
  // not reach back to it.
  const Link& first = run.config->links[0];
  const Link& second = run.config->links[1];
  EXPECT_EQ(first.level, 3u);
  EXPECT_TRUE(first.areaFix);
  EXPECT_EQ(first.allowExport, std::nullopt);
  EXPECT_FALSE(first.pause);
  EXPECT_EQ(second.level, 5u);
  EXPECT_FALSE(second.areaFix);
  EXPECT_EQ(second.allowExport, 1);
  EXPECT_TRUE(second.pause);
}

TEST_F(LinkOptionTest, FaultyOptionsPrintTheirMessageAndTheErrorLine) {
  struct Case {
    std::string line;     // the second line, after "link x"
    std::string message;  // the statement's own message, before the dispatcher's error line
    // What the statement returns, printed after `Error`. A missing parameter does not give the
    // same number everywhere: `export` alone gives 1 with a message, `areafix` alone gives 2
    // without one.
    int result;
    std::string shown = "";  // the line in the error line, when a comment was cut from it
  };
  // Messages repeat the keyword as it was typed, as in `IMPORT`. In `autopause 5 # minutes` the
  // comment is cut off but the space before it stays, so what is left is not all digits. A number
  // error names the parameter and then the part that could not be read: `k` for `10k`, and nothing
  // for 4294967295, whose digits are all read before it is refused.
  const Case cases[] = {
      {"autoareacreate", "", 2},
      {"autoareacreate yes", "", 2},
      {"autoareacreate on now", "", 2},
      {"autofilecreate maybe", "", 2},
      {"forwardrequests off", "", 2},
      {"forwardrequests", "", 2},
      {"frequestfromuplink", "", 1},
      {"frequestfromuplink yes off", "", 2},
      {"areafix on", "", 2},
      {"areafix", "", 2},
      {"filefix on", "", 2},
      {"filefix", "", 2},
      {"forwardpkts", "Line 2: There are parameters missing after forwardpkts!\n", 1},
      {"forwardpkts off", "", 2},
      {"forwardpkts secure only", "", 2},
      {"AllowEmptyPktPwd", "Line 2: There are parameters missing after AllowEmptyPktPwd!\n", 1},
      {"allowemptypktpwd no", "", 2},
      {"export", "Line 2: Parameter missing after export!\n", 1},
      {"IMPORT", "Line 2: Parameter missing after IMPORT!\n", 1},
      {"mandatory", "Line 2: Parameter missing after mandatory!\n", 1},
      {"manual", "Line 2: Parameter missing after manual!\n", 1},
      {"autopause", "Line 2: Parameter missing after autopause!\n", 1},
      {"autopause -1", "Line 2: Parameter missing after autopause!\n", 1},
      {"autopause +5", "Line 2: Parameter missing after autopause!\n", 1},
      {"autopause 1x", "Line 2: Parameter missing after autopause!\n", 1},
      {"autopause 1 2", "Line 2: Parameter missing after autopause!\n", 1},
      {"autopause 5 # minutes", "Line 2: Parameter missing after autopause!\n", 1, "autopause 5 "},
      {"level", "Line 2: Parameter missing after level!\n", 1},
      {"level 10k", "Line 2: Error in number representation : 10k . k!\n", 1},
      {"arcmailsize 4294967295", "Line 2: Error in number representation : 4294967295 . !\n", 1},
      {"arcmailsize x", "Line 2: Error in number representation : x . x!\n", 1},
      {"autoareacreatefile", "Line 2: There is a parameter missing after autoareacreatefile!\n", 1},
      {"autofilecreatefile", "Line 2: There is a parameter missing after autofilecreatefile!\n", 1},
      {"autoareacreatedefaults",
       "Line 2: There is a parameter missing after autoareacreatedefaults!\n", 1},
      {"autofilecreatedefaults",
       "Line 2: There is a parameter missing after autofilecreatedefaults!\n", 1},
      {"remoterobotname", "Line 2: There is a parameter missing after remoterobotname!\n", 1},
      {"forwardrequestfile", "Line 2: Parameter missing after forwardrequestfile!\n", 1},
      {"forwardrequestfile missing.lst", "Line 2: File not found or no permission: missing.lst!\n",
       2},
      {"forwardrequestfile dir", "Line 2: File not found or no permission: dir!\n", 2},
      {"echomailflavour", "Line 2: Parameter missing after echomailflavour!\n", 1},
      {"echomailflavour fast", "Line 2: Unknown echomail flavour fast!\n", 2},
      {"echomailflavour crash now", "Line 2: Unknown echomail flavour crash now!\n", 2},
      {"fileechoflavour", "Line 2: Parameter missing after fileechoflavour!\n", 1},
      {"fileechoflavour slow", "Line 2: Unknown fileecho flavour slow!\n", 2},
      {"packer", "Line 2: Parameter missing after packer!\n", 1},
      {"packer rar", "Line 2: Packer rar not found for packer statement!\n", 2},
      {"packer zip", "Line 2: Packer zip not found for packer statement!\n", 2},  // later
      {"packer zip zip", "Line 2: Packer zip zip not found for packer statement!\n", 2},
  };
  for (const Case& c : cases) {
    LoadRun run = fixture.load("link x\n" + c.line + "\npack zip zip $a $f\n");
    EXPECT_EQ(run.outcome, LoadOutcome::faulty) << c.line;
    const std::string shown = c.shown.empty() ? c.line : c.shown;
    // The complete output is compared, so a statement that prints an extra message fails too. The
    // closing request follows the error line.
    EXPECT_EQ(run.standardOutput, c.message + "Error " + std::to_string(c.result) + " (line 2): " +
                                      shown + "\nPlease correct above error(s) first!\n")
        << c.line;
    EXPECT_EQ(run.standardError, "") << c.line;
  }
}

TEST_F(LinkOptionTest, AFaultyOptionLeavesItsFieldAsItWas) {
  CapturedOutput output;
  ReadState state(fixture.host(), output);
  Config config;
  const auto run = [&](const std::string& line) {
    // With no file being read, the test counts the lines itself, before each statement.
    ++state.lineNumber;
    return handleStatement(state, config, line);
  };
  run("pack zip zip $a $f");
  run("link x");
  const std::string accepted[] = {
      "autoareacreate on",    "frequestfromuplink off",
      "forwardpkts secure",   "allowemptypktpwd on",
      "autopause 7",          "level 3",
      "arcmailsize 9",        "forwardrequestfile request.lst",
      "echomailflavour hold", "fileechoflavour crash",
      "packer zip",
  };
  // The fields first get values that can be recognised, such as hold where a new link has normal,
  // so a reset to the default would show as well as an overwrite.
  for (const std::string& line : accepted) EXPECT_EQ(run(line), 0) << line;
  // One refused statement for each accepted one above, in the same order. `arcmailsize -1` belongs
  // here although level accepts -2.
  const std::string faulty[] = {
      "autoareacreate no",    "frequestfromuplink no",
      "forwardpkts off",      "allowemptypktpwd off",
      "autopause x",          "level x",
      "arcmailsize -1",       "forwardrequestfile missing.lst",
      "echomailflavour fast", "fileechoflavour slow",
      "packer rar",
  };
  for (const std::string& line : faulty) EXPECT_NE(run(line), 0) << line;
  const Link& link = config.links[0];
  EXPECT_TRUE(link.autoAreaCreate);
  EXPECT_FALSE(link.frequestFromUplink);
  EXPECT_EQ(link.forwardPkts, SecureSetting::secure);
  EXPECT_EQ(link.allowEmptyPktPwd, SecureSetting::on);
  EXPECT_EQ(link.autoPause, 7u);
  EXPECT_EQ(link.level, 3u);
  EXPECT_EQ(link.arcmailSize, 9u);
  EXPECT_EQ(link.forwardRequestFile, "request.lst");
  EXPECT_EQ(link.echoMailFlavour, Flavour::hold);
  EXPECT_EQ(link.fileEchoFlavour, Flavour::crash);
  // Still the address of the stored packer: the failed search for `rar` must not clear the
  // pointer.
  EXPECT_EQ(link.packer, &config.packs[0]);
}

}  // namespace
}  // namespace histsweep
