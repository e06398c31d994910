/*
 * Both classes keep one block of the file in memory and refer to a File that must outlive them.
 * The reader's block covers filled_ bytes from bufferStart_, and a position outside it causes a
 * refill. The writer's block is what has yet to reach the file at start_, so its user must end
 * with flush().
 */
#include "platform/buffered_file.h"

#include <algorithm>
#include <cstring>

namespace histsweep {

BufferedReader::BufferedReader(File& file, std::uint64_t position, std::size_t bufferSize,
                               std::uint64_t end)
    : file_(file), position_(position), bufferStart_(position), buffer_(bufferSize), end_(end) {}

Status BufferedReader::read(void* into, std::size_t length, std::size_t* got) {
  auto* out = static_cast<std::uint8_t*>(into);
  *got = 0;
  // What lies at or past the end is never asked for.
  length = static_cast<std::size_t>(
      std::min<std::uint64_t>(length, position_ < end_ ? end_ - position_ : 0));
  while (*got < length) {
    // skip() moves position_ alone, so the offset may lie past the filled part; the block is then
    // replaced.
    const std::uint64_t offset = position_ - bufferStart_;
    if (offset < filled_) {
      const std::size_t take = std::min(length - *got, filled_ - static_cast<std::size_t>(offset));
      std::memcpy(out + *got, buffer_.data() + offset, take);
      *got += take;
      position_ += take;
      continue;
    }
    if (length - *got >= buffer_.size()) {  // a large read goes straight to the file
      std::size_t direct = 0;
      Status status = file_.readAt(position_, out + *got, length - *got, &direct);
      *got += direct;
      position_ += direct;
      return status;
    }
    bufferStart_ = position_;
    // The loop runs only while position_ is below end_, so the difference cannot wrap. With end_
    // at 100000 and a 65536-byte buffer starting at 65536, 34464 bytes are asked for.
    const auto fill =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), end_ - bufferStart_));
    Status status = file_.readAt(bufferStart_, buffer_.data(), fill, &filled_);
    if (!status.isOk()) {
      // bufferStart_ has already moved, so the old bytes must not be served for the new position.
      filled_ = 0;
      return status;
    }
    if (filled_ == 0) break;
  }
  return Status::ok();
}

BufferedWriter::BufferedWriter(File& file, std::uint64_t position, std::size_t bufferSize)
    : file_(file), start_(position), capacity_(bufferSize) {
  pending_.reserve(capacity_);
}

Status BufferedWriter::write(const void* data, std::size_t length) {
  if (!failure_.isOk()) return failure_;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // With 65536 as capacity and 65000 bytes pending, 1000 more cause a flush first and are then
  // buffered. Flushing before a direct write keeps the bytes in order and start_ right.
  if (pending_.size() + length > capacity_) {
    Status flushed = flush();
    if (!flushed.isOk()) return flushed;
    if (length >= capacity_) {
      failure_ = file_.writeAt(start_, bytes, length);
      if (failure_.isOk()) start_ += length;
      return failure_;
    }
  }
  pending_.insert(pending_.end(), bytes, bytes + length);
  return Status::ok();
}

Status BufferedWriter::flush() {
  if (!failure_.isOk() || pending_.empty()) return failure_;
  failure_ = file_.writeAt(start_, pending_.data(), pending_.size());
  // After a failure start_ and pending_ stay as they were, so position() does not change.
  if (failure_.isOk()) {
    start_ += pending_.size();
    pending_.clear();
  }
  return failure_;
}

}  // namespace histsweep
