// Reading the old files: the history front to back through one buffer, each pack's end found from
// its entries, and each index once, as it is checked against the packs on the way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dupes/dupe_file.h"
#include "dupes/little_endian.h"
#include "dupes/purge_rules.h"
#include "platform/host.h"
#include "platform/host_path.h"

namespace histsweep::purging {

// The history is read this much at a time.
constexpr std::size_t kChunkSize = std::size_t{1} << 20;

// Finds where a pack's entries end, fed the bytes after the pack header piece by piece.
class EntryScanner {
 public:
  explicit EntryScanner(std::uint32_t entryCount) : entriesLeft_(entryCount) {}

  bool done() const { return entriesLeft_ == 0 && stringsLeft_ == 0 && payloadLeft_ == 0; }

  // Takes the bytes at the front of `bytes` that belong to the pack; gives how many.
  std::size_t consume(const std::uint8_t* bytes, std::size_t size) {
    std::size_t used = 0;
    while (used < size) {
      if (payloadLeft_ > 0) {
        const std::size_t take = std::min(payloadLeft_, size - used);
        used += take;
        payloadLeft_ -= take;
      } else if (stringsLeft_ > 0) {
        payloadLeft_ = bytes[used++];
        --stringsLeft_;
      } else if (entriesLeft_ > 0) {
        // An entry that lies whole in the bytes at hand is passed over in one go: a history is
        // mostly entries, and this is the purge's inner loop.
        std::size_t end = used;
        int strings = 0;
        for (; strings < kStringsPerEntry && end < size; ++strings) {
          end += 1 + std::size_t{bytes[end]};
        }
        --entriesLeft_;
        if (strings == kStringsPerEntry && end <= size) {
          used = end;
        } else {
          stringsLeft_ = kStringsPerEntry;
        }
      } else {
        break;
      }
    }
    return used;
  }

 private:
  std::uint32_t entriesLeft_;
  int stringsLeft_ = 0;
  std::size_t payloadLeft_ = 0;
};

// The history file read front to back through one buffer, up to the size it had under the lock. A
// file that ends before that size was written without the lock: a refusal says so. The buffer is
// no larger than the file: most histories are small, and a batch purges thousands of them.
class HistoryReader {
 public:
  HistoryReader(File& file, std::uint64_t size, const std::string& path)
      : file_(file),
        size_(size),
        path_(path),
        buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, size))) {}

  // The bytes from `position` on, as many as the buffer holds; none only at the end.
  Status window(std::uint64_t position, const std::uint8_t** data, std::size_t* available) {
    if (position < start_ || position >= start_ + filled_) {
      start_ = position;
      const auto want = static_cast<std::size_t>(
          std::min<std::uint64_t>(buffer_.size(), size_ > position ? size_ - position : 0));
      Status status = file_.readAt(position, buffer_.data(), want, &filled_);
      if (!status.isOk()) return status;
      if (filled_ < want) return grownOrShrunkRefusal(path_, size_, position + filled_);
    }
    const auto offset = static_cast<std::size_t>(position - start_);
    *data = buffer_.data() + offset;
    *available = filled_ - offset;
    return Status::ok();
  }

  // Copies the `size` bytes from `position` on into `into`, across windows.
  Status copy(std::uint64_t position, std::uint8_t* into, std::size_t size) {
    std::size_t copied = 0;
    while (copied < size) {
      const std::uint8_t* data = nullptr;
      std::size_t available = 0;
      Status status = window(position + copied, &data, &available);
      if (!status.isOk()) return status;
      const std::size_t take = std::min(available, size - copied);
      std::copy(data, data + take, into + copied);
      copied += take;
    }
    return Status::ok();
  }

 private:
  File& file_;
  std::uint64_t size_;
  const std::string& path_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
};

// Ok when `file`, read as `path`, holds data up to `size`, the size taken once it was opened and
// locked. A hole before it (a sparse file; on some file systems a range allocated and never
// written) is nothing a writer of a history or an index leaves, and reading through a large one
// could take hours: such a file is not understood (Status::corrupt, naming the file and where the
// hole begins), found without reading any of it.
inline Status refuseHoles(File& file, std::uint64_t size, const std::string& path) {
  std::uint64_t hole = 0;
  Status status = file.findHole(0, &hole);
  if (!status.isOk() || hole >= size) return status;
  return Status::corrupt(hostPath(path) + ": a hole (a range never written) begins at byte " +
                         std::to_string(hole) + ", before the end at byte " + std::to_string(size) +
                         "; a tosser never leaves one");
}

// Whether the index value `held` is the position `offset`. A position the index cannot hold is
// never held, whatever its low 32 bits say.
inline bool holdsOffset(std::uint32_t held, std::uint64_t offset) {
  return offset < kIndexOffsetLimit && held == static_cast<std::uint32_t>(offset);
}

// The old index, its first `size` bytes, read once: checked against the packs' true positions in
// the old history (does it list the packs as they are?) and compared with the kept packs' new
// positions (does it list them already?). Each reads on through a window of its own; the one
// behind takes what the other has read already, so that an index of up to a window is read in
// one call. Without a file there is no index, which lists nothing.
class OldIndex {
 public:
  OldIndex(File* file, std::uint64_t size) : file_(file), size_(file != nullptr ? size : 0) {}

  // The next pack of the old history begins at `offset`.
  Status pack(std::uint64_t offset) { return next(packs_, kept_, offset); }
  // The next kept pack begins at `offset` in the new history.
  Status kept(std::uint64_t offset) { return next(kept_, packs_, offset); }
  // Whether the index lists exactly the packs, or exactly the kept packs, passed so far.
  bool listsThePacks() const { return listsAll(packs_); }
  bool listsTheKept() const { return listsAll(kept_); }

 private:
  static constexpr std::size_t kWindowSize = 64 * 1024;
  struct Reading {
    std::uint64_t position = 0;  // of the next value
    bool matches = true;
    std::uint64_t start = 0;  // of the window's bytes in the index
    std::vector<std::uint8_t> window;
    bool holds(std::uint64_t at) const {
      return at >= start && at + kIndexOffsetSize <= start + window.size();
    }
  };

  bool listsAll(const Reading& reading) const {
    return file_ != nullptr && reading.matches && reading.position == size_;
  }

  Status next(Reading& reading, const Reading& other, std::uint64_t offset) {
    if (!reading.matches) return Status::ok();
    reading.matches = reading.position + kIndexOffsetSize <= size_;
    Status status = reading.matches ? fill(reading, other) : Status::ok();
    if (reading.matches && status.isOk()) {
      const std::uint8_t* value = reading.window.data() + (reading.position - reading.start);
      reading.matches = holdsOffset(decodeUint32(value), offset);
    }
    reading.position += kIndexOffsetSize;
    return status;
  }

  // Makes the window of `reading` hold its next value: from `other`'s where that holds it, else
  // read. An index that ends before the size taken holds no more values.
  Status fill(Reading& reading, const Reading& other) {
    if (reading.holds(reading.position)) return Status::ok();
    if (other.holds(reading.position)) {
      reading.start = other.start;
      reading.window = other.window;
      return Status::ok();
    }
    reading.start = reading.position;
    reading.window.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, size_ - reading.position)));
    std::size_t got = 0;
    Status status =
        file_->readAt(reading.start, reading.window.data(), reading.window.size(), &got);
    reading.window.resize(status.isOk() ? got : 0);
    reading.matches = reading.holds(reading.position);
    return status;
  }

  File* file_;
  std::uint64_t size_;
  Reading packs_;
  Reading kept_;
};

}  // namespace histsweep::purging
