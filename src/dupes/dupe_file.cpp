/*
 * Reads and writes dupe histories: a header, then packs of entries, with a separate index that
 * receives the offset of each pack added. The three writing functions lock the history first, then
 * write header, index offset and pack in that order, and let `finished` close the file and turn
 * the outcome into 0 or 1. The reader works on a file its caller has opened and passes entries on
 * one by one until the file ends, without consulting the header's pack count.
 */
#include "dupes/dupe_file.h"

#include <algorithm>
#include <array>

#include "dupes/dupe_file_names.h"
#include "dupes/history_lock.h"
#include "dupes/little_endian.h"

namespace histsweep {
namespace {

// Writes at the writer's current position, so the caller must have placed it where the pack is to
// begin. The entry count precedes the entries, which is why the whole list has to be known up
// front.
Status writeNewPack(Host& host, BufferedWriter& writer, DupeEntries entries) {
  std::uint8_t packHeader[kDupePackHeaderSize];
  encodePackHeader(
      DupePack{static_cast<std::uint32_t>(entries.size()), static_cast<std::uint32_t>(host.now())},
      packHeader);
  writer.write(packHeader, sizeof packHeader);  // a failure sticks and is given by flush
  for (const DupeEntry* entry : entries) writeDupeEntry(*entry, writer);
  return writer.flush();
}

// Reads one entry in its stored form into `stored`; false at the end of the file.
bool readStoredEntry(BufferedReader& reader, std::vector<std::uint8_t>& stored, Status& status) {
  stored.clear();
  for (int i = 0; i < kStringsPerEntry; ++i) {
    std::uint8_t length = 0;
    std::size_t got = 0;
    status = reader.read(&length, 1, &got);
    // At the end of the file the status stays ok, so a cut-off entry ends the reading without an
    // error. What `stored` then holds is incomplete and must not be decoded.
    if (!status.isOk() || got != 1) return false;
    // Kept as an index because resize may move the buffer. If the first string has 2 bytes, it
    // fills positions 0 to 2 and the second string's length byte goes to position 3.
    const std::size_t start = stored.size();
    stored.resize(start + 1 + length);
    stored[start] = length;
    status = reader.read(stored.data() + start + 1, length, &got);
    if (!status.isOk() || got != length) return false;
  }
  return true;
}

}  // namespace

// The bytes are zeroed first, so those that no line below sets are stored as 0.
DupeHeader newDupeHeader(std::uint32_t packCount) {
  DupeHeader header;
  header.bytes.assign(kDupeHeaderSize, 0);
  encodeUint16(header.bytes.data() + kHeaderSizeOffset, kDupeHeaderSize);
  header.bytes[2] = kHeaderByte2;
  header.bytes[3] = kHeaderByte3;
  encodeUint32(header.bytes.data() + kPackHeaderSizeOffset, kDupePackHeaderSize);
  setPackCount(header, packCount);
  return header;
}

// Sets the field and the raw bytes together, since it is the raw bytes that get written to the
// file. They must already be long enough to hold the count.
void setPackCount(DupeHeader& header, std::uint32_t packCount) {
  header.packCount = packCount;
  encodeUint32(header.bytes.data() + kPackCountOffset, packCount);
}

// `bytes` may be only the beginning of the file, hence both `available` and `fileSize`. The size
// checks come before the copy and the fixed-offset decoding, which rely on them. After a corrupt
// status `header` may be partly filled.
Status parseDupeHeader(const std::uint8_t* bytes, std::size_t available, std::uint64_t fileSize,
                       const std::string& path, DupeHeader* header) {
  if (available < 2) return Status::corrupt(path + ": shorter than a dupe history header");
  header->headerSize = decodeUint16(bytes);
  if (header->headerSize < kDupeHeaderSize) {
    return Status::corrupt(path + ": header size " + std::to_string(header->headerSize) +
                           " is below " + std::to_string(kDupeHeaderSize));
  }
  if (header->headerSize > fileSize) {
    return Status::corrupt(path + ": header size " + std::to_string(header->headerSize) +
                           " is beyond the end of the file");
  }
  if (available < header->headerSize) return Status::corrupt(path + ": header cut short");
  // Keeps the whole header, including anything beyond the fields decoded here, so that appendPack
  // can write it back unchanged apart from the count.
  header->bytes.assign(bytes, bytes + header->headerSize);
  header->packHeaderSize = decodeUint32(header->bytes.data() + kPackHeaderSizeOffset);
  header->packCount = decodeUint32(header->bytes.data() + kPackCountOffset);
  // A larger pack header is accepted and its surplus skipped by readDupeFile; a smaller one would
  // make the unsigned subtraction there wrap.
  if (header->packHeaderSize < kDupePackHeaderSize) {
    return Status::corrupt(path + ": pack header size " + std::to_string(header->packHeaderSize) +
                           " is below " + std::to_string(kDupePackHeaderSize));
  }
  return Status::ok();
}

Status readDupeHeader(File& file, std::uint64_t fileSize, const std::string& path,
                      DupeHeader* header) {
  // The minimum is taken in 64 bits before narrowing, so a huge file cannot yield a wrong buffer
  // size.
  std::vector<std::uint8_t> bytes(
      static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kMaxHeaderSize)));
  std::size_t got = 0;
  Status status = file.readAt(0, bytes.data(), bytes.size(), &got);
  if (!status.isOk()) return status;
  return parseDupeHeader(bytes.data(), got, fileSize, path, header);
}

