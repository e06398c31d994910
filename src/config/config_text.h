// The text of one configuration file and the reading of its lines.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/status.h"

namespace histsweep {

// A configuration file's text, read as DOS text (host.h) a piece at a time as its lines are
// asked for, so that reading a file of any size holds no more than a piece of it and its
// longest line.
class ConfigText {
 public:
  explicit ConfigText(std::unique_ptr<TextSource> source) : source_(std::move(source)) {}
  // A text already read.
  explicit ConfigText(std::string_view text)
      : buffer_(text.begin(), text.end()), end_(text.size()) {
    ended_ = true;
  }

  // The characters up to the next line feed, without it, or up to the end of the text when no
  // line feed follows. Nothing at the end of the text, and nothing when reading failed
  // (failure() says why; the line being read is not given). The view lives until the next
  // call; moving the object keeps it.
  std::optional<std::string_view> nextPhysicalLine();

  // Ok, or why the text could not be read to its end.
  const Status& failure() const { return failure_; }

 private:
  // Reads the next piece of the text after what is held, making room for it: the characters
  // of the lines already given are dropped, and the buffer grows when one line fills it.
  // Gives false when reading failed.
  bool readMore();

  // A file's first piece is small, so that the many small files that include one another hold
  // little; every piece that fills the room it was given doubles the next, up to the largest.
  static constexpr std::size_t kFirstPiece = 512;
  static constexpr std::size_t kLargestPiece = 65536;

  std::unique_ptr<TextSource> source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;            // where the next line starts
  std::size_t scanned_ = 0;          // no line feed lies between begin_ and here
  std::size_t end_ = 0;              // the end of what is held
  std::size_t piece_ = kFirstPiece;  // the room the next read is given at least
  bool ended_ = false;               // the source has given all of the text
  Status failure_;
};

// Reads the next line into `line`, without its line feed, and gives true; gives false at the
// end of the file, or when the file could not be read to its end (file.failure()). The last
// line needs no line feed; a line may be of any length. A NUL byte ends the line's text: the
// rest of that physical line is skipped, so that the following lines keep their numbers. The
// view lives until the next line is read.
bool readConfigLine(ConfigText& file, std::string_view* line);

}  // namespace histsweep
