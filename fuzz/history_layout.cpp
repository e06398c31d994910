/*
 * Walks a history once from front to back, recording byte ranges instead of copying entries. The
 * header is checked first, and if it fails the result has no packs and `understood` stays false.
 * After that, a cut-short file is no error: the walk records what is whole and ends at the last
 * byte.
 */
#include "history_layout.h"

namespace histsweep::fuzzing {
namespace {

constexpr std::size_t kSmallestHeader = 12;
constexpr std::size_t kSmallestPackHeader = 9;
constexpr int kStringsPerEntry = 4;

std::uint8_t byteAt(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint8_t>(bytes[offset]);
}

}  // namespace

std::uint32_t littleEndian32(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | byteAt(bytes, offset + static_cast<std::size_t>(i));
  return value;
}

LaidOutHistory layOutHistory(std::string_view history) {
  LaidOutHistory laidOut;
  const std::size_t size = history.size();
  if (size < 2) return laidOut;
  laidOut.headerSize = static_cast<std::uint16_t>(byteAt(history, 0) | byteAt(history, 1) << 8);
  if (laidOut.headerSize < kSmallestHeader || laidOut.headerSize > size) return laidOut;
  laidOut.packHeaderSize = littleEndian32(history, 4);
  laidOut.packCount = littleEndian32(history, 8);
  // At least nine bytes keeps the reads below in bounds: the count takes bytes 0 to 3 of a pack
  // header, the creation time bytes 5 to 8.
  if (laidOut.packHeaderSize < kSmallestPackHeader) return laidOut;
  laidOut.understood = true;

  std::size_t position = laidOut.headerSize;
  while (position < size) {
    if (size - position < laidOut.packHeaderSize) {
      laidOut.cutShortPackHeader = ByteRange{position, size};
      break;
    }
    LaidOutPack pack;
    pack.bytes.begin = position;
    pack.entryCount = littleEndian32(history, position);
    pack.created = littleEndian32(history, position + 5);
    position += laidOut.packHeaderSize;
    for (std::uint32_t entry = 0; entry < pack.entryCount && position < size; ++entry) {
      const std::size_t entryBegin = position;
      bool whole = true;
      for (int string = 0; string < kStringsPerEntry && whole; ++string) {
        if (position >= size) {
          whole = false;
        } else {
          const std::size_t length = byteAt(history, position);
          // With a length byte of 5 and two bytes left, the string is not whole; position then
          // jumps to the end, which stops all three loops.
          whole = size - position - 1 >= length;
          position = whole ? position + 1 + length : size;
        }
      }
      if (whole) pack.entries.push_back(ByteRange{entryBegin, position});
    }
    pack.bytes.end = position;
    laidOut.packs.push_back(std::move(pack));
  }
  return laidOut;
}

}  // namespace histsweep::fuzzing
