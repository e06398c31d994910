// docs/library.md shows the library example whole: the block after the line
// "<!-- examples/library/check_dupes.cpp -->" must be that file, which the build compiles.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace histsweep {
namespace {

const std::string kSource = HISTSWEEP_SOURCE_DIR;

// The text of the fenced block that follows `marker` in `text`, or "<no block>".
std::string blockAfter(const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker + "\n```cpp\n");
  if (at == std::string::npos) return "<no block>";
  const std::size_t begin = at + marker.size() + 8;
  const std::size_t end = text.find("\n```\n", begin);
  if (end == std::string::npos) return "<no block>";
  return text.substr(begin, end + 1 - begin);
}

TEST(LibraryDocExampleTest, ShowsTheLibraryExampleAsItIs) {
  const std::string page = testing::readWholeFile(kSource + "/docs/library.md");
  const std::string example = testing::readWholeFile(kSource + "/examples/library/check_dupes.cpp");
  ASSERT_NE(example, "<missing>");
  EXPECT_EQ(blockAfter(page, "<!-- examples/library/check_dupes.cpp -->"), example);
}

TEST(LibraryDocExampleTest, FindsOnlyAWholeBlock) {
  const std::string marker = "<!-- m -->";
  EXPECT_EQ(blockAfter("x\n<!-- m -->\n```cpp\nint a;\n```\ny\n", marker), "int a;\n");
  EXPECT_EQ(blockAfter("<!-- m -->\n```cpp\nint a;\n", marker), "<no block>");
  EXPECT_EQ(blockAfter("<!-- m -->\nint a;\n```\n", marker), "<no block>");
  EXPECT_EQ(blockAfter("```cpp\nint a;\n```\n", marker), "<no block>");
}

}  // namespace
}  // namespace histsweep
