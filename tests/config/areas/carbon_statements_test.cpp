/*
 * Tests carbon rules in two stages. Statements first build a list of rules: one kind opens a rule
 * with the text to match, the other completes the rule opened last and is refused when there is
 * none. resolveCarbons then ties the rules to areas by name, with BadArea as the fallback, and
 * prints a notice where a name was not found. In a full load this second stage waits until the
 * file has been read without faults, so a rule may name an area defined further down.
 */
#include "config/areas/carbon_statements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/config_fixture.h"
#include "support/statement_runner.h"

namespace histsweep {
namespace {

using testing::ConfigFixture;
using testing::LoadRun;
using testing::StatementRunner;

// Goes on after a refused line, but the test then fails with that line shown, so a broken setup is
// not mistaken for a fault in the rule under test.
void runAll(StatementRunner& runner, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) EXPECT_EQ(runner.run(line), 0) << line;
}

// The notice of a rule whose area was not found.
std::string notice(const std::string& areaName) {
  // The name appears as the rule wrote it, and as an empty pair of quotes for a rule that names no
  // area.
  return "Could not find area \"" + areaName + "\" for carbon copy. Use BadArea\n";
}

TEST(CarbonStatementTest, EachMatchingStatementOpensARuleOfItsType) {
  struct Case {
    const char* line;
    CarbonType type;
    const char* str;
  };
  // str is the rest of the line after the keyword, with the blanks and tabs inside it kept, so
  // both spaces between Joe and Sysop survive.
  const Case cases[] = {
      {"carbonto Joe  Sysop", CarbonType::to, "Joe  Sysop"},
      {"CarbonFrom\tAreaFix", CarbonType::from, "AreaFix"},
      {"carbonkludge MSGID: 2:5020/1", CarbonType::kludge, "MSGID: 2:5020/1"},
      {"carbonsubj [ann]\tweekly", CarbonType::subject, "[ann]\tweekly"},
      {"CARBONTEXT trading", CarbonType::text, "trading"},
  };
  StatementRunner runner;
  for (const Case& c : cases) EXPECT_EQ(runner.run(c.line), 0) << c.line;
  EXPECT_EQ(runner.printed(), "");
  // The loop below indexes carbons by case number, so a short list has to stop the test here.
  ASSERT_EQ(runner.config.carbons.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Carbon& carbon = runner.config.carbons[i];
    EXPECT_EQ(carbon.type, cases[i].type) << cases[i].line;
    EXPECT_EQ(carbon.str, cases[i].str) << cases[i].line;
    EXPECT_EQ(carbon.reason, std::nullopt) << cases[i].line;
    EXPECT_EQ(carbon.areaName, std::nullopt) << cases[i].line;
    EXPECT_EQ(carbon.area, nullptr) << cases[i].line;
    EXPECT_FALSE(carbon.exportOn || carbon.netMail || carbon.externOn) << cases[i].line;
    EXPECT_EQ(carbon.move, CarbonAction::copy) << cases[i].line;
  }
}

TEST(CarbonStatementTest, CompletingStatementsRefineTheLastRuleOnly) {
  StatementRunner runner;
  // The first rule is finished before carbonfrom opens the second. If completing statements
  // reached back, its move or reason would have changed.
  runAll(runner, {"carbonto Sysop", "carbonarea first.copies", "carbonfrom Robot",
                  "carbonmove Robot.Mail", "carbonreason from the robot"});
  ASSERT_EQ(runner.config.carbons.size(), 2u);
  const Carbon& first = runner.config.carbons[0];
  EXPECT_EQ(first.areaName, "first.copies");
  EXPECT_EQ(first.move, CarbonAction::copy);
  EXPECT_EQ(first.reason, std::nullopt);
  const Carbon& second = runner.config.carbons[1];
  EXPECT_EQ(second.areaName, "Robot.Mail");  // as written
  EXPECT_EQ(second.move, CarbonAction::move);
  EXPECT_EQ(second.reason, "from the robot");
}

TEST(CarbonStatementTest, TheLastCompletingStatementOfEachKindWins) {
  struct Step {
    const char* line;
    std::optional<std::string> areaName;
    CarbonAction move;
    bool externOn;
    bool netMail;
  };
  // One rule, completed again and again: each statement changes only the fields it names.
  const Step steps[] = {
      {"carbonarea One", "One", CarbonAction::copy, false, false},
      {"carbondelete", std::nullopt, CarbonAction::del, false, false},
      {"carboncopy Two", "Two", CarbonAction::copy, false, false},
      {"netmailextern mail-it $f", "mail-it $f", CarbonAction::copy, true, true},
      {"carbonmove Three", "Three", CarbonAction::move, false, true},
      {"carbondelete", std::nullopt, CarbonAction::del, false, true},
      {"carbonextern run-it", "run-it", CarbonAction::copy, true, false},
      {"NetMailExtern other", "other", CarbonAction::copy, true, true},
      {"carbondelete", std::nullopt, CarbonAction::del, false, true},
  };
  StatementRunner runner;
  runner.run("carbontext spam");
  // The order of the steps matters, as each starts from what the one before left. After
  // netmailextern both flags are set; carbonmove Three clears externOn but leaves netMail,
  // carbondelete drops the name and keeps netMail, and carbonextern sets externOn again, clears
  // netMail and puts the action back to copy.
  for (const Step& step : steps) {
    EXPECT_EQ(runner.run(step.line), 0) << step.line;
    const Carbon& carbon = runner.config.carbons.back();
    EXPECT_EQ(carbon.areaName, step.areaName) << step.line;
    EXPECT_EQ(carbon.move, step.move) << step.line;
    EXPECT_EQ(carbon.externOn, step.externOn) << step.line;
    EXPECT_EQ(carbon.netMail, step.netMail) << step.line;
  }
  runAll(runner, {"carbonreason first", "carbonreason second  reason"});
  EXPECT_EQ(runner.config.carbons.back().reason, "second  reason");
  EXPECT_EQ(runner.config.carbons.size(), 1u);
  EXPECT_EQ(runner.printed(), "");
}

TEST(CarbonStatementTest, FaultsAreReportedAndChangeNothing) {
  struct Case {
    std::vector<std::string> before;  // accepted statements on the lines before
    std::string line;
    std::string printed;  // including the dispatcher's error line
  };
  const std::vector<std::string> rule = {"carbonto Sysop", "carbonarea Kept"};
  const Case cases[] = {
      {{}, "carbonto", "Line 1: There are parameters missing after carbonto!\n"},
      {{}, "carbonfrom", "Line 1: There are parameters missing after carbonfrom!\n"},
      {{}, "carbonkludge", "Line 1: There are parameters missing after carbonkludge!\n"},
      {{}, "carbonsubj", "Line 1: There are parameters missing after carbonsubj!\n"},
      {{}, "CarbonText", "Line 1: There are parameters missing after CarbonText!\n"},
      {rule, "carbonarea", "Line 3: There are parameters missing after carbonarea!\n"},
      {rule, "carboncopy", "Line 3: There are parameters missing after carboncopy!\n"},
      {rule, "carbonmove", "Line 3: There are parameters missing after carbonmove!\n"},
      {rule, "carbonextern", "Line 3: There are parameters missing after carbonextern!\n"},
      {rule, "netmailextern", "Line 3: There are parameters missing after netmailextern!\n"},
      {rule, "carbonreason", "Line 3: There are parameters missing after carbonreason!\n"},
      {rule, "carbondelete now", "Line 3: There are extra parameters after carbondelete!\n"},
  };
  for (const Case& c : cases) {
    StatementRunner runner;
    runAll(runner, c.before);
    EXPECT_EQ(runner.run(c.line), 1) << c.line;
    const int line = static_cast<int>(c.before.size()) + 1;
    EXPECT_EQ(runner.printed(),
              c.printed + "Error 1 (line " + std::to_string(line) + "): " + c.line + "\n")
        << c.line;
    EXPECT_TRUE(runner.state.configFailed) << c.line;
    // A matching statement without text must not leave a half-made rule, and a faulty completing
    // one must leave the existing rule as it was: still Kept, copy and no reason.
    if (c.before.empty()) {
      EXPECT_TRUE(runner.config.carbons.empty()) << c.line;
    } else {
      ASSERT_EQ(runner.config.carbons.size(), 1u) << c.line;
      const Carbon& carbon = runner.config.carbons[0];
      EXPECT_EQ(carbon.areaName, "Kept") << c.line;
      EXPECT_EQ(carbon.move, CarbonAction::copy) << c.line;
      EXPECT_EQ(carbon.reason, std::nullopt) << c.line;
      EXPECT_FALSE(carbon.externOn) << c.line;
    }
  }
}

TEST(CarbonStatementTest, BeforeAnyRuleTheCompletingStatementsAreRefused) {
  // The guard speaks first, whatever follows the keyword.
  for (const std::string line :
       {"carbonarea A", "carboncopy", "CARBONMOVE A", "carbonextern cmd", "netmailextern cmd",
        "carbondelete", "carbondelete now", "carbonreason why"}) {
    // A new runner has no rule, which is what makes even a well formed statement fail here.
    // carboncopy without a name and carbondelete now get this message too, not the one about
    // parameters.
    StatementRunner runner;
    EXPECT_EQ(runner.run(line), 1) << line;
    // For a line without a blank, find gives npos and substr then takes the whole line as the
    // keyword.
    const std::string keyword = line.substr(0, line.find(' '));
    EXPECT_EQ(runner.printed(), "Line 1: You must define a carbon rule first before you use " +
                                    keyword + "!\nError 1 (line 1): " + line + "\n");
    EXPECT_TRUE(runner.config.carbons.empty()) << line;
    EXPECT_TRUE(runner.state.configFailed) << line;
  }
}

// Binding rules to areas, with the areas every case shares.
class ResolveCarbonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order fixes the indexes used in the tests below. The name shared is in all three lists
    // and both in the last two, which shows the order of search; first and FIRST are echo areas 2
    // and 3, equal but for case. Files, Bbs, Dupes and Bad are areas that a rule does not reach by
    // name.
    runAll(runner, {
                       "echoarea my.copies e1",
                       "echoarea Shared e2",
                       "echoarea first e3",
                       "localarea Local.Copies l1",
                       "localarea shared l2",
                       "localarea Both l3",
                       "netMailarea NetMail n1",
                       "netarea shared n2",
                       "netarea both n3",
                       "filearea Files f",
                       "bbsarea Bbs b",
                       "dupearea Dupes d",
                       "badarea Bad b",
                       "echoarea FIRST e4",
                   });
  }

  // Opens a rule, completes it with `completing` and binds every rule. Gives what was printed.
  std::string resolve(const std::vector<std::string>& completing) {
    // The completing statements need a rule to work on, so this comes first. Rules from an earlier
    // call are still in the list unless the caller clears it.
    runner.run("carbonto Sysop");
    runAll(runner, completing);
    CapturedOutput output;
    resolveCarbons(runner.config, output);
    EXPECT_EQ(output.standardError, "");
    return output.standardOutput;
  }

  StatementRunner runner;
};

