#include "config/config_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace histsweep {
namespace {

// Gives a text a few characters at a time, as a pipe may, and then fails when told to.
class PieceSource final : public TextSource {
 public:
  PieceSource(std::string text, std::size_t piece, bool failAtEnd)
      : text_(std::move(text)), piece_(piece), failAtEnd_(failAtEnd) {}
  Status read(char* buffer, std::size_t capacity, std::size_t* got) override {
    *got = std::min({capacity, piece_, text_.size() - position_});
    if (*got == 0 && failAtEnd_) return Status::systemError("reading config", EIO);
    text_.copy(buffer, *got, position_);
    position_ += *got;
    return Status::ok();
  }

 private:
  std::string text_;
  std::size_t piece_;
  bool failAtEnd_;
  std::size_t position_ = 0;
};

std::vector<std::string> linesOf(ConfigText& file) {
  std::vector<std::string> lines;
  std::string_view line;
  while (readConfigLine(file, &line)) lines.emplace_back(line);
  return lines;
}

std::vector<std::string> allLines(const std::string& text) {
  ConfigText file(text);
  std::vector<std::string> lines = linesOf(file);
  EXPECT_TRUE(file.failure().isOk());
  // Read in pieces of every size that splits a line, the same lines come out.
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{80}, std::size_t{65537}}) {
    ConfigText pieces(std::make_unique<PieceSource>(text, piece, false));
    EXPECT_EQ(linesOf(pieces), lines) << "pieces of " << piece;
    EXPECT_TRUE(pieces.failure().isOk());
  }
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

TEST(ConfigTextTest, AFileThatBreaksOffGivesNoMoreLinesAndSaysWhy) {
  // The line being read when the reading failed is not given: it may be cut anywhere.
  ConfigText file(std::make_unique<PieceSource>("name Joe\nsysop An", 4, true));
  EXPECT_EQ(linesOf(file), (std::vector<std::string>{"name Joe"}));
  EXPECT_EQ(file.failure().errorNumber(), EIO);
  std::string_view line;
  EXPECT_FALSE(readConfigLine(file, &line));
}

}  // namespace
}  // namespace histsweep
