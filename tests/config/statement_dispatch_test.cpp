/*
 * Checks the keyword table and its lookup, then how whole lines are handled once a text is loaded.
 * The table tests call the lookup directly; the dispatch tests load short texts through the
 * fixture and compare the printed lines with their numbers. An unknown keyword is only reported,
 * while a failing statement makes the load faulty after the remaining lines have been read.
 */
#include "config/statement_dispatch.h"

#include <gtest/gtest.h>

#include <set>

#include "config/ascii_text.h"
#include "support/config_fixture.h"

namespace histsweep {
namespace {

using testing::LoadRun;

TEST(KeywordTableTest, HoldsEveryKeywordOnceInItsOrder) {
  std::set<std::string> seen;
  for (const Keyword& keyword : keywordTable()) {
    // The names are lowered first because the lookup ignores case: two that differ only in case
    // would clash.
    EXPECT_TRUE(seen.insert(asciiLowered(keyword.name)).second) << keyword.name;
  }
  const auto table = keywordTable();
  EXPECT_STREQ(table.front().name, "version");
  EXPECT_STREQ(table[22].name, "netMailarea");
  EXPECT_STREQ(table.back().name, "logperm");
}

TEST(KeywordTableTest, MatchesWholeWordsWithoutRegardToAsciiCase) {
  EXPECT_EQ(findKeyword("NAME"), findKeyword("name"));
  EXPECT_EQ(findKeyword("Name"), findKeyword("name"));
  // Without this, the equalities above would also hold if both lookups found nothing.
  EXPECT_NE(findKeyword("name"), nullptr);
  EXPECT_EQ(findKeyword("names"), nullptr);
  EXPECT_EQ(findKeyword("nam"), nullptr);
  EXPECT_EQ(findKeyword("NETMAILAREA"), findKeyword("netMailarea"));
  // Byte C1 is the letter A with its high bit set, so a comparison that dropped that bit would
  // wrongly find name.
  EXPECT_EQ(findKeyword("n\xC1me"), nullptr);  // only A to Z have a case
}

TEST(KeywordTableTest, PasswordStatementsNeverShowTheirValue) {
  for (const char* name :
       {"password", "pktpwd", "ticpwd", "areafixpwd", "filefixpwd", "bbspwd", "sessionpwd"}) {
    const Keyword* keyword = findKeyword(name);
    // Stops the test before a missing keyword is dereferenced.
    ASSERT_NE(keyword, nullptr) << name;
    EXPECT_TRUE(keyword->hidesValue) << name;
  }
  EXPECT_FALSE(findKeyword("name")->hidesValue);
}

class DispatchTest : public ::testing::Test {
 protected:
  testing::ConfigFixture fixture;
};

TEST_F(DispatchTest, AnUnknownKeywordIsReportedAndNotAnError) {
  LoadRun run = fixture.loadStatements("\n\n\n\n\n\nnames Joe  Bloggs\nname Ann\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded);
  EXPECT_EQ(run.standardOutput, "Unrecognized line(7): names Joe  Bloggs\n");
  EXPECT_EQ(run.config->name, "Ann");
}

TEST_F(DispatchTest, AFailingStatementPrintsTwoLinesAndFailsTheLoadAtTheEnd) {
  LoadRun run =
      fixture.load("# comment\n\n   \nname A\n\n\ndefarcmailsize x\nsysop Ann\nlogperm 9\n");
  EXPECT_EQ(run.outcome, LoadOutcome::faulty);
  EXPECT_EQ(run.standardOutput,
            "Line 7: Error in number representation : x . x!\n"
            "Error 1 (line 7): defarcmailsize x\n"
            "Line 9: Error in number representation : 9 . 9!\n"
            "Error 1 (line 9): logperm 9\n"
            "Please correct above error(s) first!\n");
}

TEST_F(DispatchTest, ATabSeparatesTheKeywordLikeABlank) {
  LoadRun run = fixture.loadStatements("name\t \tJoe\tBloggs\nSYSOP\tAnn\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded);
  // The whole run of tabs and blanks after the keyword is skipped, but a tab inside the value
  // stays.
  EXPECT_EQ(run.config->name, "Joe\tBloggs");
  EXPECT_EQ(run.config->sysop, "Ann");
}

TEST_F(DispatchTest, TheLineShownIsThePreparedLine) {
  fixture.host().setEnvironment("HOME", "/home/sysop");
  LoadRun run = fixture.loadStatements("  \tunknown value # comment\n~/bin\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded);
  // Leading white space and the comment are gone, the blank before the comment stays, and ~ has
  // become the home directory.
  EXPECT_EQ(run.standardOutput,
            "Unrecognized line(1): unknown value \n"
            "Unrecognized line(2): /home/sysop/bin\n");
}

TEST_F(DispatchTest, BinaryGarbageIsReportedLineByLine) {
  std::string garbage;
  for (int i = 1; i < 256; ++i) {
    // These three would end the line, be dropped or end the text, so the garbage would not come
    // back whole as a single line.
    if (i != '\n' && i != '\r' && i != 26) garbage.push_back(static_cast<char>(i));
  }
  LoadRun run = fixture.loadStatements("x\x01\x02\x7f\x80\xff y\n" + garbage + "\nname ok\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded) << run.standardOutput;
  EXPECT_EQ(run.config->name, "ok");
  EXPECT_EQ(run.standardOutput,
            "Unrecognized line(1): x\x01\x02\x7f\x80\xff y\n"
            "Unrecognized line(2): " +
                garbage + "\n");
}

}  // namespace
}  // namespace histsweep