DupePack decodePackHeader(const std::uint8_t* bytes) {
  return DupePack{decodeUint32(bytes + kEntryCountOffset), decodeUint32(bytes + kCreatedOffset)};
}

// writeNewPack passes a buffer it has not cleared, so a byte left unset here would reach the file
// with an arbitrary value.
void encodePackHeader(const DupePack& pack, std::uint8_t* bytes) {
  encodeUint32(bytes + kEntryCountOffset, pack.entryCount);
  bytes[4] = kPackHeaderByte4;
  encodeUint32(bytes + kCreatedOffset, pack.created);
}

Status appendIndexOffset(Host& host, const std::string& indexPath, std::uint32_t offset) {
  std::unique_ptr<File> index;
  Status status = host.openFile(indexPath, FileMode::append, &index);
  if (!status.isOk()) return status;
  std::uint8_t bytes[kIndexOffsetSize];
  encodeUint32(bytes, offset);
  status = index->append(bytes, sizeof bytes);
  Status closed = index->close();
  // The index is closed even after a failed append, and the earlier error is the one reported.
  return status.isOk() ? closed : status;
}

// Gives 1 even if the write failed; the caller learns of that from the writer's flush.
int writeDupeEntry(const DupeEntry& entry, BufferedWriter& file) {
  file.write(entry.stored(), entry.storedSize());
  return 1;
}

namespace {

// Writes a new history of one pack into a locked, empty file.
Status writeNewHistory(Host& host, File& file, const std::string& indexPath, DupeEntries entries) {
  BufferedWriter writer(file);
  const DupeHeader header = newDupeHeader(1);
  writer.write(header.bytes.data(), header.bytes.size());
  // The header is flushed before the index is touched, so a failure here adds no offset. The same
  // writer then carries on, which puts the pack directly behind the header.
  Status status = writer.flush();
  if (status.isOk()) status = appendIndexOffset(host, indexPath, kDupeHeaderSize);
  if (status.isOk()) status = writeNewPack(host, writer, entries);
  return status;
}

// Adds a pack at the end of a locked history, counting it in the header. `packStart` is set to
// where the pack begins; the index gets that offset's low 32 bits.
Status appendPack(Host& host, File& file, const std::string& path, const std::string& indexPath,
                  DupeEntries entries, std::uint64_t* packStart) {
  DupeHeader header;
  Status status = file.size(packStart);
  // The size just measured is both the limit for the header check and the place where the new pack
  // starts.
  if (status.isOk()) status = readDupeHeader(file, *packStart, path, &header);
  if (status.isOk()) {
    setPackCount(header, header.packCount + 1);
    status = file.writeAt(0, header.bytes.data(), header.bytes.size());
  }
  if (status.isOk()) {
    // The cast drops the high bits: a pack starting at 4294967312 is recorded as 16. The full
    // offset goes back to the caller so that `finished` can test it.
    status = appendIndexOffset(host, indexPath, static_cast<std::uint32_t>(*packStart));
  }
  if (status.isOk()) {
    BufferedWriter writer(file, *packStart);
    status = writeNewPack(host, writer, entries);
  }
  return status;
}

// 0 when the work and the closing of the file both succeeded and the index can point at the
// pack, which begins at `packStart`; else 1.
int finished(Status status, File& file, std::uint64_t packStart) {
  // Closes whatever the status, so a failed write does not skip it. A pack that starts too far out
  // gives 1 although it has been written.
  Status closed = file.close();
  return status.isOk() && closed.isOk() && packStart < kIndexOffsetLimit ? 0 : 1;
}

}  // namespace

