/*
 * Checks the splitting of comma-separated group lists and the four statements that store groups.
 * publicgroup fills a list of the whole config, while accessgrp, optgrp and linkgrp belong to the
 * link statement most recently read. Each of them may be given once per place; a second one is
 * reported and changes nothing. Their own messages go to standard error, and the dispatcher's line
 * about the faulty statement goes to standard output, so the two are checked apart.
 */
#include "config/links/group_list.h"

#include <gtest/gtest.h>

#include "config/statement_dispatch.h"
#include "support/config_fixture.h"

namespace histsweep {
namespace {

using testing::LoadRun;
using Groups = std::vector<std::string>;

TEST(GroupListTest, ItemsAreSplitAtCommasAndTrimmed) {
  struct Case {
    std::string text;
    Groups groups;
  };
  // A comma closes an item, even an empty one, and what follows the last comma counts only if
  // there is at least one character. So "A," gives one item, ",," gives two empty ones, and "A, "
  // gives A and an empty item left after trimming. Blanks inside an item and repeated items are
  // kept.
  const Case cases[] = {
      {"A", {"A"}},
      {"A, B ,C", {"A", "B", "C"}},
      {"\tA\t,\tB\t", {"A", "B"}},
      {"A,,B", {"A", "", "B"}},
      {",A", {"", "A"}},
      {",,", {"", ""}},
      {"A,", {"A"}},
      {"A, ", {"A", ""}},  // the blank after the comma starts an item
      {"Local  Net, A", {"Local  Net", "A"}},
      {"A,A", {"A", "A"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readGroupList(c.text), c.groups) << c.text;
  }
}

class GroupStatementTest : public ::testing::Test {
 protected:
  testing::ConfigFixture fixture;
};

TEST_F(GroupStatementTest, EachStatementFillsItsList) {
  // The second link starts with empty lists: accessgrp X is no duplicate, because the earlier
  // accessgrp belongs to the first link.
  LoadRun run = fixture.loadStatements(
      "publicgroup P, Q\n"
      "link first\n"
      "accessgrp A, B ,C\n"
      "optgrp D,,E\n"
      "linkgrp  G1, G2\n"
      "link second\n"
      "ACCESSGRP X\n"
      "LinkGrp G3\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded) << run.standardOutput << run.standardError;
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(run.standardError, "");
  const Config& config = *run.config;
  EXPECT_EQ(config.publicGroups, (Groups{"P", "Q"}));
  const Link& first = config.links[0];
  EXPECT_EQ(first.accessGrp, (Groups{"A", "B", "C"}));
  EXPECT_EQ(first.optGrp, (Groups{"D", "", "E"}));
  // linkgrp is one string, not a list, so its commas and inner blanks stay; only the extra blank
  // after the keyword is gone.
  EXPECT_EQ(first.linkGrp, "G1, G2");
  const Link& second = config.links[1];
  EXPECT_EQ(second.accessGrp, (Groups{"X"}));
  EXPECT_TRUE(second.optGrp.empty());
  EXPECT_EQ(second.linkGrp, "G3");
}

TEST_F(GroupStatementTest, FaultsAreReportedOnStandardError) {
  struct Case {
    std::string text;
    std::string standardError;  // the statement's own message
    int line;                   // the faulty line, shown by the dispatcher on standard output
  };
  // The keyword is matched in any case and repeated in the message as typed, as in "after
  // Linkgrp". An intervening link does not make a second publicgroup valid, as that list is not
  // kept per link.
  const Case cases[] = {
      {"link x\naccessgrp", "Line 2: Parameter missing after accessgrp!\n", 2},
      {"link x\naccessgrp A\naccessgrp B", "Line 3: Duplicate parameter after accessgrp!\n", 3},
      {"link x\noptgrp", "Line 2: Parameter missing after optgrp!\n", 2},
      {"link x\nOPTGRP A\noptgrp A", "Line 3: Duplicate parameter after optgrp!\n", 3},
      {"link x\nlinkgrp", "Line 2: Parameter missing after linkgrp!\n", 2},
      {"link x\nlinkgrp G\nLinkgrp H", "Line 3: Duplicate parameter after Linkgrp!\n", 3},
      {"publicgroup", "Line 1: Parameter missing after publicgroup!\n", 1},
      {"publicgroup A\nlink x\npublicgroup B", "Line 3: Duplicate parameter after publicgroup!\n",
       3},
  };
  for (const Case& c : cases) {
    LoadRun run = fixture.load(c.text + "\n");
    EXPECT_EQ(run.outcome, LoadOutcome::faulty) << c.text;
    EXPECT_EQ(run.standardError, c.standardError) << c.text;
    // The faulty statement is the last line of each text. For a text of one line rfind gives npos,
    // and adding 1 wraps to 0, so the whole text is taken.
    const std::string faultyLine = c.text.substr(c.text.rfind('\n') + 1);
    EXPECT_EQ(run.standardOutput, "Error 1 (line " + std::to_string(c.line) + "): " + faultyLine +
                                      "\nPlease correct above error(s) first!\n")
        << c.text;
  }
}

TEST_F(GroupStatementTest, ADuplicateKeepsTheEarlierValue) {
  CapturedOutput output;
  ReadState state(fixture.host(), output);
  Config config;
  const std::string lines[] = {"publicgroup P", "publicgroup Q", "link x",
                               "accessgrp A",   "accessgrp B",   "optgrp C",
                               "optgrp D",      "linkgrp E",     "linkgrp F"};
  // The statements go straight to the dispatcher, so the config can be examined after the faults.
  // The caller has to count the lines itself, before each call, or the messages would carry the
  // wrong number.
  for (const std::string& line : lines) {
    ++state.lineNumber;
    handleStatement(state, config, line);
  }
  // The first value stands in each case; the duplicates Q, B, D and F are neither added to it nor
  // put in its place.
  EXPECT_EQ(config.publicGroups, (Groups{"P"}));
  EXPECT_EQ(config.links[0].accessGrp, (Groups{"A"}));
  EXPECT_EQ(config.links[0].optGrp, (Groups{"C"}));
  EXPECT_EQ(config.links[0].linkGrp, "E");
  EXPECT_EQ(output.standardError,
            "Line 2: Duplicate parameter after publicgroup!\n"
            "Line 5: Duplicate parameter after accessgrp!\n"
            "Line 7: Duplicate parameter after optgrp!\n"
            "Line 9: Duplicate parameter after linkgrp!\n");
}

}  // namespace
}  // namespace histsweep
