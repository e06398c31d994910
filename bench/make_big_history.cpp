// Writes a large dupe history and its index, quickly, for timing the purge:
//   make_big_history <history-path> <total-MiB> <packs> <old-fraction>
// The history is exactly <total-MiB> MiB: <packs> packs of about equal size, each filled with
// made-up entries of random length and random subject. The given fraction of the packs
// (0 to 1) was created 30 days ago, the others an hour ago; old and young packs are spread
// evenly through the file, so that a 7-day purge keeps every other pack at 0.5. With
// <packs> 1 and <old-fraction> 0 the history is one single young pack of that size.
// The index is written beside it as <history-path>.index, the name histSweep looks for.
// Prints one line: packs=N oldPacks=N bytes=N keptBytes=N, keptBytes being the size of the
// history after a purge that drops the old packs.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dupes/dupe_file.h"
#include "dupes/little_endian.h"
#include "platform/host.h"
#include "platform/posix_host.h"

namespace histsweep::bench {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// Index offsets are 32-bit: the history must stay below 4 GiB.
constexpr std::uint64_t kMaxTotalMiB = 4095;
constexpr std::uint32_t kMaxPacks = 10'000'000;
constexpr std::int64_t kOldAge = 30 * 86400;
constexpr std::int64_t kYoungAge = 3600;
constexpr std::size_t kWriteBufferSize = 4 * kMiB;
// An entry: sender "Sender NNNNNNNNNN", addressee "All", a subject, a MSGID.
constexpr std::size_t kSenderLength = 17;
constexpr std::size_t kMsgIdLength = 20;
constexpr std::size_t kFixedEntryBytes = kStringsPerEntry + kSenderLength + 3 + kMsgIdLength;
constexpr std::size_t kMinEntry = kFixedEntryBytes + 4;
constexpr std::size_t kMaxEntry = kFixedEntryBytes + 160;
// Random entries fill a pack until this much is left, which one last entry then takes exactly.
constexpr std::size_t kLastEntryRoom = kMaxEntry + kMinEntry;
static_assert(kLastEntryRoom - kFixedEntryBytes <= kMaxDupeStringLength);

class Random {
 public:
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15u;
};

// Sequential writing through a large buffer; a pack header can be filled in afterwards.
class HistoryWriter {
 public:
  explicit HistoryWriter(File& file) : file_(file) { buffer_.reserve(kWriteBufferSize); }

  std::uint64_t position() const { return flushed_ + buffer_.size(); }

  void write(const void* data, std::size_t size) {
    if (!status_.isOk()) return;
    if (buffer_.size() + size > kWriteBufferSize) flush();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    buffer_.insert(buffer_.end(), bytes, bytes + size);
  }

  // Overwrites bytes already written at `offset`, in the buffer or in the file.
  void patch(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    if (!status_.isOk()) return;
    if (offset >= flushed_) {
      std::memcpy(buffer_.data() + (offset - flushed_), data, size);
    } else {
      status_ = file_.writeAt(offset, data, size);
    }
  }

  Status finish() {
    flush();
    Status closed = file_.close();
    return status_.isOk() ? closed : status_;
  }

 private:
  void flush() {
    if (status_.isOk() && !buffer_.empty()) {
      status_ = file_.writeAt(flushed_, buffer_.data(), buffer_.size());
    }
    flushed_ += buffer_.size();
    buffer_.clear();
  }

  File& file_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t flushed_ = 0;
  Status status_;
};

// Made-up entries of random length, in ascending order within their pack.
class EntryMaker {
 public:
  EntryMaker() {
    letters_.resize(kMiB);
    for (char& c : letters_) c = static_cast<char>('a' + random_.below(26));
    for (std::size_t i = 0; i < letters_.size(); i += 1 + random_.below(9)) letters_[i] = ' ';
  }

  void startPack() { sequence_ = 0; }

  // One entry of `size` bytes (kMinEntry to kLastEntryRoom).
  void write(HistoryWriter& writer, std::size_t size) {
    char sender[kSenderLength + 1];
    std::snprintf(sender, sizeof sender, "Sender %010" PRIu32, sequence_++);
    char msgId[kMsgIdLength + 1];
    std::snprintf(msgId, sizeof msgId, "2:5020/%04u %08" PRIx32,
                  static_cast<unsigned>(random_.below(10000)),
                  static_cast<std::uint32_t>(random_.next()));
    const std::size_t subjectLength = size - kFixedEntryBytes;
    const char* subject = letters_.data() + random_.below(letters_.size() - subjectLength);
    writeString(writer, sender, kSenderLength);
    writeString(writer, "All", 3);
    writeString(writer, subject, subjectLength);
    writeString(writer, msgId, kMsgIdLength);
  }

  std::size_t randomSize() { return kMinEntry + random_.below(kMaxEntry - kMinEntry + 1); }

