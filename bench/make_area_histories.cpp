// Writes the small dupe histories of many echo areas, for timing the walk over all of them:
//   make_area_histories <directory> <areas>
// Area i (from 1) is AREA.<i, six digits>; its history <directory>/area.<i>.dup holds four packs
// of eight made-up entries, the first and the third created 30 days ago, the others an hour ago,
// so that a 7-day purge drops two packs of every history and rewrites it and its index
// (<directory>/area.<i>.dup.index, the name histSweep looks for).
// Prints one line: areas=N bytes=N keptBytes=N, the bytes of all histories before and after
// such a purge.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dupes/dupe_file.h"
#include "dupes/little_endian.h"
#include "platform/host.h"
#include "platform/posix_host.h"

namespace histsweep::bench {
namespace {

constexpr std::uint32_t kMaxAreas = 999'999;
constexpr std::uint32_t kPacks = 4;
constexpr std::uint32_t kEntriesPerPack = 8;
constexpr std::int64_t kOldAge = 30 * 86400;
constexpr std::int64_t kYoungAge = 3600;

bool isOldPack(std::uint32_t pack) { return pack % 2 == 0; }

void appendString(std::vector<std::uint8_t>& bytes, const std::string& text) {
  bytes.push_back(static_cast<std::uint8_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// One area's history and index; *keptBytes is the history's size once the old packs are gone.
void makeHistory(std::uint32_t area, std::int64_t now, std::vector<std::uint8_t>* history,
                 std::vector<std::uint8_t>* index, std::uint64_t* keptBytes) {
  history->clear();
  index->clear();
  const DupeHeader header = newDupeHeader(kPacks);
  history->insert(history->end(), header.bytes.begin(), header.bytes.end());
  *keptBytes = header.bytes.size();
  for (std::uint32_t pack = 0; pack < kPacks; ++pack) {
    const std::size_t start = history->size();
    std::uint8_t position[kIndexOffsetSize];
    encodeUint32(position, static_cast<std::uint32_t>(start));
    index->insert(index->end(), position, position + sizeof position);
    std::uint8_t packHeader[kDupePackHeaderSize];
    const std::int64_t age = isOldPack(pack) ? kOldAge : kYoungAge;
    encodePackHeader(DupePack{kEntriesPerPack, static_cast<std::uint32_t>(now - age)}, packHeader);
    history->insert(history->end(), packHeader, packHeader + sizeof packHeader);
    for (std::uint32_t entry = 0; entry < kEntriesPerPack; ++entry) {
      char text[64];
      std::snprintf(text, sizeof text, "Sender %06" PRIu32, entry);
      appendString(*history, text);
      appendString(*history, "All");
      std::snprintf(text, sizeof text, "Subject %" PRIu32 " of pack %" PRIu32 " in area %" PRIu32,
                    entry, pack, area);
      appendString(*history, text);
      std::snprintf(text, sizeof text, "2:5020/%" PRIu32 " %08" PRIx32, area % 10000,
                    pack * kEntriesPerPack + entry);
      appendString(*history, text);
    }
    if (!isOldPack(pack)) *keptBytes += history->size() - start;
  }
}

Status writeFile(Host& host, const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<File> file;
  Status status = host.openFile(path, FileMode::truncate, &file);
  if (status.isOk()) status = file->writeAt(0, bytes.data(), bytes.size());
  if (status.isOk()) status = file->close();
  return status;
}

int makeHistories(const std::string& directory, std::uint32_t areas) {
  Host& host = posixHost();
  const std::int64_t now = host.now();
  std::vector<std::uint8_t> history;
  std::vector<std::uint8_t> index;
  std::uint64_t bytes = 0;
  std::uint64_t keptBytes = 0;
  for (std::uint32_t area = 1; area <= areas; ++area) {
    std::uint64_t kept = 0;
    makeHistory(area, now, &history, &index, &kept);
    char name[32];
    std::snprintf(name, sizeof name, "/area.%06" PRIu32 ".dup", area);
    const std::string path = directory + name;
    Status status = writeFile(host, path, history);
    if (status.isOk()) status = writeFile(host, path + ".index", index);
    if (!status.isOk()) {
      std::fprintf(stderr, "make_area_histories: %s\n", status.message().c_str());
      return 1;
    }
    bytes += history.size();
    keptBytes += kept;
  }
  std::printf("areas=%" PRIu32 " bytes=%" PRIu64 " keptBytes=%" PRIu64 "\n", areas, bytes,
              keptBytes);
  return 0;
}

}  // namespace
}  // namespace histsweep::bench

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long areas = argc == 3 ? std::strtoul(argv[2], &end, 10) : 0;
  if (argc != 3 || *argv[2] < '1' || *argv[2] > '9' || *end != '\0' ||
      areas > histsweep::bench::kMaxAreas) {
    std::fprintf(stderr, "usage: make_area_histories <directory> <areas> (1 to %" PRIu32 ")\n",
                 histsweep::bench::kMaxAreas);
    return 2;
  }
  return histsweep::bench::makeHistories(argv[1], static_cast<std::uint32_t>(areas));
}
