/*
 * Checks that a path is split after its later separator, whether slash or backslash, into a
 * directory and a last component.
 */
#include "config/path_parts.h"

#include <gtest/gtest.h>

#include <string>

namespace histsweep {
namespace {

TEST(PathPartsTest, TheLaterOfTheLastBackslashAndTheLastSlashEndsTheDirectory) {
  struct Case {
    std::string path;
    std::string directory;
    std::string last;
  };
  const Case cases[] = {
      {"/var/spool/ftn/msgbase/SUGENERAL", "/var/spool/ftn/msgbase/", "SUGENERAL"},
      {"C:\\MSGBASE\\LOCTALK", "C:\\MSGBASE\\", "LOCTALK"},
      {"C:\\MSGBASE/sub\\LOCTALK", "C:\\MSGBASE/sub\\", "LOCTALK"},    // backslash last
      {"/srv/ftn\\msgbase/LOCTALK", "/srv/ftn\\msgbase/", "LOCTALK"},  // slash last
      {"msgbase/", "msgbase/", ""},
      {"msgbase\\", "msgbase\\", ""},
      {"/", "/", ""},
      {"LOCTALK", "", "LOCTALK"},
      {"C:LOCTALK", "", "C:LOCTALK"},  // a drive letter is no separator
      {"", "", ""},
  };
  // In each case the two parts joined give the path again: the separator stays with the directory,
  // and either part may be empty.
  for (const Case& c : cases) {
    EXPECT_EQ(directoryPart(c.path), c.directory) << c.path;
    EXPECT_EQ(lastComponent(c.path), c.last) << c.path;
  }
}

}  // namespace
}  // namespace histsweep
