/*
 * Runs bbsarea statements and compares the record they leave: name, path and optional description.
 * The path is changed on the way in, the name is not. After the path the cases accept -d alone;
 * another word ends the reading, whereas a description that is too long is counted and reading
 * goes on, so the order of the words decides how many faults are found.
 */
#include "config/areas/bbs_area_statement.h"

#include <gtest/gtest.h>

#include <string>

#include "support/statement_runner.h"

namespace histsweep {
namespace {

using testing::StatementRunner;

TEST(BbsAreaStatementTest, AcceptedStatementsAndTheirRecords) {
  struct Case {
    std::string line;
    const char* areaName;
    const char* pathName;
    std::optional<std::string> description;
  };
  // A backslash is added to the path unless it already ends in one. A forward slash does not
  // count, so d:/bbs/ becomes d:/bbs/\, and Passthrough is treated as a plain path here. Names
  // keep their case, and a quoted -d is taken as text because the reader is already past the
  // option.
  const Case cases[] = {
      {"bbsarea Files d:\\bbs", "Files", "d:\\bbs\\", std::nullopt},
      {"BBSAREA Files d:\\bbs\\", "Files", "d:\\bbs\\", std::nullopt},
      {"bbsarea Files Passthrough", "Files", "Passthrough\\", std::nullopt},
      {"bbsarea Files\td:/bbs/", "Files", "d:/bbs/\\", std::nullopt},
      {"bbsarea Uploads d:\\up -d \"Upload area\"", "Uploads", "d:\\up\\", "Upload area"},
      {"bbsarea Uploads d:\\up -D \"Upload\tarea\"", "Uploads", "d:\\up\\", "Upload\tarea"},
      {"bbsarea U u -d \"one\" -d \"two words\"", "U", "u\\", "two words"},  // the last wins
      {"bbsarea U u -d \"-d\"", "U", "u\\", "-d"},
  };
  for (const Case& c : cases) {
    StatementRunner runner;
    EXPECT_EQ(runner.run(c.line), 0) << c.line;
    EXPECT_EQ(runner.printed(), "") << c.line;
    // Stops the test if no area was added, since the next line takes element 0.
    ASSERT_EQ(runner.config.bbsAreas.size(), 1u) << c.line;
    const BbsArea& area = runner.config.bbsAreas[0];
    EXPECT_EQ(area.areaName, c.areaName) << c.line;
    EXPECT_EQ(area.pathName, c.pathName) << c.line;
    EXPECT_EQ(area.description, c.description) << c.line;
  }
}

TEST(BbsAreaStatementTest, EveryStatementAddsOneAreaInOrder) {
  StatementRunner runner;
  EXPECT_EQ(runner.run("bbsarea First a"), 0);
  EXPECT_EQ(runner.run("bbsarea Second b"), 0);
  ASSERT_EQ(runner.config.bbsAreas.size(), 2u);
  EXPECT_EQ(runner.config.bbsAreas[0].areaName, "First");
  EXPECT_EQ(runner.config.bbsAreas[1].areaName, "Second");
}

TEST(BbsAreaStatementTest, FaultsAreReportedAndCounted) {
  struct Case {
    std::string line;
    int result;
    std::string printed;  // including the dispatcher's error line
    // The area is there as soon as its name is read: a missing path costs 2 and still leaves an
    // area, a missing name leaves none.
    std::size_t bbsAreas;
    std::optional<std::string> description;  // of the area, when one was added
  };
  // 80 characters of words, then one more word: the reader stops at "bb".
  const std::string overLimit = "-d \"" + std::string(79, 'a') + " bb";
  // In the row that ends in cc" -h the count is 2: one for the description and one for cc", where
  // reading ends, so -h adds nothing.
  const Case cases[] = {
      {"bbsarea", 1,
       "Line 1: There are parameters missing after bbsarea!\n"
       "Error 1 (line 1): bbsarea\n",
       0, std::nullopt},
      {"bbsarea Files", 2,
       "Line 1: There is a pathname missing bbsarea!\n"
       "Error 2 (line 1): bbsarea Files\n",
       1, std::nullopt},
      {"bbsarea Files d:\\bbs -x -d \"never read\"", 1,
       "Line 1: Error in areaOptions token=-x!\n"
       "Error 1 (line 1): bbsarea Files d:\\bbs -x -d \"never read\"\n",
       1, std::nullopt},
      {"bbsarea Files d:\\bbs -d \"Files\" area", 1,
       "Line 1: Error in areaOptions token=area!\n"
       "Error 1 (line 1): bbsarea Files d:\\bbs -d \"Files\" area\n",
       1, "Files"},
      {"bbsarea Files d:\\bbs -d \"open -h", 1,
       "Line 1: Error in area description!\n"
       "Error 1 (line 1): bbsarea Files d:\\bbs -d \"open -h\n",
       1, std::nullopt},
      {"bbsarea Files d:\\bbs " + overLimit, 1,
       "Line 1: Area description too large!\n"
       "Error 1 (line 1): bbsarea Files d:\\bbs " +
           overLimit + "\n",
       1, std::nullopt},
      {"bbsarea Files d:\\bbs " + overLimit + " cc\" -h", 2,
       "Line 1: Area description too large!\n"
       "Line 1: Error in areaOptions token=cc\"!\n"
       "Error 2 (line 1): bbsarea Files d:\\bbs " +
           overLimit + " cc\" -h\n",
       1, std::nullopt},
      // A failed description is counted and reading goes on with the next word.
      {"bbsarea Files d:\\bbs " + overLimit + " -d \"Kept\"", 1,
       "Line 1: Area description too large!\n"
       "Error 1 (line 1): bbsarea Files d:\\bbs " +
           overLimit + " -d \"Kept\"\n",
       1, "Kept"},
      // A later failed description leaves none, not the earlier one.
      {"bbsarea Files d:\\bbs -d \"Earlier\" " + overLimit, 1,
       "Line 1: Area description too large!\n"
       "Error 1 (line 1): bbsarea Files d:\\bbs -d \"Earlier\" " +
           overLimit + "\n",
       1, std::nullopt},
  };
  for (const Case& c : cases) {
    StatementRunner runner;
    EXPECT_EQ(runner.run(c.line), c.result) << c.line;
    EXPECT_EQ(runner.printed(), c.printed) << c.line;
    ASSERT_EQ(runner.config.bbsAreas.size(), c.bbsAreas) << c.line;
    // A statement without a name leaves no element 0 to look at.
    if (c.bbsAreas != 0) {
      EXPECT_EQ(runner.config.bbsAreas[0].areaName, "Files") << c.line;
      EXPECT_EQ(runner.config.bbsAreas[0].description, c.description) << c.line;
    }
    EXPECT_TRUE(runner.state.configFailed) << c.line;
  }
}

}  // namespace
}  // namespace histsweep
