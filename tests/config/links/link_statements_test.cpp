/*
 * Checks how the statements that open and refine a link change the configuration and what they
 * print. Whole texts go through a fixture that loads them in one go and hands back the
 * configuration, the outcome and the output. Where the configuration must be looked at after a
 * fault or between two statements, a runner passes single lines to the dispatcher and keeps one
 * configuration over all of them. A faulty load ends its output with a request to correct the
 * errors, which the runner's output lacks. The order of lines counts throughout, because a
 * refining statement acts on the link opened last.
 */
#include "config/links/link_statements.h"

#include <gtest/gtest.h>

#include <array>

#include "config/lookups.h"
#include "config/statement_dispatch.h"
#include "support/config_fixture.h"

namespace histsweep {
namespace {

using testing::LoadRun;

// Feeds statements one by one to the dispatcher, numbering them from line 1, so that a test can
// look at the configuration between statements and after faulty ones.
class StatementRunner {
 public:
  explicit StatementRunner(Host& host) : state(host, output) {}

  // Returns the dispatcher's result: 0 for an accepted line, otherwise the number that the "Error
  // N" line shows. A line that fails uses up its number too, so the line numbers expected in a
  // test count every call.
  int run(const std::string& line) {
    ++state.lineNumber;
    return handleStatement(state, config, line);
  }

  // Stays declared before `state`: members are built in the order of their declaration, and
  // `state` is handed this object when it is built.
  CapturedOutput output;
  ReadState state;
  Config config;
};

// Builds the output for a link statement that comes before any link: the message with the keyword
// as typed, then the error line with result 1. `shown` is separate because ordinary statements
// show their whole line there, such as "aka 2:5020/1", while password statements show the keyword
// alone.
std::string guardFault(int line, const std::string& keyword, const std::string& shown) {
  return "Line " + std::to_string(line) + ": You must define a link first before you use " +
         keyword + "!\nError 1 (line " + std::to_string(line) + "): " + shown + "\n";
}

class LinkStatementTest : public ::testing::Test {
 protected:
  // For texts that must load without a fault. Tests of faulty texts call fixture.load themselves
  // and compare the outcome.
  LoadRun loaded(const std::string& text) { return fixture.loadAccepted(text); }

