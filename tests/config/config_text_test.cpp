#include "config/config_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace histsweep {
namespace {

std::vector<std::string> allLines(std::string text) {
  ConfigText file(std::move(text));
  std::vector<std::string> lines;
  std::string line = "left over from an earlier line";
  while (readConfigLine(file, line)) lines.push_back(line);
  return lines;
}

TEST(ConfigTextTest, ReadsLinesOfEveryLengthWhole) {
  const std::string l80(80, 'a');
  const std::string l79(79, 'b');
  const std::string l160(160, 'c');
  const std::string l300(300, 'd');
  const std::string l81(81, 'e');
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {l80 + "\n" + "next\n", {l80, "next"}},
      {l79 + "\n" + l80 + "\n", {l79, l80}},
      {l160 + "\n" + l300 + "\n" + l81, {l160, l300, l81}},
      {l80, {l80}},  // a last line of exactly one piece, no line feed
      {l160, {l160}},
      {"last line without line feed", {"last line without line feed"}},
      {"\n\n", {"", ""}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(allLines(c.text), c.lines) << c.text.size();
}

TEST(ConfigTextTest, AVeryLongLineIsOneLine) {
  std::string huge(5'000'000, 'x');
  std::vector<std::string> lines = allLines(huge + "\nname after\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), huge.size());
  EXPECT_EQ(lines[1], "name after");
}

TEST(ConfigTextTest, ANulByteEndsTheLineButNotTheNumbering) {
  const std::string text("name Joe\0 hidden\nsysop Ann\n\0\nlast", 34);
  EXPECT_EQ(allLines(text), (std::vector<std::string>{"name Joe", "sysop Ann", "", "last"}));
}

}  // namespace
}  // namespace histsweep