 private:
  static void writeString(HistoryWriter& writer, const char* text, std::size_t length) {
    const auto lengthByte = static_cast<std::uint8_t>(length);
    writer.write(&lengthByte, 1);
    writer.write(text, length);
  }

  Random random_;
  std::string letters_;
  std::uint32_t sequence_ = 0;
};

struct Shape {
  std::string path;
  std::uint64_t totalBytes = 0;
  std::uint32_t packs = 0;
  std::uint32_t oldPacks = 0;
};

// Whether pack `i` is one of the old ones: they are spread evenly over the file.
bool isOld(const Shape& shape, std::uint64_t i) {
  return (i + 1) * shape.oldPacks / shape.packs > i * shape.oldPacks / shape.packs;
}

int makeHistory(const Shape& shape) {
  Host& host = posixHost();
  const std::int64_t now = host.now();
  std::unique_ptr<File> file;
  Status status = host.openFile(shape.path, FileMode::truncate, &file);
  if (!status.isOk()) {
    std::fprintf(stderr, "make_big_history: %s\n", status.message().c_str());
    return 1;
  }

  HistoryWriter writer(*file);
  const DupeHeader header = newDupeHeader(shape.packs);
  writer.write(header.bytes.data(), header.bytes.size());
  EntryMaker maker;
  std::vector<std::uint8_t> index;
  std::uint64_t keptBytes = header.bytes.size();
  const std::uint64_t packBytes = shape.totalBytes - header.bytes.size();
  for (std::uint64_t i = 0; i < shape.packs; ++i) {
    const std::uint64_t start = writer.position();
    const std::uint64_t end = header.bytes.size() + packBytes * (i + 1) / shape.packs;
    std::uint8_t position[kIndexOffsetSize];
    encodeUint32(position, static_cast<std::uint32_t>(start));
    index.insert(index.end(), position, position + sizeof position);

    std::uint8_t packHeader[kDupePackHeaderSize] = {};
    writer.write(packHeader, sizeof packHeader);
    maker.startPack();
    std::uint32_t entries = 0;
    for (std::uint64_t left = end - writer.position(); left > 0; left = end - writer.position()) {
      maker.write(writer, left > kLastEntryRoom ? maker.randomSize() : left);
      ++entries;
    }
    const bool old = isOld(shape, i);
    encodePackHeader(
        DupePack{entries, static_cast<std::uint32_t>(now - (old ? kOldAge : kYoungAge))},
        packHeader);
    writer.patch(start, packHeader, sizeof packHeader);
    if (!old) keptBytes += end - start;
  }
  status = writer.finish();

  std::unique_ptr<File> indexFile;
  const std::string indexPath = shape.path + ".index";  // as for an area that is not -dosfile
  if (status.isOk()) status = host.openFile(indexPath, FileMode::truncate, &indexFile);
  if (status.isOk()) status = indexFile->writeAt(0, index.data(), index.size());
  if (status.isOk()) status = indexFile->close();
  if (!status.isOk()) {
    std::fprintf(stderr, "make_big_history: %s\n", status.message().c_str());
    return 1;
  }
  std::printf("packs=%" PRIu32 " oldPacks=%" PRIu32 " bytes=%" PRIu64 " keptBytes=%" PRIu64 "\n",
              shape.packs, shape.oldPacks, shape.totalBytes, keptBytes);
  return 0;
}

bool readNumber(const char* text, std::uint64_t max, std::uint64_t* value) {
  char* end = nullptr;
  const unsigned long long number = std::strtoull(text, &end, 10);
  if (*text < '0' || *text > '9' || *end != '\0' || number > max) return false;
  *value = number;
  return true;
}

}  // namespace
}  // namespace histsweep::bench

int main(int argc, char** argv) {
  using namespace histsweep::bench;
  Shape shape;
  std::uint64_t mib = 0;
  std::uint64_t packs = 0;
  char* end = nullptr;
  const double oldFraction = argc == 5 ? std::strtod(argv[4], &end) : -1;
  if (argc != 5 || !readNumber(argv[2], kMaxTotalMiB, &mib) ||
      !readNumber(argv[3], kMaxPacks, &packs) || *end != '\0' || !(oldFraction >= 0) ||
      oldFraction > 1 || mib == 0 || packs == 0 ||
      mib * kMiB / packs < histsweep::kDupePackHeaderSize + 2 * kLastEntryRoom) {
    std::fprintf(stderr,
                 "usage: make_big_history <history-path> <total-MiB> <packs> <old-fraction>\n"
                 "       (packs 1 and old-fraction 0: one single young pack)\n");
    return 2;
  }
  shape.path = argv[1];
  shape.totalBytes = mib * kMiB;
  shape.packs = static_cast<std::uint32_t>(packs);
  shape.oldPacks =
      static_cast<std::uint32_t>(std::llround(oldFraction * static_cast<double>(packs)));
  return makeHistory(shape);
}
