/*
 * Checks how a raw configuration line is prepared before it is read as a statement: leading and
 * trailing blanks, comments, and a home directory put in for a leading tilde.
 */
#include "config/config_line.h"

#include <gtest/gtest.h>

namespace histsweep {
namespace {

struct PrepareCase {
  std::string line;
  std::string prepared;
};

TEST(ConfigLineTest, PreparesBlanksAndComments) {
  const PrepareCase cases[] = {
      {"  \t name Joe", "name Joe"},
      {"\xFE\xFE"
       "name Joe",
       "name Joe"},
      {"name Joe \t \v\f", "name Joe"},
      {"name Joe#1", "name Joe#1"},
      {"name Joe #1", "name Joe "},        // the blank before the comment stays
      {"name Joe\t#1", "name Joe\t#1"},    // only a blank starts a comment
      {"name Joe#1 #2", "name Joe#1 #2"},  // only the first '#' is looked at
      {"   # a comment line", ""},
      {"#", ""},
      {"defarcmailsize 5 # x", "defarcmailsize 5 "},
      {"", ""},
      {"   ", ""},
      {"\v", "\v"},  // the first character is never trimmed
  };
  for (const PrepareCase& c : cases) {
    // A new scratch for each case keeps text left by an earlier line from passing for a result.
    std::string scratch;
    EXPECT_EQ(prepareConfigLine(c.line, std::nullopt, &scratch), c.prepared) << "line: " << c.line;
  }
}

TEST(ConfigLineTest, ExpandsALeadingTildeWithHome) {
  // The tilde is replaced only as the line's first character, and only when a slash, a backslash
  // or the end follows; "~sysop/x" names something else and stays.
  const PrepareCase cases[] = {
      {"~/x", "/home/sysop/x"}, {"~\\x", "/home/sysop\\x"}, {"~", "/home/sysop"},
      {"~sysop/x", "~sysop/x"}, {"name ~/x", "name ~/x"},
  };
  for (const PrepareCase& c : cases) {
    std::string scratch;
    EXPECT_EQ(prepareConfigLine(c.line, std::string("/home/sysop"), &scratch), c.prepared)
        << "line: " << c.line;
  }
  // Without a home directory the tilde is kept and the line is still given.
  std::string scratch;
  EXPECT_EQ(prepareConfigLine("~/x", std::nullopt, &scratch), "~/x");
}

}  // namespace
}  // namespace histsweep
