// Files with holes, made by tests on the file system their scratch directory lies on: written
// piece by piece at chosen offsets, with nothing written between the pieces and after the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace histsweep::testing {

// Bytes to write at an offset of a file.
struct FilePiece {
  std::uint64_t offset = 0;
  std::string bytes;
};

// Creates (or empties) the file at `path`, writes every piece at its offset and makes the file
// `size` bytes long. What lies between the pieces and after the last one is never written: a
// hole on a file system with sparse files. False when the file system cannot make a file of that
// size (EFBIG, EINVAL); any other failure throws std::runtime_error.
bool writeSparseFile(const std::string& path, const std::vector<FilePiece>& pieces,
                     std::uint64_t size);

// Whether the file at `path` takes less room on its device than its size: the file system left
// its holes unallocated.
bool takesLessRoomThanItsSize(const std::string& path);

// Allocates `length` bytes from `offset` of the file at `path` without writing them (fallocate),
// growing the file when they lie past its end. False when the file system cannot.
bool allocateUnwritten(const std::string& path, std::uint64_t offset, std::uint64_t length);

// Where the kernel says the first hole of the file at `path` begins (its size when it has none);
// nothing when it cannot say.
std::optional<std::uint64_t> firstHoleOf(const std::string& path);

// Reads `count` bytes of the file at `path` from `offset` on, and leaves no page of the file
// in the page cache that was not there: on ext4 and XFS a cached page of a range allocated and
// never written counts as data, so a read would fill the hole that a search finds.
std::string readBytesUncached(const std::string& path, std::uint64_t offset, std::size_t count);

// Whether the file at `path` lies on ext4.
bool onExt4(const std::string& path);

}  // namespace histsweep::testing