TEST_F(ResolveCarbonsTest, BindsToEchoThenLocalThenNetmailAreasElseBadArea) {
  enum class List { echo, local, netMail, bad };
  struct Case {
    std::vector<std::string> completing;
    List list;
    std::size_t index;
    bool exportOn;
    bool netMail;
    std::string printed;
  };
  // Delete and external rules are not bound by name: carbonextern my.copies goes to the bad area
  // although echo area 0 has that name. For the others, an echo area sets exportOn and clears
  // netMail, a netmail area sets netMail, and a name that is not found leaves netMail alone. So
  // netmailextern x followed by carbonarea my.copies ends with netMail false, but followed by
  // carbonarea Nowhere it stays true.
  const Case cases[] = {
      {{"carbonarea MY.COPIES"}, List::echo, 0, true, false, ""},
      {{"carbonmove My.Copies"}, List::echo, 0, true, false, ""},
      {{"carboncopy shared"}, List::echo, 1, true, false, ""},  // echo before local and netmail
      {{"carbonarea first"}, List::echo, 2, true, false, ""},   // the first of equal names
      {{"carbonarea local.copies"}, List::local, 0, false, false, ""},
      {{"carbonarea BOTH"}, List::local, 2, false, false, ""},  // local before netmail
      {{"carbonarea netmail"}, List::netMail, 0, false, true, ""},
      {{"netmailextern x", "carbonarea my.copies"}, List::echo, 0, true, false, ""},
      // Not a message area of those three: the bad area, with the notice.
      {{"carbonarea Files"}, List::bad, 0, false, false, notice("Files")},
      {{"carbonarea Bbs"}, List::bad, 0, false, false, notice("Bbs")},
      {{"carbonarea dupes"}, List::bad, 0, false, false, notice("dupes")},
      {{"carbonarea bad"}, List::bad, 0, false, false, notice("bad")},
      {{"carbonmove Nowhere"}, List::bad, 0, false, false, notice("Nowhere")},
      {{}, List::bad, 0, false, false, notice("")},
      {{"carbonreason r"}, List::bad, 0, false, false, notice("")},
      // netMail keeps what an earlier extern statement set.
      {{"netmailextern x", "carbonarea Nowhere"}, List::bad, 0, false, true, notice("Nowhere")},
      // Delete and external rules go to the bad area without a notice.
      {{"carbonarea my.copies", "carbondelete"}, List::bad, 0, false, false, ""},
      {{"carbonextern my.copies"}, List::bad, 0, false, false, ""},
      {{"netmailextern netmail"}, List::bad, 0, false, true, ""},
  };
  for (const Case& c : cases) {
    // back() on an empty vector is undefined, so the case with no completing statement gets a text
    // of its own.
    SCOPED_TRACE(c.completing.empty() ? "(none)" : c.completing.back());
    // Clears the rules but not the areas. Rules left from earlier cases would be bound again and
    // could add their notices to the text compared here.
    runner.config.carbons.clear();
    EXPECT_EQ(resolve(c.completing), c.printed);
    const Config& config = runner.config;
    const Carbon& carbon = config.carbons.back();
    const Area* expected = nullptr;
    switch (c.list) {
      case List::echo:
        expected = &config.echoAreas[c.index];
        break;
      case List::local:
        expected = &config.localAreas[c.index];
        break;
      case List::netMail:
        expected = &config.netMailAreas[c.index];
        break;
      case List::bad:
        expected = &config.BadArea;
        break;
    }
    // Compared by address, which is what tells echo area 2 from 3, whose names match.
    EXPECT_EQ(carbon.area, expected);
    EXPECT_EQ(carbon.exportOn, c.exportOn);
    EXPECT_EQ(carbon.netMail, c.netMail);
  }
}

