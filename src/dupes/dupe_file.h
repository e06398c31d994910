// The dupe history file and its index file: the one place their layout is defined.
//
// Every echo area with dupe checking has a history file in dupeHistoryDir (names in
// dupe_file_names.h): the messages already seen, in packs, each pack the entries the tosser
// recorded at one time. All numbers are little-endian; every byte is stored as it is.
//
// History file = header, then packs one after another up to the end of the file.
//
//   header (headerSize bytes, 12 as written):
//     offset 0  2 bytes  headerSize       size of the header
//     offset 2  1 byte   0                not interpreted
//     offset 3  1 byte   2                not interpreted
//     offset 4  4 bytes  packHeaderSize   size of every pack header; 9 as written
//     offset 8  4 bytes  packCount        number of packs
//   A header longer than 12 bytes is kept whole by everything that rewrites it; only
//   packCount changes.
//
//   pack = pack header (packHeaderSize bytes), then entryCount entries:
//     offset 0  4 bytes  entryCount
//     offset 4  1 byte   4                not interpreted
//     offset 5  4 bytes  created          seconds since 1970-01-01 00:00:00 UTC, unaligned
//
//   entry = four strings: fromName, toName, subject, msgId; a string is one length byte L
//   (0 to 255) and exactly L bytes, no terminator. An absent msgId is written as one 0 byte.
//   Entries within a pack are in ascending order of compareDupeEntries.
//
// Index file = one 4-byte offset per pack, in pack order: where the pack's header begins in
// the history file. Its first value is therefore headerSize. Values are only appended. An
// offset holds 32 bits: for a pack that begins 4 GiB or more into the history the index holds
// the offset's low 32 bits, and does not point at the pack.
//
// Worked example: a new file with two entries ("abc", "", "x", no MSGID) and ("abd", "", "",
// "1@2") is
//   0C 00 00 02 09 00 00 00 01 00 00 00      header: 12, 0, 2, 9, one pack
//   02 00 00 00 04 tt tt tt tt               pack header: 2 entries, 4, created
//   03 61 62 63 00 01 78 00                  "abc" "" "x" ""
//   03 61 62 64 00 00 03 31 40 32            "abd" "" "" "1@2"
// and its index file is 0C 00 00 00.
//
// Readers never trust a count: the end of the file ends every pack and every entry, and an
// entry cut short by it is not delivered (the writer died there).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "config/areas/area.h"
#include "config/config.h"
#include "dupes/dupe_entry.h"
#include "platform/buffered_file.h"
#include "platform/host.h"

namespace histsweep {

constexpr std::uint16_t kDupeHeaderSize = 12;
constexpr std::uint32_t kDupePackHeaderSize = 9;
constexpr std::size_t kHeaderSizeOffset = 0;
constexpr std::size_t kPackHeaderSizeOffset = 4;
constexpr std::size_t kPackCountOffset = 8;
constexpr std::size_t kEntryCountOffset = 0;
constexpr std::size_t kCreatedOffset = 5;
constexpr std::uint8_t kHeaderByte2 = 0;
constexpr std::uint8_t kHeaderByte3 = 2;
constexpr std::uint8_t kPackHeaderByte4 = 4;
constexpr std::size_t kIndexOffsetSize = 4;
// The first position in a history that an index offset cannot hold: 4 GiB.
constexpr std::uint64_t kIndexOffsetLimit = std::uint64_t{1} << 32;
constexpr int kStringsPerEntry = 4;
// The most bytes a header may hold: its size is a 16-bit number.
constexpr std::size_t kMaxHeaderSize = 0xFFFF;

struct DupeHeader {
  std::uint16_t headerSize = kDupeHeaderSize;
  std::uint32_t packHeaderSize = kDupePackHeaderSize;
  std::uint32_t packCount = 0;
  std::vector<std::uint8_t> bytes;  // all headerSize bytes as read or to be written
};

// The header of a new file with `packCount` packs.
DupeHeader newDupeHeader(std::uint32_t packCount);
// Sets packCount in the header and in its bytes.
void setPackCount(DupeHeader& header, std::uint32_t packCount);
// Reads the header at the start of a history file of `fileSize` bytes. A file whose header is
// shorter than 12 bytes or than the file says, or whose pack headers are shorter than 9 bytes,
// cannot be understood: Status::corrupt naming `path`.
Status readDupeHeader(File& file, std::uint64_t fileSize, const std::string& path,
                      DupeHeader* header);
// The same from `bytes`, the first `available` bytes of the file (all of them, or at least the
// 65,535 that a header may hold).
Status parseDupeHeader(const std::uint8_t* bytes, std::size_t available, std::uint64_t fileSize,
                       const std::string& path, DupeHeader* header);

struct DupePack {
  std::uint32_t entryCount = 0;
  std::uint32_t created = 0;
};

// The pack header fields from the first 9 bytes of a pack header.
DupePack decodePackHeader(const std::uint8_t* bytes);
void encodePackHeader(const DupePack& pack, std::uint8_t* bytes);

// Appends one offset to the index file, creating the file when it does not exist.
Status appendIndexOffset(Host& host, const std::string& indexPath, std::uint32_t offset);

// Writes the entry in its stored form. Always 1, so that it can serve a walk that never stops.
int writeDupeEntry(const DupeEntry& entry, BufferedWriter& file);

// The entries of a new pack, in ascending order of compareDupeEntries.
using DupeEntries = std::span<const DupeEntry* const>;

// The writers hold the history's lock while they write (history_lock.h). A pack that begins 4
// GiB or more into the history (kIndexOffsetLimit) is written all the same, since the history
// is the truth, and the index gets its offset's low 32 bits; the writer then gives 1, so that
// the caller learns that the index no longer points at every pack.
//
// Writes a new history file at `path` holding one pack of `entries`, created now, and appends
// its position to the area's index file. 0, or 1 when the file cannot be opened or written.
// Its pack begins right after the header, always within the index's reach.
int createDupeFile(Host& host, const Config& config, const Area& area, const std::string& path,
                   DupeEntries entries);
// Adds one pack of `entries`, created now, at the end of the history file at `path`, counts it
// in the header and appends its position to the area's index file. 0, or 1 when the file
// cannot be opened or written, or when the pack begins 4 GiB or more into the history.
int appendDupePack(Host& host, const Config& config, const Area& area, const std::string& path,
                   DupeEntries entries);
// Adds one pack as the tosser does: to the history at `path` when it holds anything, else as a
// new history. The choice is made under the lock, so that two writers racing to make the file
// cannot empty each other's pack. 0, or 1 when the file cannot be opened or written, or when
// the pack begins 4 GiB or more into the history.
int addDupePack(Host& host, const Config& config, const Area& area, const std::string& path,
                DupeEntries entries);

// Reads every entry of an open history file, pack by pack, handing each to `receiver`. The end
// of the file ends the reading, whatever the counts promise. Fails only when the file cannot be
// read; a file that cannot be understood yields no entries.
Status readDupeFile(File& file, const std::function<void(DupeEntry)>& receiver);

}  // namespace histsweep