  testing::ConfigFixture fixture;
};

// With two addresses defined, the test can tell that a new link takes the first one. The blanks
// between keyword and name are dropped, those inside the name are kept, and the handle starts as a
// copy of the name.
TEST_F(LinkStatementTest, ALinkStartsWithItsDefaults) {
  LoadRun run = loaded("address 2:5020/1\naddress 2:5020/2\nLINK  Ann  Smith\n");
  ASSERT_EQ(run.config->links.size(), 1u);
  const Link& link = run.config->links[0];
  EXPECT_EQ(link.name, "Ann  Smith");
  EXPECT_EQ(link.handle, "Ann  Smith");
  EXPECT_EQ(link.ourAka, &run.config->addresses[0]);
  EXPECT_EQ(formatAddress(link.aka), "0:0/0");
  EXPECT_TRUE(link.areaFix);
  EXPECT_TRUE(link.fileFix);
  EXPECT_TRUE(link.frequestFromUplink);
  EXPECT_FALSE(link.autoAreaCreate);
  EXPECT_FALSE(link.forwardRequests);
  EXPECT_EQ(link.forwardPkts, SecureSetting::off);
  EXPECT_EQ(link.echoMailFlavour, Flavour::normal);
  EXPECT_EQ(link.packer, nullptr);
  // Unset is not the same as empty: a bare password statement stores an empty text, and `password`
  // later fills the passwords that are still std::nullopt.
  EXPECT_EQ(link.password, std::nullopt);
  EXPECT_EQ(link.pktPwd, std::nullopt);
  EXPECT_EQ(link.email, std::nullopt);
  EXPECT_EQ(link.allowExport, std::nullopt);
  EXPECT_EQ(link.mandatory, std::nullopt);
  EXPECT_TRUE(link.accessGrp.empty());
}

// The own address is settled when the link is opened and is not caught up later: `early` keeps a
// null pointer although an address follows it, so code that reads ourAka must expect null.
TEST_F(LinkStatementTest, TheOwnAddressIsTheMainAddressWhenTheLinkIsOpened) {
  LoadRun run = loaded(
      "link early\n"
      "address 2:5020/1\n"
      "link middle\n"
      "address 2:5020/2\n"
      "link late\n");
  const Config& config = *run.config;
  ASSERT_EQ(config.links.size(), 3u);
  EXPECT_EQ(config.links[0].ourAka, nullptr);
  EXPECT_EQ(config.links[1].ourAka, &config.addresses[0]);
  EXPECT_EQ(config.links[2].ourAka, &config.addresses[0]);
}

// What follows `link second` must leave the first link as it was, with its handle still equal to
// its name. The own address is compared by pointer, because a link refers to the element in the
// address list and holds no copy of it.
TEST_F(LinkStatementTest, IdentityStatementsRefineTheLastLinkOnly) {
  LoadRun run = loaded(
      "address 2:5020/1\n"
      "address 2:5020/2.1\n"
      "link first\n"
      "aka 2:5020/10\n"
      "link second\n"
      "aka 2:5020/20.3\n"
      "ouraka 2:5020/2.1\n"
      "handle Big  Boss\n"
      "email sysop@example.org\n");
  const Config& config = *run.config;
  ASSERT_EQ(config.links.size(), 2u);
  const Link& first = config.links[0];
  const Link& second = config.links[1];
  EXPECT_EQ(formatAddress(first.aka), "2:5020/10");
  EXPECT_EQ(first.ourAka, &config.addresses[0]);
  EXPECT_EQ(first.handle, "first");
  EXPECT_EQ(first.email, std::nullopt);
  EXPECT_EQ(formatAddress(second.aka), "2:5020/20.3");
  EXPECT_EQ(second.ourAka, &config.addresses[1]);
  EXPECT_EQ(second.name, "second");
  EXPECT_EQ(second.handle, "Big  Boss");
  EXPECT_EQ(second.email, "sysop@example.org");
}

// An `aka` whose value is not exactly one address is no fault: the text still loads, and the link
// keeps the address it had.
TEST_F(LinkStatementTest, AkaKeepsTheAddressWhenTheTextIsNoAddress) {
  struct Case {
    std::string line;
    std::string aka;
  };
  // A star in place of the zone leaves the 2 of the address set before, while net and node come
  // from the new text, so 2:5020/9 becomes 2:7/8.
  const Case cases[] = {
      {"aka 1:2/3.4", "1:2/3.4"},
      {"aka 2:5020/10 2:5020/11", "2:5020/9"},
      {"aka 2:5020/10 # comment", "2:5020/9"},
      {"aka nothing", "2:5020/9"},
      {"aka", "2:5020/9"},
      {"aka *:7/8", "2:7/8"},
  };
  for (const Case& c : cases) {
    // The link gets 2:5020/9 first, so that a kept address can be told from the 0:0/0 a link
    // starts with.
    LoadRun run = loaded("link x\naka 2:5020/9\n" + c.line + "\n");
    ASSERT_EQ(run.config->links.size(), 1u) << c.line;
    EXPECT_EQ(formatAddress(run.config->links[0].aka), c.aka) << c.line;
  }
}

// There is no message of its own, just the error line with result 2. The link had 2:5020/1 from
// its opening, and the failed statement leaves it with no own address at all, not with the earlier
// one.
TEST_F(LinkStatementTest, AnOwnAddressThatIsNotTheSystemsFailsSilently) {
  StatementRunner statements(fixture.host());
  statements.run("address 2:5020/1");
  statements.run("link x");
  EXPECT_EQ(statements.run("ouraka 2:5020/99"), 2);
  EXPECT_EQ(statements.config.links[0].ourAka, nullptr);
  EXPECT_EQ(statements.output.standardOutput, "Error 2 (line 3): ouraka 2:5020/99\n");
}

TEST_F(LinkStatementTest, FaultyStatementsPrintTheirMessages) {
  struct Case {
    std::string text;
    std::string output;
  };
  // A missing name, handle or email gives a message and result 1, whereas a faulty `ouraka` gives
  // result 2 and the error line alone. Messages repeat the keyword as it was typed. A comment is
  // cut from the shown line, but the blanks before it stay, hence "Link" with two blanks.
  const Case cases[] = {
      {"link", "Line 1: There is a name missing after link!\nError 1 (line 1): link\n"},
      {"Link  # a comment",
       "Line 1: There is a name missing after Link!\nError 1 (line 1): Link  \n"},
      {"link x\nhandle", "Line 2: Parameter missing after handle!\nError 1 (line 2): handle\n"},
      {"link x\nEMAIL",
       "Line 2: There is a parameter missing after EMAIL!\nError 1 (line 2): EMAIL\n"},
      {"link x\nouraka", "Error 2 (line 2): ouraka\n"},
      {"address 2:5020/1\nlink x\nouraka 2:5020/1 2:5020/2",
       "Error 2 (line 3): ouraka 2:5020/1 2:5020/2\n"},
  };
  for (const Case& c : cases) {
    LoadRun run = fixture.load(c.text + "\n");
    EXPECT_EQ(run.outcome, LoadOutcome::faulty) << c.text;
    EXPECT_EQ(run.standardOutput, c.output + "Please correct above error(s) first!\n") << c.text;
  }
}

// The seven passwords of a link, in the order password, pktPwd, ticPwd, areaFixPwd, fileFixPwd,
// bbsPwd, sessionPwd.
using Passwords = std::array<Text, 7>;

// Puts the passwords in the order given above, on which the positions in the expected arrays
// depend. Comparing whole arrays also catches a password that was set when it should have stayed
// unset.
Passwords passwordsOf(const Link& link) {
  return {link.password,   link.pktPwd, link.ticPwd,    link.areaFixPwd,
          link.fileFixPwd, link.bbsPwd, link.sessionPwd};
}

// `password` replaces the general password each time, but gives its value to the other six just
// where they have none yet, so the order of the statements matters.
TEST_F(LinkStatementTest, PasswordFillsTheSpecificPasswordsThatAreStillUnset) {
  const Text none;
  struct Case {
    std::string lines;
    Passwords passwords;
  };
  // For example, `password first` sets all seven to "first"; `password second` then finds the six
  // specific ones set and changes the general one alone. With `pktpwd own` ahead of `password
  // general`, pktPwd stays "own" and the other six become "general".
  const Case cases[] = {
      {"password abcdefgh",
       {"abcdefgh", "abcdefgh", "abcdefgh", "abcdefgh", "abcdefgh", "abcdefgh", "abcdefgh"}},
      {"password", {"", "", "", "", "", "", ""}},
      {"password a b", {"a b", "a b", "a b", "a b", "a b", "a b", "a b"}},
      {"pktpwd own\npassword general",
       {"general", "own", "general", "general", "general", "general", "general"}},
      {"password general\npktpwd own",
       {"general", "own", "general", "general", "general", "general", "general"}},
      {"password first\npassword second",
       {"second", "first", "first", "first", "first", "first", "first"}},
      {"password g\npassword", {"", "g", "g", "g", "g", "g", "g"}},
      {"ticpwd t\nareafixpwd a\nfilefixpwd f\nbbspwd b\nsessionpwd s\npassword g",
       {"g", "g", "t", "a", "f", "b", "s"}},
      {"PKTPWD", {none, "", none, none, none, none, none}},
      {"sessionpwd one\nsessionpwd two", {none, none, none, none, none, none, "two"}},
  };
  for (const Case& c : cases) {
    LoadRun run = loaded("link x\n" + c.lines + "\n");
    ASSERT_EQ(run.config->links.size(), 1u) << c.lines;
    EXPECT_EQ(passwordsOf(run.config->links[0]), c.passwords) << c.lines;
  }
}

// Eight characters are kept: 123456789 is stored as 12345678 and the statement returns 1. A cut
// password still takes effect, so the failed `password abcdefghi` fills the unset ones with
// abcdefgh. The packet password has its own value by then and keeps it, and `ticpwd`, with exactly
// eight characters, is accepted and replaces the filled one.
TEST_F(LinkStatementTest, ATooLongPasswordIsCutAndFails) {
  StatementRunner statements(fixture.host());
  statements.run("link x");
  EXPECT_EQ(statements.run("pktpwd 123456789"), 1);
  EXPECT_EQ(statements.run("password abcdefghi"), 1);
  EXPECT_EQ(statements.run("ticpwd 12345678"), 0);
  EXPECT_EQ(passwordsOf(statements.config.links[0]),
            (Passwords{"abcdefgh", "12345678", "12345678", "abcdefgh", "abcdefgh", "abcdefgh",
                       "abcdefgh"}));
  EXPECT_EQ(statements.output.standardOutput,
            "Error 1 (line 2): pktpwd\nError 1 (line 3): password\n");
}

TEST_F(LinkStatementTest, NoPasswordEverReachesTheOutput) {
  LoadRun run = fixture.load(
      "password secret1\n"
      "PktPwd secret2 with blanks\n"
      "ticpwd secret3\n"
      "areafixpwd secret4\n"
      "filefixpwd secret5\n"
      "bbspwd secret6\n"
      "sessionpwd\tsecret7\n"
      "link x\n"
      "password secret8-is-too-long\n"
      "bbspwd secret9-is-too-long\n");
  EXPECT_EQ(run.outcome, LoadOutcome::faulty);
  EXPECT_EQ(run.standardOutput,
            guardFault(1, "password", "password") + guardFault(2, "PktPwd", "PktPwd") +
                guardFault(3, "ticpwd", "ticpwd") + guardFault(4, "areafixpwd", "areafixpwd") +
                guardFault(5, "filefixpwd", "filefixpwd") + guardFault(6, "bbspwd", "bbspwd") +
                guardFault(7, "sessionpwd", "sessionpwd") +
                "Error 1 (line 9): password\n"
                "Error 1 (line 10): bbspwd\n"
                "Please correct above error(s) first!\n");
  // Each password in the text contains "secret", so this one search covers them all.
  EXPECT_EQ(run.standardOutput.find("secret"), std::string::npos);
  EXPECT_EQ(run.standardError, "");
}

TEST_F(LinkStatementTest, EveryLinkStatementNeedsALinkFirst) {
  struct Case {
    std::string line;
    std::string keyword;
  };
  const Case cases[] = {
      {"aka 2:5020/1", "aka"},
      {"ouraka 2:5020/1", "ouraka"},
      {"handle Boss", "handle"},
      {"email a@b.c", "email"},
      {"autoareacreate on", "autoareacreate"},
      {"autofilecreate on", "autofilecreate"},
      {"forwardrequests on", "forwardrequests"},
      {"frequestfromuplink", "frequestfromuplink"},
      {"forwardpkts secure", "forwardpkts"},
      {"allowemptypktpwd on", "allowemptypktpwd"},
      {"autoareacreatedefaults -p", "autoareacreatedefaults"},
      {"autofilecreatedefaults -p", "autofilecreatedefaults"},
      {"areafix off", "areafix"},
      {"filefix off", "filefix"},
      {"Pause", "Pause"},
      {"notic", "notic"},
      {"autopause 10", "autopause"},
      {"remoterobotname AreaFix", "remoterobotname"},
      {"export on", "export"},
      {"import", "import"},
      {"mandatory on", "mandatory"},
      {"manual on", "manual"},
      {"optgrp A", "optgrp"},
      {"level 5", "level"},
      {"arcmailsize 300", "arcmailsize"},
      {"echomailflavour crash", "echomailflavour"},
      {"fileechoflavour hold", "fileechoflavour"},
      {"packer zip", "packer"},
      {"forwardrequestfile config", "forwardrequestfile"},
      {"autoareacreatefile areas.cfg", "autoareacreatefile"},
      {"autofilecreatefile files.cfg", "autofilecreatefile"},
      {"accessgrp A,B", "accessgrp"},
      {"linkgrp", "linkgrp"},
  };
  for (const Case& c : cases) {
    LoadRun run = fixture.load("pack zip zip $a $f\n" + c.line + "\n");
    EXPECT_EQ(run.outcome, LoadOutcome::faulty) << c.line;
    EXPECT_EQ(run.standardOutput,
              guardFault(2, c.keyword, c.line) + "Please correct above error(s) first!\n");
    EXPECT_EQ(run.standardError, "") << c.line;
  }
}

// A refused `aka` must not reach the address index, nor be held back for the next link, which
// still starts with 0:0/0.
TEST_F(LinkStatementTest, AStatementBeforeAnyLinkChangesNothing) {
  StatementRunner statements(fixture.host());
  statements.run("address 2:5020/1");
  EXPECT_EQ(statements.run("aka 2:5020/7"), 1);
  EXPECT_EQ(statements.run("ouraka 2:5020/1"), 1);
  EXPECT_TRUE(statements.config.links.empty());
  EXPECT_EQ(findLinkByAddress(statements.config, "2:5020/7"), nullptr);
  statements.run("link x");
  EXPECT_EQ(formatAddress(statements.config.links[0].aka), "0:0/0");
}

// References into the addresses, links and packers keep designating their element however many
// elements are appended after them, and the link index keeps finding the first-defined link of
// an address while the last link's aka moves.
TEST_F(LinkStatementTest, ReferencesKeepDesignatingTheirElements) {
  // Enough elements to make a growing std::vector move its contents several times, which would
  // leave earlier pointers dangling.
  constexpr int kMany = 3000;
  StatementRunner statements(fixture.host());
  const Config& config = statements.config;
  statements.run("address 2:5020/1");
  statements.run("address 2:5020/2");
  statements.run("pack zip zip -9 $a $f");
  statements.run("link first");
  statements.run("aka 2:5020/100");
  statements.run("ouraka 2:5020/2");
  statements.run("packer ZIP");
  for (int i = 0; i < kMany; ++i) {
    const std::string n = std::to_string(i);
    statements.run("address 2:6000/" + n);
    statements.run("pack p" + n + " pack" + n + " $a $f");
    // Repeats the name of the first packer in each round, so that `packer Zip` at the end shows
    // that the first definition is found, whatever the case of the letters.
    statements.run("pack zip other" + n + " $a $f");
    statements.run("link l" + n);
    statements.run("aka 2:7000/" + n);
  }
  statements.run("link last");
  statements.run("aka 2:5020/100");
  statements.run("packer Zip");
  // The results of the calls above are not looked at; empty output stands for all of them having
  // been accepted.
  ASSERT_EQ(statements.output.standardOutput, "");
  ASSERT_EQ(config.links.size(), kMany + 2u);
  // Two packers for each round and the one defined before the loop: 6001.
  ASSERT_EQ(config.packs.size(), 2u * kMany + 1u);

  const Link& first = config.links.front();
  const Link& last = config.links.back();
  EXPECT_EQ(first.ourAka, &config.addresses[1]);
  EXPECT_EQ(formatAddress(*first.ourAka), "2:5020/2");
  EXPECT_EQ(first.packer, &config.packs.front());
  EXPECT_EQ(first.packer->command, "zip -9 $a $f");
  EXPECT_EQ(last.packer, &config.packs.front());
  EXPECT_EQ(last.ourAka, &config.addresses[0]);

  EXPECT_EQ(findLinkByAddress(config, "2:5020/100"), &first);
  // The link `first` has index 0, so l1234 is at index 1235, and l42 below at index 43.
  EXPECT_EQ(findLinkByAddress(config, "2:7000/1234"), &config.links[1235]);
  // Each link had this address until its `aka` came; it must not be found as a leftover of that.
  EXPECT_EQ(findLinkByAddress(config, "0:0/0"), nullptr);

  // Away from the address the first link has too: the first link keeps it.
  statements.run("aka 2:9999/1");
  EXPECT_EQ(findLinkByAddress(config, "2:5020/100"), &first);
  EXPECT_EQ(findLinkByAddress(config, "2:9999/1"), &last);
  // Onto an earlier link's address: the earlier link is found, and the address left is free.
  statements.run("aka 2:7000/42");
  EXPECT_EQ(findLinkByAddress(config, "2:7000/42"), &config.links[43]);
  EXPECT_EQ(findLinkByAddress(config, "2:9999/1"), nullptr);
  EXPECT_EQ(formatAddress(last.aka), "2:7000/42");
  EXPECT_EQ(statements.output.standardOutput, "");
}

}  // namespace
}  // namespace histsweep