TEST_F(ResolveCarbonsTest, EveryRuleIsBoundInOrder) {
  // The middle rule finds its area and prints nothing. The notices around it show that a name not
  // found does not stop the binding, and that they follow the order of the rules.
  runAll(runner, {"carbonto A", "carbonarea Nowhere", "carbonfrom B", "carbonarea shared",
                  "carbonsubj C", "carbonarea Missing"});
  CapturedOutput output;
  resolveCarbons(runner.config, output);
  EXPECT_EQ(output.standardOutput,
            "Could not find area \"Nowhere\" for carbon copy. Use BadArea\n"
            "Could not find area \"Missing\" for carbon copy. Use BadArea\n");
  const auto& carbons = runner.config.carbons;
  ASSERT_EQ(carbons.size(), 3u);
  EXPECT_EQ(carbons[0].area, &runner.config.BadArea);
  EXPECT_EQ(carbons[1].area, &runner.config.echoAreas[1]);
  EXPECT_EQ(carbons[2].area, &runner.config.BadArea);
}

TEST(ResolveCarbonsWithoutBadAreaTest, TheEmptyBadAreaIsTheFallback) {
  StatementRunner runner;
  // No badarea statement is run, so BadArea is still empty. The delete rule is sent there
  // silently, the one naming x with a notice.
  runAll(runner, {"carbonto Sysop", "carbondelete", "carbonto Other", "carbonarea x"});
  CapturedOutput output;
  resolveCarbons(runner.config, output);
  EXPECT_EQ(output.standardOutput, "Could not find area \"x\" for carbon copy. Use BadArea\n");
  for (const Carbon& carbon : runner.config.carbons) {
    EXPECT_EQ(carbon.area, &runner.config.BadArea);
  }
  EXPECT_EQ(runner.config.BadArea.areaName, std::nullopt);
}

