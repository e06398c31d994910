// The dupe history layout (dupes/dupe_file.h) read by a parser of its own, written from the
// layout alone, so that the fuzz targets can check the readers and the purge against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace histsweep::fuzzing {

// Bytes [begin, end) of a history.
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t size() const { return end - begin; }
};

struct LaidOutPack {
  ByteRange bytes;  // the pack header and its entries, up to the end of its last entry
  std::uint32_t entryCount = 0;
  std::uint32_t created = 0;
  std::vector<ByteRange> entries;  // the entries that the end of the file did not cut short
};

struct LaidOutHistory {
  // The header can be read: at least 12 bytes long, within the file, and pack headers of at
  // least 9 bytes. A history that is not understood has no packs.
  bool understood = false;
  std::uint16_t headerSize = 0;
  std::uint32_t packHeaderSize = 0;
  std::uint32_t packCount = 0;
  std::vector<LaidOutPack> packs;
  // A pack header cut short by the end of the file: from here to the end. Empty when none.
  ByteRange cutShortPackHeader;
};

// Packs run from the end of the header to the end of the file; a pack ends where its last
// entry ends or at the end of the file, whichever comes first.
LaidOutHistory layOutHistory(std::string_view history);

std::uint32_t littleEndian32(std::string_view bytes, std::size_t offset);

}  // namespace histsweep::fuzzing
