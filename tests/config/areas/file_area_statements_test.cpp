/*
 * Runs filearea statements through a StatementRunner and checks the result, the printed messages
 * and the FileArea left in the config. A statement is read from left to right: name, path, then
 * options, links and link options, so the place of a word decides what it applies to. Own
 * addresses and links have to be added before the statement that names them, because the area
 * stores pointers into the config's lists. Result 0 means no fault; a faulty statement can still
 * leave an area behind, holding what was read up to the fault.
 */
#include "config/areas/file_area_statements.h"

#include <gtest/gtest.h>

#include <string>

#include "support/statement_runner.h"

namespace histsweep {
namespace {

using testing::StatementRunner;

class FileAreaStatementTest : public ::testing::Test {
 protected:
  StatementRunner runner;
};

TEST_F(FileAreaStatementTest, ReadsNamePathOptionsAndLinks) {
  runner.run("address 2:5020/1");
  runner.run("address 2:5020/1.1");
  runner.addLink("Uplink", "2:250/1");
  runner.addLink("Point", "2:250/1.5");
  // Option letters are accepted in either case. The same dash words serve areas and links: -H
  // stands before the first link and goes to the area, while -r follows 2:250/1 and -w -mn follow
  // 2:250/1.5, so they change those links.
  EXPECT_EQ(runner.run("FileArea Nodelists c:\\files\\nodes -a 2:5020/1.1 -LR 5 -lw 010 -H "
                       "-Manual -nopause -NOCRC -g Fido -d \"World nodelists\" 2:250/1 -r "
                       "2:250/1.5 -w -mn"),
            0);
  EXPECT_EQ(runner.printed(), "");
  ASSERT_EQ(runner.config.fileAreas.size(), 1u);
  const FileArea& area = runner.config.fileAreas[0];
  EXPECT_EQ(area.areaName, "Nodelists");  // kept as written
  EXPECT_EQ(area.pathName, "c:\\files\\nodes\\");
  EXPECT_FALSE(area.passthrough);
  // The pointer itself is compared: -a 2:5020/1.1 has to select the second own address, not the
  // main one and not a copy.
  EXPECT_EQ(area.useAka, &runner.config.addresses[1]);
  EXPECT_EQ(area.levelRead, 5);
  // Reading 010 with C's base detection would take it as octal and give 8.
  EXPECT_EQ(area.levelWrite, 10);  // decimal digits, read as decimal
  EXPECT_TRUE(area.hide);
  EXPECT_TRUE(area.manual);
  EXPECT_TRUE(area.noPause);
  EXPECT_TRUE(area.noCRC);
  EXPECT_EQ(area.group, "Fido");
  EXPECT_EQ(area.description, "World nodelists");
  ASSERT_EQ(area.links.size(), 2u);
  EXPECT_EQ(area.links[0].link, &runner.config.links[0]);
  // -r takes away import and leaves export on; -w below does the reverse.
  EXPECT_FALSE(area.links[0].importOn);
  EXPECT_TRUE(area.links[0].exportOn);
  EXPECT_FALSE(area.links[0].mandatory);
  EXPECT_EQ(area.links[1].link, &runner.config.links[1]);
  EXPECT_TRUE(area.links[1].importOn);
  EXPECT_FALSE(area.links[1].exportOn);
  EXPECT_TRUE(area.links[1].mandatory);
}

TEST_F(FileAreaStatementTest, AnAreaWithoutOptionsHasTheDefaults) {
  runner.run("address 2:5020/1");
  runner.run("address 2:5020/2");
  // A tab separates words as a blank does. The word passthrough in the path's place sets the flag
  // and leaves pathName unset; the PASSTHROUGH statement further down shows that its case does not
  // matter.
  EXPECT_EQ(runner.run("filearea Tic.Area\tpassthrough"), 0);
  const FileArea& area = runner.config.fileAreas.back();
  EXPECT_EQ(area.areaName, "Tic.Area");
  EXPECT_TRUE(area.passthrough);
  EXPECT_EQ(area.pathName, std::nullopt);
  EXPECT_EQ(area.description, std::nullopt);
  EXPECT_EQ(area.useAka, &runner.config.addresses[0]);  // the main address
  EXPECT_EQ(area.group, "0");
  EXPECT_TRUE(area.links.empty());
  EXPECT_EQ(area.levelRead, 0);
  EXPECT_EQ(area.levelWrite, 0);
  EXPECT_FALSE(area.manual || area.hide || area.noPause || area.noCRC);

  // A second runner is needed because the fixture's already has addresses. With no own address to
  // fall back on, useAka stays null and the statement still succeeds, so code using useAka has to
  // allow for null.
  StatementRunner withoutAddress;
  EXPECT_EQ(withoutAddress.run("filearea A PASSTHROUGH"), 0);
  EXPECT_EQ(withoutAddress.config.fileAreas[0].useAka, nullptr);
  EXPECT_TRUE(withoutAddress.config.fileAreas[0].passthrough);
}

TEST_F(FileAreaStatementTest, ThePathAlwaysEndsWithABackslash) {
  struct Case {
    const char* path;
    const char* stored;
  };
  // A backslash is added unless the path already ends with one, so "/var/files/" becomes
  // "/var/files/\". The last case shows that only the whole word passthrough is special, not a
  // path that begins with it.
  const Case cases[] = {
      {"c:\\files\\nodes", "c:\\files\\nodes\\"},
      {"c:\\files\\nodes\\", "c:\\files\\nodes\\"},
      {"/var/files/", "/var/files/\\"},  // only the backslash counts
      {"x", "x\\"},
      {"Passthrough.dir", "Passthrough.dir\\"},
  };
  // Each pass adds another area with the same name Files and still gets 0, so a repeated name is
  // no fault here; back() picks the area just added.
  for (const Case& c : cases) {
    EXPECT_EQ(runner.run(std::string("filearea Files ") + c.path), 0) << c.path;
    EXPECT_EQ(runner.config.fileAreas.back().pathName, c.stored) << c.path;
    EXPECT_FALSE(runner.config.fileAreas.back().passthrough) << c.path;
  }
}

TEST_F(FileAreaStatementTest, FaultsAreReportedAndTheFirstBadWordEndsTheStatement) {
  struct Case {
    std::string line;
    int result;
    std::string printed;  // including the dispatcher's error line
    // Only the statement without a name adds no area. Once the name has been read the area is in
    // the list, whatever faults follow.
    std::size_t fileAreas;
  };
  // The 79 letters alone still fit; " bb" brings the text to 82 characters and crosses the limit.
  // That leaves cc" as the next statement word, a bad one, so -h is not reached and the result is
  // 2.
  const std::string overLimit = "\"" + std::string(79, 'a') + " bb cc\" -h";
  // Unknown options and wrong or missing numbers add to the result and reading goes on; a bad word
  // ends it. In "-x -mandatory 250/1 -x" two unknown options and the word 250/1 make 3, and the
  // last -x is not counted. A link that is not found ends the statement too: after 2:250/9 the
  // word xyz brings no message. A missing path gives 2 with a single message. Messages about the
  // whole statement repeat the keyword as typed.
  const Case cases[] = {
      {"filearea", 1,
       "Line 1: There are parameters missing after filearea!\n"
       "Error 1 (line 1): filearea\n",
       0},
      {"filearea Nodelists", 2,
       "Line 1: There is a pathname missing filearea!\n"
       "Error 2 (line 1): filearea Nodelists\n",
       1},
      {"FILEAREA Nodelists", 2,
       "Line 1: There is a pathname missing FILEAREA!\n"
       "Error 2 (line 1): FILEAREA Nodelists\n",
       1},
      {"filearea A p xyz -bogus other", 1,
       "Line 1: Error in areaOptions token=xyz!\n"
       "Error 1 (line 1): filearea A p xyz -bogus other\n",
       1},
      {"filearea A p -x -mandatory 250/1 -x", 3,
       "Line 1: There is an option missing after \"-\"!\n"
       "Line 1: There is an option missing after \"-\"!\n"
       "Line 1: Error in areaOptions token=250/1!\n"
       "Error 3 (line 1): filearea A p -x -mandatory 250/1 -x\n",
       1},
      {"filearea A p -lr +5 -lw", 2,
       "Line 1: Number is wrong after -lr in areaOptions!\n"
       "Line 1: Number is missing after -lw in areaOptions!\n"
       "Error 2 (line 1): filearea A p -lr +5 -lw\n",
       1},
      {"filearea A p -lw 1x -lr", 2,
       "Line 1: Number is wrong after -lw in areaOptions!\n"
       "Line 1: Number is missing after -lr in areaOptions!\n"
       "Error 2 (line 1): filearea A p -lw 1x -lr\n",
       1},
      // The own-address option fails silently, with or without its value.
      {"filearea A p -a 2:9999/9 -h", 1, "Error 1 (line 1): filearea A p -a 2:9999/9 -h\n", 1},
      {"filearea A p -a", 1, "Error 1 (line 1): filearea A p -a\n", 1},
      {"filearea A p -g", 1, "Error 1 (line 1): filearea A p -g\n", 1},
      {"filearea A p -d \"open ended", 1,
       "Line 1: Error in area description!\n"
       "Error 1 (line 1): filearea A p -d \"open ended\n",
       1},
      // The words after the one that crossed the limit are statement words again.
      {"filearea A p -d " + overLimit, 2,
       "Line 1: Area description too large!\n"
       "Line 1: Error in areaOptions token=cc\"!\n"
       "Error 2 (line 1): filearea A p -d " +
           overLimit + "\n",
       1},
      // Options of message areas only are unknown here, and their value is a bad word.
      {"filearea A p -dupeCheck move -h", 2,
       "Line 1: There is an option missing after \"-\"!\n"
       "Line 1: Error in areaOptions token=move!\n"
       "Error 2 (line 1): filearea A p -dupeCheck move -h\n",
       1},
      {"filearea A p -x 2:250/9 xyz", 2,
       "Line 1: There is an option missing after \"-\"!\n"
       "Line 1: Link for this area is not found!\n"
       "Error 2 (line 1): filearea A p -x 2:250/9 xyz\n",
       1},
  };
  for (const Case& c : cases) {
    // A new runner for each case keeps areas, output and the failed flag of one case out of the
    // next; configFailed would otherwise stay set and prove nothing.
    StatementRunner fresh;
    fresh.run("address 2:5020/1");
    fresh.state.lineNumber = 0;  // the statement is line 1
    EXPECT_EQ(fresh.run(c.line), c.result) << c.line;
    EXPECT_EQ(fresh.printed(), c.printed) << c.line;
    EXPECT_EQ(fresh.config.fileAreas.size(), c.fileAreas) << c.line;
    EXPECT_TRUE(fresh.state.configFailed) << c.line;
  }
}

TEST_F(FileAreaStatementTest, AFaultyStatementKeepsWhatWasReadBeforeTheFault) {
  // The missing path does not undo the area: it stays in the list with its name and no pathName,
  // so later code may meet such an area in a failed config.
  EXPECT_EQ(runner.run("filearea Nodelists"), 2);
  ASSERT_EQ(runner.config.fileAreas.size(), 1u);
  EXPECT_EQ(runner.config.fileAreas[0].areaName, "Nodelists");
  EXPECT_EQ(runner.config.fileAreas[0].pathName, std::nullopt);

  EXPECT_EQ(runner.run("filearea B b -h xyz -nocrc"), 1);
  const FileArea& stopped = runner.config.fileAreas.back();
  EXPECT_TRUE(stopped.hide);
  EXPECT_FALSE(stopped.noCRC);  // after the bad word: not read
}

TEST_F(FileAreaStatementTest, LinksAreAttachedAsInMessageAreas) {
  // The link differs from the plain defaults in both import and mandatory, so a case shows whether
  // its own defaults were applied. They count only when the area's group is in optGrp, here A.
  Link& grouped = runner.addLink("Grouped", "2:250/1");
  grouped.optGrp = {"A"};
  grouped.allowImport = 0;
  grouped.mandatory = 1;
  runner.addLink("Plain", "2:250/2");

  struct Case {
    std::string words;
    int result;
    bool exportOn;
    bool importOn;
    bool mandatory;
  };
  // The link's defaults are settled when its address is read, using the group known by then. So
  // "-g A 2:250/1" gives no import and mandatory, while "2:250/1 -g A" gives the plain values.
  // Link options then change that result.
  const Case cases[] = {
      {"-g A 2:250/1", 0, true, false, true},  // the link's defaults under its option group
      {"-g B 2:250/1", 0, true, true, false},
      {"2:250/1 -g A", 0, true, true, false},  // a later group does not reach back
      {"2:250/2 -R", 0, true, false, false},
      {"2:250/2 -w -MN", 0, false, true, true},
      {"2:250/2 -r -nocrc", 0, true, false, false},  // -nocrc goes to the area
      {"2:250/2 -mandatory", 1, true, true, false},  // not an option of a link or a file area
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runner.run("filearea Area path " + c.words), c.result) << c.words;
    runner.printed();
    const FileArea& area = runner.config.fileAreas.back();
    ASSERT_EQ(area.links.size(), 1u) << c.words;
    EXPECT_EQ(area.links[0].exportOn, c.exportOn) << c.words;
    EXPECT_EQ(area.links[0].importOn, c.importOn) << c.words;
    EXPECT_EQ(area.links[0].mandatory, c.mandatory) << c.words;
  }
  // Each case adds one area, so index 5 is the sixth case, the one with -nocrc after a link.
  // Putting a case before it shifts this index.
  EXPECT_TRUE(runner.config.fileAreas[5].noCRC);
}

// Areas point at addresses and links inside the config, so those lists must not move their
// elements when they grow. A plain growing vector would leave the first area's pointers dangling
// after some of the additions below.
TEST_F(FileAreaStatementTest, ReferencesKeepTheirElementWhateverFollows) {
  runner.run("address 2:5020/1");
  runner.run("address 2:5020/2");
  runner.addLink("Uplink", "2:250/1");
  runner.addLink("Downlink", "2:250/2");
  // The second address and the links in reverse order are chosen on purpose: a mix-up with the
  // first element, or with the order in the config, would show.
  ASSERT_EQ(runner.run("filearea Files f -a 2:5020/2 2:250/2 -r 2:250/1"), 0);
  for (int i = 0; i < 5000; ++i) {
    const std::string address = "3:" + std::to_string(i) + "/1";
    runner.run("address " + address);
    runner.addLink("L" + std::to_string(i), address);
    runner.run("filearea More" + std::to_string(i) + " m -a " + address + " " + address);
    runner.run("echoarea Echo" + std::to_string(i) + " e " + address);
  }
  EXPECT_EQ(runner.printed(), "");
  const FileArea& area = runner.config.fileAreas[0];
  ASSERT_NE(area.useAka, nullptr);
  EXPECT_EQ(area.useAka, &runner.config.addresses[1]);
  EXPECT_EQ(formatAddress(*area.useAka), "2:5020/2");
  ASSERT_EQ(area.links.size(), 2u);
  EXPECT_EQ(area.links[0].link->name, "Downlink");
  EXPECT_FALSE(area.links[0].importOn);
  EXPECT_EQ(area.links[1].link->name, "Uplink");
  EXPECT_EQ(area.links[1].link, &runner.config.links[0]);
  // The last pass has i = 4999, so the newest area must refer to 3:4999/1 and to the link added
  // just before it. The echoarea statements in between do not add to fileAreas.
  const FileArea& last = runner.config.fileAreas.back();
  EXPECT_EQ(formatAddress(*last.useAka), "3:4999/1");
  EXPECT_EQ(last.links[0].link, &runner.config.links.back());
}

}  // namespace
}  // namespace histsweep
