#include "config/config_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_host.h"
#include "support/temp_dir.h"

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

// Gives a file's bytes as DOS text, as the host does: each read takes as many bytes of the file
// as it is given room for and drops their carriage returns. Records the room of every read.
class DosTextSource final : public TextSource {
 public:
  DosTextSource(std::string bytes, std::vector<std::size_t>* rooms)
      : bytes_(std::move(bytes)), rooms_(rooms) {}
  Status read(char* buffer, std::size_t capacity, std::size_t* got) override {
    rooms_->push_back(capacity);
    const std::size_t taken = std::min(capacity, bytes_.size() - position_);
    *got = 0;
    for (const char byte : std::string_view(bytes_).substr(position_, taken)) {
      if (byte != '\r') buffer[(*got)++] = byte;
    }
    position_ += taken;
    return Status::ok();
  }

 private:
  std::string bytes_;
  std::vector<std::size_t>* rooms_;
  std::size_t position_ = 0;
};

// Passes reads on to another source, recording the room of every read.
class RecordingSource final : public TextSource {
 public:
  RecordingSource(std::unique_ptr<TextSource> text, std::vector<std::size_t>* rooms)
      : text_(std::move(text)), rooms_(rooms) {}
  Status read(char* buffer, std::size_t capacity, std::size_t* got) override {
    rooms_->push_back(capacity);
    return text_->read(buffer, capacity, got);
  }

 private:
  std::unique_ptr<TextSource> text_;
  std::vector<std::size_t>* rooms_;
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

// The lines of about 0.9 MB of configuration of many line lengths, each ended by `lineEnd`; with
// `padding`, each line is one character longer, so that an LF file is as long as the CR LF file
// of the same lines.
std::string configLines(const std::string& lineEnd, bool padding) {
  std::string text;
  for (int i = 0; text.size() < 900'000; ++i) {
    text +=
        "echoarea AREA." + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), 'x');
    if (padding) text += ' ';
    text += lineEnd;
  }
  return text;
}

TEST(ConfigTextTest, CarriageReturnsDoNotKeepThePiecesSmall) {
  // A read gives fewer characters than it had room for when the carriage returns are dropped;
  // the pieces grow as they do for the file of the same length that ends its lines with LF.
  const std::string crlf = configLines("\r\n", false);
  const std::string lf = configLines("\n", true);
  ASSERT_EQ(crlf.size(), lf.size());
  std::vector<std::size_t> crlfRooms;
  std::vector<std::size_t> lfRooms;
  ConfigText crlfText(std::make_unique<DosTextSource>(crlf, &crlfRooms));
  ConfigText lfText(std::make_unique<DosTextSource>(lf, &lfRooms));
  const std::vector<std::string> crlfLines = linesOf(crlfText);
  const std::vector<std::string> lfLines = linesOf(lfText);
  ASSERT_EQ(crlfLines.size(), lfLines.size());
  EXPECT_EQ(crlfLines.back() + " ", lfLines.back());
  EXPECT_EQ(crlfRooms, lfRooms);
  EXPECT_LT(crlfRooms.size(), 30u);  // pieces that doubled up to 64 KiB, not 1,000 small ones
}

TEST(ConfigTextTest, ACarriageReturnFileReadsInAsFewPiecesAsALineFeedFile) {
  // Through the host's own DOS text reading, from real files.
  testing::TempDir dir;
  dir.write("crlf.cfg", configLines("\r\n", false));
  dir.write("lf.cfg", configLines("\n", true));
  std::vector<std::size_t> rooms[2];
  std::size_t lines[2] = {0, 0};
  const char* names[2] = {"crlf.cfg", "lf.cfg"};
  for (int file = 0; file < 2; ++file) {
    std::unique_ptr<TextSource> source;
    FileId id;
    ASSERT_TRUE(posixHost().openTextFile(dir.file(names[file]), &source, &id).isOk());
    ConfigText text(std::make_unique<RecordingSource>(std::move(source), &rooms[file]));
    lines[file] = linesOf(text).size();
    EXPECT_TRUE(text.failure().isOk());
  }
  EXPECT_EQ(lines[0], lines[1]);
  EXPECT_EQ(rooms[0], rooms[1]);
  EXPECT_LT(rooms[0].size(), 30u);
}

TEST(ConfigTextTest, TheRestReadIntoMemoryGivesTheSameLines) {
  // Read into memory at every point of the text, the lines that follow are those of the source,
  // and a failure met on the way ends them where it would have.
  const std::string text = "name Joe\nsysop Ann\n\nlocation Here\nlast";
  for (const bool fails : {false, true}) {
    ConfigText streamed(std::make_unique<PieceSource>(text, 3, fails));
    const std::vector<std::string> expected = linesOf(streamed);
    for (std::size_t before = 0; before <= expected.size(); ++before) {
      ConfigText file(std::make_unique<PieceSource>(text, 3, fails));
      std::vector<std::string> lines;
      std::string_view line;
      for (std::size_t i = 0; i < before && readConfigLine(file, &line); ++i)
        lines.emplace_back(line);
      file.readRestIntoMemory();
      EXPECT_FALSE(file.holdsSource());
      while (readConfigLine(file, &line)) lines.emplace_back(line);
      EXPECT_EQ(lines, expected) << before << (fails ? " failing" : "");
      EXPECT_EQ(file.failure().errorNumber(), streamed.failure().errorNumber()) << before;
    }
  }
}

}  // namespace
}  // namespace histsweep
