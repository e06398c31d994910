/*
 * Checks the statements that open a nodelist and refine the one opened last, both for the values
 * they store and for the text they print. One test loads a whole configuration through a fixture;
 * the others give a fresh runner a few lines, which keeps the configuration open to inspection
 * after a fault. A `nodelist` line has to come first, since the refining statements are refused
 * without one.
 */
#include "config/links/nodelist_statements.h"

#include <gtest/gtest.h>

#include <string>

#include "support/config_fixture.h"
#include "support/statement_runner.h"

namespace histsweep {
namespace {

using testing::LoadRun;
using testing::StatementRunner;

std::string errorLine(int result, int line, const std::string& text) {
  return "Error " + std::to_string(result) + " (line " + std::to_string(line) + "): " + text + "\n";
}

TEST(NodelistStatementTest, EachStatementRefinesTheLastNodelist) {
  testing::ConfigFixture fixture;
  LoadRun run = fixture.loadAccepted(
      "NODELIST net5020.ndl\n"
      "diffupdate nodediff\n"
      "fullupdate nodelist\n"
      "defaultzone 2\n"
      "nodelistformat FTS5000\n"
      "nodelist points  list.txt\n"
      "DefaultZone 3\n"
      "nodelistformat points24\n"
      "diffupdate pntdiff  a\n"
      "diffupdate pntdiff b\n");
  ASSERT_EQ(run.config->nodelists.size(), 2u);
  const Nodelist& first = run.config->nodelists[0];
  EXPECT_EQ(first.name, "net5020.ndl");
  EXPECT_EQ(first.diffUpdate, "nodediff");
  EXPECT_EQ(first.fullUpdate, "nodelist");
  EXPECT_EQ(first.defaultZone, 2u);
  // A nodelist starts with this format as well, so the line alone does not show that FTS5000 was
  // understood; the test of the whole value does, as it starts from points24.
  EXPECT_EQ(first.format, NodelistFormat::standard);
  const Nodelist& second = run.config->nodelists[1];
  EXPECT_EQ(second.name, "points  list.txt");
  // The second `diffupdate` for the same nodelist replaces the first.
  EXPECT_EQ(second.diffUpdate, "pntdiff b");
  EXPECT_EQ(second.fullUpdate, std::nullopt);
  EXPECT_EQ(second.defaultZone, 3u);
  EXPECT_EQ(second.format, NodelistFormat::points24);
}

// The first nodelist gets values that differ from the initial ones, so anything carried over into
// the second would show.
TEST(NodelistStatementTest, ANewNodelistStartsEmpty) {
  StatementRunner runner;
  ASSERT_EQ(runner.run("nodelist first"), 0);
  ASSERT_EQ(runner.run("fullupdate nodelist"), 0);
  ASSERT_EQ(runner.run("defaultzone 2"), 0);
  ASSERT_EQ(runner.run("nodelistformat points24"), 0);
  ASSERT_EQ(runner.run("nodelist second"), 0);
  ASSERT_EQ(runner.config.nodelists.size(), 2u);
  const Nodelist& second = runner.config.nodelists[1];
  EXPECT_EQ(second.name, "second");
  EXPECT_EQ(second.diffUpdate, std::nullopt);
  EXPECT_EQ(second.fullUpdate, std::nullopt);
  EXPECT_EQ(second.defaultZone, 0u);
  EXPECT_EQ(second.format, NodelistFormat::standard);
  // Opening the second nodelist must not reset the first.
  EXPECT_EQ(runner.config.nodelists[0].format, NodelistFormat::points24);
}

// Letter case does not matter, but the value must match to its end: "fts" and "fts5000 x" are both
// refused with result 2 and no message beyond the error line.
TEST(NodelistStatementTest, TheFormatIsTheWholeValue) {
  struct Case {
    std::string value;
    int result;
    NodelistFormat format;
  };
  // Each case starts from the 24-bit points format, so a refused value shows it kept it.
  const Case cases[] = {
      {"fts5000", 0, NodelistFormat::standard},   {"FTS5000", 0, NodelistFormat::standard},
      {"Standard", 0, NodelistFormat::standard},  {"POINTS24", 0, NodelistFormat::points24},
      {"points24", 0, NodelistFormat::points24},  {"points 24", 2, NodelistFormat::points24},
      {"fts5000 x", 2, NodelistFormat::points24}, {"fts", 2, NodelistFormat::points24},
      {"1", 2, NodelistFormat::points24},
  };
  for (const Case& c : cases) {
    StatementRunner runner;
    runner.run("nodelist net");
    runner.run("nodelistformat points24");
    const std::string line = "nodelistformat " + c.value;
    EXPECT_EQ(runner.run(line), c.result) << c.value;
    EXPECT_EQ(runner.printed(), c.result == 0 ? "" : errorLine(c.result, 3, line)) << c.value;
    EXPECT_EQ(runner.config.nodelists[0].format, c.format) << c.value;
  }
}

// Digits are read up to the first other character, so "12abc" gives 12. A value that does not
// begin with a number is no fault and keeps the 7 set before.
TEST(NodelistStatementTest, TheDefaultZoneIsTheLeadingNumber) {
  struct Case {
    std::string value;
    std::uint32_t defaultZone;  // from 7
  };
  // A negative number wraps around in the unsigned 32-bit field: -1 becomes 2^32 - 1, which is
  // 4294967295.
  const Case cases[] = {
      {"2", 2}, {"12abc", 12}, {"abc", 7}, {"+4", 4}, {"-1", 4294967295u}, {"x9", 7},
  };
  for (const Case& c : cases) {
    StatementRunner runner;
    runner.run("nodelist net");
    runner.run("defaultzone 7");
    EXPECT_EQ(runner.run("defaultzone " + c.value), 0) << c.value;
    EXPECT_EQ(runner.printed(), "") << c.value;
    EXPECT_EQ(runner.config.nodelists[0].defaultZone, c.defaultZone) << c.value;
  }
}

// A missing value gives result 1 and a message with the keyword as typed. A bare `nodelist` must
// not add a record either, so the list still has one entry afterwards.
TEST(NodelistStatementTest, MissingValuesAreFaults) {
  struct Case {
    std::string line;
    std::string message;
  };
  const Case cases[] = {
      {"nodelist", "Line 2: There is a name missing after nodelist!\n"},
      {"Diffupdate", "Line 2: There is a parameter missing after Diffupdate!\n"},
      {"fullupdate", "Line 2: There is a parameter missing after fullupdate!\n"},
      {"defaultzone", "Line 2: Parameter missing after defaultzone!\n"},
      {"NodelistFormat", "Line 2: There are parameters missing after NodelistFormat!\n"},
  };
  for (const Case& c : cases) {
    StatementRunner runner;
    runner.run("nodelist net");
    EXPECT_EQ(runner.run(c.line), 1) << c.line;
    EXPECT_EQ(runner.printed(), c.message + errorLine(1, 2, c.line)) << c.line;
    // The fault is also noted in the state, where it outlasts the call.
    EXPECT_TRUE(runner.state.configFailed) << c.line;
    ASSERT_EQ(runner.config.nodelists.size(), 1u) << c.line;
    const Nodelist& nodelist = runner.config.nodelists[0];
    EXPECT_EQ(nodelist.diffUpdate, std::nullopt) << c.line;
    EXPECT_EQ(nodelist.fullUpdate, std::nullopt) << c.line;
  }
}

// The check for a nodelist comes before the check for a value: a bare `diffupdate` gets this
// message and not the one about a missing parameter.
TEST(NodelistStatementTest, TheRefiningStatementsNeedANodelist) {
  const char* lines[] = {
      "diffupdate nodediff",     "FullUpdate nodelist", "defaultzone 2",
      "nodelistformat points24", "diffupdate",          "nodelistformat",
  };
  for (const char* text : lines) {
    const std::string line = text;
    StatementRunner runner;
    EXPECT_EQ(runner.run(line), 1) << line;
    // Without a blank, find gives npos and substr then takes the whole line, which is the keyword
    // itself.
    const std::string keyword = line.substr(0, line.find(' '));
    EXPECT_EQ(runner.printed(), "Line 1: You must define a nodelist first before you use " +
                                    keyword + "!\n" + errorLine(1, 1, line))
        << line;
    EXPECT_TRUE(runner.config.nodelists.empty()) << line;
  }
}

}  // namespace
}  // namespace histsweep