class CarbonLoadTest : public ::testing::Test {
 protected:
  ConfigFixture fixture;
};

TEST_F(CarbonLoadTest, RulesAreBoundAfterTheFileWithTheNoticeBeforeTheWarnings) {
  // The rule comes before its area: binding waits for the end of the file.
  LoadRun run = fixture.load(
      "carbonto Sysop\n"
      "carbonarea MY.COPIES\n"
      "carbonfrom Robot\n"
      "carbonarea robot.mail\n"
      "echoarea my.copies path\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded);
  // No statement in the text defines robot.mail, so its notice comes out, ahead of the two
  // warnings about directories left unset.
  EXPECT_EQ(run.standardOutput,
            "Could not find area \"robot.mail\" for carbon copy. Use BadArea\n"
            "Warning: No msgBaseDir specified in config file!\n"
            "Warning: No dupeHistoryDir specified in config file!\n");
  EXPECT_EQ(run.config->carbons[0].area, &run.config->echoAreas[0]);
  EXPECT_TRUE(run.config->carbons[0].exportOn);
  EXPECT_EQ(run.config->carbons[1].area, &run.config->BadArea);
}

TEST_F(CarbonLoadTest, AFaultyConfigurationIsNeverBound) {
  LoadRun run = fixture.loadStatements("carbonto Sysop\ncarbonarea nowhere\ncarbondelete now\n");
  EXPECT_EQ(run.outcome, LoadOutcome::faulty);
  EXPECT_EQ(run.standardOutput,
            "Line 3: There are extra parameters after carbondelete!\n"
            "Error 1 (line 3): carbondelete now\n"
            "Please correct above error(s) first!\n");
}

TEST_F(CarbonLoadTest, TheBoundAreaIsTheOneNamedAmongThousands) {
  // These rules come ahead of all the areas and aim at the first and the last echo area, the
  // second of them in capitals.
  std::string text = "carbonto Early\ncarbonarea area.0\ncarbonto Late\ncarbonmove AREA.4999\n";
  // The two lists grow side by side, so the number in a name equals the position in its own list:
  // local.2500 is localAreas[2500].
  for (int i = 0; i < 5000; ++i) {
    text += "echoarea area." + std::to_string(i) + " path\n";
    text += "localarea local." + std::to_string(i) + " path\n";
  }
  text += "carbonto Local\ncarbonarea local.2500\n";
  LoadRun run = fixture.loadAccepted(text);
  const Config& config = *run.config;
  ASSERT_EQ(config.carbons.size(), 3u);
  EXPECT_EQ(config.carbons[0].area, &config.echoAreas.front());
  EXPECT_EQ(config.carbons[0].area->areaName, "area.0");
  EXPECT_EQ(config.carbons[1].area, &config.echoAreas.back());
  EXPECT_EQ(config.carbons[1].move, CarbonAction::move);
  EXPECT_EQ(config.carbons[2].area, &config.localAreas[2500]);
  EXPECT_FALSE(config.carbons[2].exportOn);
}

}  // namespace
}  // namespace histsweep
