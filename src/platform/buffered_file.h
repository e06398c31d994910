// Sequential reading and writing of a binary file through a buffer, so that many small reads
// and writes cost few host calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host.h"

namespace histsweep {

inline constexpr std::size_t kReadBufferSize = 64 * 1024;

// Reads a file from a position onwards, up to `end` at most: no byte at or past `end` is ever
// asked of the file, so a file that grows while it is read is read only as far as it was.
class BufferedReader {
 public:
  explicit BufferedReader(File& file, std::uint64_t position = 0,
                          std::size_t bufferSize = kReadBufferSize, std::uint64_t end = UINT64_MAX);
  // Reads up to `length` bytes; *got is below `length` only at the end of the file or at `end`.
  Status read(void* into, std::size_t length, std::size_t* got);
  // Moves past `length` bytes without reading them.
  void skip(std::uint64_t length) { position_ += length; }
  // The position of the next byte to be read.
  std::uint64_t position() const { return position_; }

 private:
  File& file_;
  std::uint64_t position_;     // of the next byte handed out
  std::uint64_t bufferStart_;  // file position of buffer_[0]
  std::vector<std::uint8_t> buffer_;
  std::size_t filled_ = 0;
  std::uint64_t end_;  // nothing at or past it is read
};

// Writes a file from a position onwards; nothing reaches the file before flush() or a full
// buffer. Errors are reported by the call that meets them and by every later call.
class BufferedWriter {
 public:
  explicit BufferedWriter(File& file, std::uint64_t position = 0,
                          std::size_t bufferSize = 64 * 1024);
  Status write(const void* data, std::size_t length);
  Status flush();
  // Where the next byte written will stand in the file.
  std::uint64_t position() const { return start_ + pending_.size(); }

 private:
  File& file_;
  std::uint64_t start_;  // file position of pending_[0]
  std::vector<std::uint8_t> pending_;
  std::size_t capacity_;
  Status failure_;
};

}  // namespace histsweep
