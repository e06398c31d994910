/*
 * Drives whole area statements through a runner and checks the record they leave in the
 * configuration: its name, path, type and defaults, and which list or single area it lands in.
 * Name and path come first; the options and links after them are read in order, with faults
 * counted as they are met. Areas point to own addresses and links kept in the same configuration,
 * so those must be defined before the area that names them and must not move afterwards.
 */
#include "config/areas/area_statements.h"

#include <gtest/gtest.h>

#include "support/statement_runner.h"

namespace histsweep {
namespace {

using testing::StatementRunner;

class AreaStatementTest : public ::testing::Test {
 protected:
  StatementRunner runner;
};

// The name is stored in lower case while the path stays as written. Fields without an option show
// their defaults, such as dupeSize 10, group "0" and an fperm with all bits set.
TEST_F(AreaStatementTest, ReadsNamePathAndOptions) {
  EXPECT_EQ(runner.run("echoarea NET.CHAT c:\\msg\\chat -dupeCheck move -dupehistory 14"), 0);
  EXPECT_EQ(runner.printed(), "");
  ASSERT_EQ(runner.config.echoAreas.size(), 1u);
  const Area& area = runner.config.echoAreas[0];
  EXPECT_EQ(area.areaName, "net.chat");
  EXPECT_EQ(area.fileName, "c:\\msg\\chat");
  EXPECT_EQ(area.msgBaseType, kMsgBaseMsg);
  EXPECT_EQ(area.dupeCheck, DupeCheck::move);
  EXPECT_EQ(area.dupeHistory, 14);
  EXPECT_EQ(area.dupeSize, 10);
  EXPECT_EQ(area.fperm, 0xFFFFFFFFu);
  EXPECT_EQ(area.group, "0");
  EXPECT_EQ(area.useAka, nullptr);  // no own address yet
  EXPECT_FALSE(area.dosFile);
}

// netMailarea and NETAREA fill the same list, so Other is its second element. The localarea line
// has a tab before -h, which must part words as a blank does.
TEST_F(AreaStatementTest, EachKeywordFillsItsOwnList) {
  runner.run("address 2:5020/1");
  runner.run("address 2:5020/2");
  EXPECT_EQ(runner.run("echoarea Echo e"), 0);
  EXPECT_EQ(runner.run("localarea Local l\t-h"), 0);
  EXPECT_EQ(runner.run("netMailarea NetMail n"), 0);
  EXPECT_EQ(runner.run("NETAREA Other o"), 0);
  EXPECT_EQ(runner.run("dupearea Dupes d"), 0);
  EXPECT_EQ(runner.run("badarea Bad b"), 0);
  EXPECT_EQ(runner.printed(), "");
  const Config& config = runner.config;
  ASSERT_EQ(config.echoAreas.size(), 1u);
  ASSERT_EQ(config.localAreas.size(), 1u);
  ASSERT_EQ(config.netMailAreas.size(), 2u);
  EXPECT_EQ(config.localAreas[0].areaName, "local");
  EXPECT_TRUE(config.localAreas[0].hide);
  EXPECT_EQ(config.netMailAreas[1].areaName, "other");
  EXPECT_EQ(config.dupeArea.areaName, "dupes");
  EXPECT_EQ(config.BadArea.fileName, "b");
  // Areas use the system's main address unless an option names another.
  EXPECT_EQ(config.echoAreas[0].useAka, &config.addresses[0]);
}

TEST_F(AreaStatementTest, PassthroughInAnyCaseHasNoFileName) {
  for (const char* word : {"Passthrough", "passthrough", "PASSTHROUGH"}) {
    EXPECT_EQ(runner.run(std::string("echoarea A ") + word + " -dupeCheck del"), 0);
    const Area& area = runner.config.echoAreas.back();
    EXPECT_EQ(area.msgBaseType, kMsgBasePassthrough) << word;
    EXPECT_EQ(area.fileName, std::nullopt) << word;
    EXPECT_EQ(area.dupeCheck, DupeCheck::del) << word;
  }
}

TEST_F(AreaStatementTest, FaultsAreCountedAndReported) {
  struct Case {
    std::string line;
    int result;
    std::string printed;
    std::size_t echoAreas;  // after the statement
  };
  // A bare 2:250/1 is taken as a link address, and when no such link exists the statement ends
  // there: other and -x in that row go unreported, so the result is 2. Words such as 250/1 and
  // x:1/2 are refused one by one and reading goes on. A name without a path counts 2 for one
  // message, and the area is still added; with no name at all, no area is added.
  const Case cases[] = {
      {"echoarea", 1,
       "Line 1: There are parameters missing after echoarea!\n"
       "Error 1 (line 1): echoarea\n",
       0},
      {"echoarea Net.Chat", 2,
       "Line 1: There is a filename missing echoarea!\n"
       "Error 2 (line 1): echoarea Net.Chat\n",
       1},
      {"echoarea A a one two three -h", 3,
       "Line 1: Error in areaOptions token=one!\n"
       "Line 1: Error in areaOptions token=two!\n"
       "Line 1: Error in areaOptions token=three!\n"
       "Error 3 (line 1): echoarea A a one two three -h\n",
       1},
      {"echoarea A a 250/1 x:1/2", 2,
       "Line 1: Error in areaOptions token=250/1!\n"
       "Line 1: Error in areaOptions token=x:1/2!\n"
       "Error 2 (line 1): echoarea A a 250/1 x:1/2\n",
       1},
      {"echoarea A a bad 2:250/1 other -x", 2,
       "Line 1: Error in areaOptions token=bad!\n"
       "Line 1: Link for this area is not found!\n"
       "Error 2 (line 1): echoarea A a bad 2:250/1 other -x\n",
       1},
      {"echoarea A a -x -dupeCheck yes -lr", 3,
       "Line 1: There is an option missing after \"-\"!\n"
       "Line 1: Wrong dupeCheck parameter!\n"
       "Line 1: Number is missing after -lr in areaOptions!\n"
       "Error 3 (line 1): echoarea A a -x -dupeCheck yes -lr\n",
       1},
      // An option takes the next word as its value, whatever it is.
      {"echoarea A a -dupeCheck -h", 1,
       "Line 1: Wrong dupeCheck parameter!\n"
       "Error 1 (line 1): echoarea A a -dupeCheck -h\n",
       1},
  };
  for (const Case& c : cases) {
    // A new runner for each row keeps the line number at 1 and lets the list size show just this
    // statement's area.
    StatementRunner fresh;
    EXPECT_EQ(fresh.run(c.line), c.result) << c.line;
    EXPECT_EQ(fresh.printed(), c.printed) << c.line;
    EXPECT_EQ(fresh.config.echoAreas.size(), c.echoAreas) << c.line;
    EXPECT_TRUE(fresh.state.configFailed) << c.line;
  }
  // A faulty statement still counts its area, with the name read so far.
  StatementRunner named;
  named.run("echoarea Net.Chat");
  EXPECT_EQ(named.config.echoAreas[0].areaName, "net.chat");
}

TEST_F(AreaStatementTest, TheSingleAreasAreReplacedWhole) {
  runner.addLink("Uplink", "2:250/1");
  EXPECT_EQ(runner.run("badarea Bad c:\\bad -h 2:250/1 -dupeCheck move"), 0);
  ASSERT_EQ(runner.config.BadArea.links.size(), 1u);
  // The second statement gives no options, so a hide flag, link or dupe check left from the first
  // would show that the record was filled over and not reset.
  EXPECT_EQ(runner.run("BadArea Second Passthrough"), 0);
  const Area& bad = runner.config.BadArea;
  EXPECT_EQ(bad.areaName, "second");
  EXPECT_EQ(bad.fileName, std::nullopt);
  EXPECT_FALSE(bad.hide);
  EXPECT_TRUE(bad.links.empty());
  EXPECT_EQ(bad.dupeCheck, DupeCheck::off);
  EXPECT_EQ(runner.run("dupearea"), 1);
  EXPECT_EQ(runner.printed(),
            "Line 3: There are parameters missing after dupearea!\n"
            "Error 1 (line 3): dupearea\n");
  EXPECT_EQ(runner.config.dupeArea.areaName, std::nullopt);  // untouched: all zero
  EXPECT_EQ(runner.config.dupeArea.msgBaseType, 0u);
}

TEST_F(AreaStatementTest, ReferencesKeepTheirElementWhateverFollows) {
  // The area refers to an own address and a link; then many more of both are defined.
  runner.run("address 2:5020/1");
  runner.run("address 2:5020/2");
  runner.addLink("Uplink", "2:250/1");
  // -a picks the second address, since the first is what an area gets by default and would prove
  // nothing. -r after the link turns its importOn off.
  runner.run("echoarea Area a -a 2:5020/2 2:250/1 -r");
  // Enough additions to make a container that moves its elements on growth do so many times;
  // useAka and link would then point at freed memory.
  for (int i = 0; i < 5000; ++i) {
    runner.run("address 3:" + std::to_string(i) + "/1");
    runner.addLink("L" + std::to_string(i), "3:" + std::to_string(i) + "/1");
    runner.run("echoarea More" + std::to_string(i) + " m 2:250/1");
  }
  EXPECT_EQ(runner.printed(), "");
  const Area& area = runner.config.echoAreas[0];
  ASSERT_NE(area.useAka, nullptr);
  EXPECT_EQ(formatAddress(*area.useAka), "2:5020/2");
  ASSERT_EQ(area.links.size(), 1u);
  EXPECT_EQ(area.links[0].link, &runner.config.links[0]);
  EXPECT_EQ(area.links[0].link->name, "Uplink");
  EXPECT_FALSE(area.links[0].importOn);
  EXPECT_EQ(runner.config.echoAreas.back().links[0].link, &runner.config.links[0]);
}

}  // namespace
}  // namespace histsweep
