// The purge's first step: reading the old files. The history is read front to back through
// one buffer, each pack's end found from its entries, and the index as it is checked against the
// packs' true positions on the way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dupes/dupe_file.h"
#include "dupes/little_endian.h"
#include "platform/buffered_file.h"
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
// file that ends before that size was written without the lock: a refusal says so.
class HistoryReader {
 public:
  HistoryReader(File& file, std::uint64_t size, const std::string& path)
      : file_(file), size_(size), path_(path), buffer_(kChunkSize) {}

  // The bytes from `position` on, as many as the buffer holds; none only at the end.
  Status window(std::uint64_t position, const std::uint8_t** data, std::size_t* available) {
    if (position < start_ || position >= start_ + filled_) {
      start_ = position;
      const auto want = static_cast<std::size_t>(
          std::min<std::uint64_t>(buffer_.size(), size_ > position ? size_ - position : 0));
      Status status = file_.readAt(position, buffer_.data(), want, &filled_);
      if (!status.isOk()) return status;
      if (filled_ < want) {
        return Status::refused(hostPath(path_) + " changed while it was purged: it had " +
                               std::to_string(size_) +
                               " bytes under the history's lock and ends at byte " +
                               std::to_string(position + filled_) +
                               " now; something wrote it without the lock, and the area is left "
                               "as it was");
      }
    }
    const auto offset = static_cast<std::size_t>(position - start_);
    *data = buffer_.data() + offset;
    *available = filled_ - offset;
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

// Whether the index value `held` (4 bytes) is the position `offset`. A position the index
// cannot hold is never held, whatever its low 32 bits say.
inline bool holdsOffset(const std::uint8_t* held, std::uint64_t offset) {
  return offset < kIndexOffsetLimit && decodeUint32(held) == static_cast<std::uint32_t>(offset);
}
// Checks the index as it is, its first `size` bytes, against the packs' true positions in the old
// history.
class IndexCheck {
 public:
  IndexCheck(File* index, std::uint64_t size) {
    if (index != nullptr) reader_.emplace(*index, 0, kReadBufferSize, size);
  }
  Status pack(std::uint64_t offset) {
    if (!matches_ || !reader_) return Status::ok();
    std::uint8_t held[kIndexOffsetSize];
    std::size_t got = 0;
    Status status = reader_->read(held, sizeof held, &got);
    matches_ = status.isOk() && got == sizeof held && holdsOffset(held, offset);
    return status;
  }
  Status listsThePacks(bool* lists) {
    *lists = false;
    if (!reader_ || !matches_) return Status::ok();
    std::uint8_t extra = 0;
    std::size_t got = 0;
    Status status = reader_->read(&extra, 1, &got);
    *lists = status.isOk() && got == 0;
    return status;
  }

 private:
  std::optional<BufferedReader> reader_;
  bool matches_ = true;
};

}  // namespace histsweep::purging
