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
  // line feed follows. Nothing at the end of the text, and nothing once reading failed: the
  // lines read before the failure come first, the line it cut off is not given (failure()
  // says why). The view lives until the next call; moving the object keeps it.
  std::optional<std::string_view> nextPhysicalLine();

  // Reads the rest of the text into memory and releases the source, closing its file, so that
  // a file can wait for its turn without holding one open. The lines come after it as they
  // would have from the source, a failure met included; the memory held is the rest of the
  // text. Nothing to do for a text that holds no source.
  void readRestIntoMemory();

  // Whether the text is still read from its source, which holds its file open.
  bool holdsSource() const { return source_ != nullptr; }

  // Ok, or why the text could not be read to its end. Set as soon as the failure is met, which
  // readRestIntoMemory may meet before the lines before it are given.
  const Status& failure() const { return failure_; }

 private:
  // Reads the next piece of the text after what is held, making room for it: the characters
  // of the lines already given are dropped, and the buffer grows when one line fills it.
  // A failure ends the text (ended_) and is kept in failure_.
  void readMore();

  // A file's first piece is small, so that the many small files that include one another hold
  // little; every read that gives characters doubles the next piece, up to the largest. A read
  // gives fewer characters than it was asked for when the source drops some (the carriage
  // returns of DOS text) or has no more yet (a pipe), so the pieces grow the same whatever the
  // lines end with.
  static constexpr std::size_t kFirstPiece = 512;
  static constexpr std::size_t kLargestPiece = 65536;

  std::unique_ptr<TextSource> source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;            // where the next line starts
  std::size_t scanned_ = 0;          // no line feed lies between begin_ and here
  std::size_t end_ = 0;              // the end of what is held
  std::size_t piece_ = kFirstPiece;  // the characters the next read asks for
  bool ended_ = false;               // the source has given all of the text, or failed
  Status failure_;
};

// Reads the next line into `line`, without its line feed, and gives true; gives false at the
// end of the file, or when the file could not be read to its end (file.failure()). The last
// line needs no line feed; a line may be of any length. A NUL byte ends the line's text: the
// rest of that physical line is skipped, so that the following lines keep their numbers. The
// view lives until the next line is read.
bool readConfigLine(ConfigText& file, std::string_view* line);

}  // namespace histsweep