int createDupeFile(Host& host, const Config& config, const Area& area, const std::string& path,
                   DupeEntries entries) {
  const std::optional<std::string> indexPath = dupeIndexFileName(config, area);
  std::unique_ptr<File> file;
  if (!indexPath || !openLockedHistory(host, path, FileMode::create, &file).isOk()) return 1;
  // Emptied only once locked, so that no purge is reading it at that moment.
  Status status = file->truncate(0);
  if (status.isOk()) status = writeNewHistory(host, *file, *indexPath, entries);
  return finished(status, *file, kDupeHeaderSize);
}

// Needs a history with a valid header: an empty file is rejected by parseDupeHeader and gives 1.
int appendDupePack(Host& host, const Config& config, const Area& area, const std::string& path,
                   DupeEntries entries) {
  const std::optional<std::string> indexPath = dupeIndexFileName(config, area);
  std::unique_ptr<File> file;
  if (!indexPath || !openLockedHistory(host, path, FileMode::readWrite, &file).isOk()) return 1;
  std::uint64_t packStart = 0;
  Status status = appendPack(host, *file, path, *indexPath, entries, &packStart);
  return finished(status, *file, packStart);
}

int addDupePack(Host& host, const Config& config, const Area& area, const std::string& path,
                DupeEntries entries) {
  const std::optional<std::string> indexPath = dupeIndexFileName(config, area);
  std::unique_ptr<File> file;
  if (!indexPath || !openLockedHistory(host, path, FileMode::create, &file).isOk()) return 1;
  std::uint64_t size = 0;
  std::uint64_t packStart = kDupeHeaderSize;
  // Measured under the lock, so the choice between a new history and a further pack rests on a
  // size that no other lock holder is changing.
  Status status = file->size(&size);
  if (status.isOk()) {
    status = size == 0 ? writeNewHistory(host, *file, *indexPath, entries)
                       : appendPack(host, *file, path, *indexPath, entries, &packStart);
  }
  return finished(status, *file, packStart);
}

// A corrupt header counts as a history without entries and gives ok; other failures are returned.
// Entries already handed to `receiver` stay delivered if a later read fails.
Status readDupeFile(File& file, const std::function<void(DupeEntry)>& receiver) {
  std::uint64_t size = 0;
  Status status = file.size(&size);
  if (!status.isOk()) return status;
  DupeHeader header;
  status = readDupeHeader(file, size, "", &header);
  if (status.kind() == Status::Kind::corrupt) return Status::ok();
  if (!status.isOk()) return status;

  BufferedReader reader(file, header.headerSize);
  std::vector<std::uint8_t> stored;
  std::array<std::uint8_t, kDupePackHeaderSize> packHeader;
  for (;;) {
    std::size_t got = 0;
    status = reader.read(packHeader.data(), packHeader.size(), &got);
    // Both a clean end and a pack header cut short leave here with an ok status.
    if (!status.isOk() || got < packHeader.size()) return status;
    reader.skip(header.packHeaderSize - kDupePackHeaderSize);
    const DupePack pack = decodePackHeader(packHeader.data());
    // The stored count only bounds the loop and reserves no memory; if it exceeds what the file
    // holds, the failed read ends the loop.
    for (std::uint32_t i = 0; i < pack.entryCount; ++i) {
      if (!readStoredEntry(reader, stored, status)) return status;
      receiver(DupeEntry::fromStored(stored.data(), stored.size()));
    }
  }
}

}  // namespace histsweep
