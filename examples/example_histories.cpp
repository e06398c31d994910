// Makes and shows dupe histories for the example, so that a purge has something to trim:
//
//   example_histories plant <example-directory>
//     Makes every history of the bundled example (a copy of examples/ at that directory): one
//     for each echo area of its config, below dupes/, each with one pack of every age that
//     `ages` prints. local.files gets one too, although its area checks no dupes: a purge must
//     leave it alone.
//
//   example_histories histories
//     The paths of the example's histories, relative to the example's directory, one a line.
//
//   example_histories ages
//     The ages in days of the packs every history of the example holds, on one line: the ages
//     a walkthrough gives the histories it plants too.
//
//   example_histories make <history-path> <days-ago>...
//     Writes a new history with one pack per age, each created that many days before now and
//     holding a few made-up entries, and its index beside it. The packs are written oldest
//     first, as the tosser would have recorded them. Any history and index of that name are
//     replaced. The path names the history as histSweep does: its directory, then the area
//     name in lower case and ".dup" (dupes\net.chat.dup); '/' separates directories as well.
//
//   example_histories show <history-path>...
//     For each history: one line per pack: its number, its creation date (UTC), its age in whole
//     days, its entries and its size in bytes; then the sizes of the history and of its index.
//
// Exit status 0, 1 when a file cannot be written or read, 2 for a wrong command line.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/areas/area.h"
#include "config/config.h"
#include "dupes/dupe_entry.h"
#include "dupes/dupe_file.h"
#include "dupes/dupe_file_names.h"
#include "dupes/little_endian.h"
#include "platform/buffered_file.h"
#include "platform/host.h"
#include "platform/posix_host.h"

namespace histsweep::examples {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr int kMaxDaysAgo = 10000;

// The bundled example's histories: one per echo area of examples/config, by the name histSweep
// gives it, and the ages of their packs. Against the areas' limits (net.chat 14 days,
// su.general 7, fido.test 3, local.files unchecked) a purge keeps 4, 3, 1 and 5 of the packs.
constexpr const char* kExampleHistories[] = {"dupes/net.chat.dup", "dupes/su.general.dup",
                                             "dupes/fido.test.dup", "dupes/local.files.dup"};
const std::vector<int> kExamplePackAges = {1, 3, 6, 10, 20};

// The host with a clock that stands where it is set.
class SetClockHost : public HostWrapper {
 public:
  explicit SetClockHost(Host& target) : HostWrapper(target), now_(target.now()) {}
  void setNow(std::int64_t now) { now_ = now; }
  std::int64_t now() override { return now_; }

 private:
  std::int64_t now_;
};

// The configuration and area that give the history its name: the directory part of the path
// becomes dupeHistoryDir, the file name without ".dup" the area name.
struct HistoryOwner {
  Config config;
  Area area;
};

bool nameHistory(const std::string& path, HistoryOwner& owner) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string name = path.substr(nameStart);
  const std::string suffix = ".dup";
  if (name.size() <= suffix.size() || !name.ends_with(suffix)) return false;
  owner.config.dupeHistoryDir = path.substr(0, nameStart);
  owner.area.areaName = name.substr(0, name.size() - suffix.size());
  // Only a name histSweep itself would give (lower case, no separators) finds the same index.
  return dupeFileName(owner.config, owner.area) == path;
}

// A handful of made-up entries for the pack at `packNumber`, in the order a pack stores them.
std::vector<DupeEntry> madeUpEntries(int packNumber, int daysAgo) {
  static const char* const kSenders[] = {"Joe Sysop", "Anna Point", "Boris Node", "Vera Hub"};
  static const char* const kSubjects[] = {"Hello, all", "Re: Hello, all", "New nodelist",
                                          "Re: New nodelist", "Weekend meeting"};
  std::vector<DupeEntry> entries;
  const int count = 3 + packNumber % 3;
  for (int i = 0; i < count; ++i) {
    const int pick = packNumber * 7 + i * 3;
    char msgId[64];
    std::snprintf(msgId, sizeof msgId, "2:5020/%d %08x", 100 + pick % 9,
                  static_cast<unsigned>(daysAgo * 1000 + packNumber * 10 + i));
    const bool hasMsgId = pick % 5 != 4;
    entries.emplace_back(kSenders[pick % 4], i % 2 == 0 ? "All" : kSenders[(pick + 1) % 4],
                         kSubjects[pick % 5],
                         hasMsgId ? std::optional<std::string_view>(msgId) : std::nullopt);
  }
  std::sort(entries.begin(), entries.end(),
            [](const DupeEntry& a, const DupeEntry& b) { return compareDupeEntries(a, b) < 0; });
  return entries;
}

int makeHistory(const std::string& path, const std::vector<int>& daysAgo) {
  HistoryOwner owner;
  if (!nameHistory(path, owner)) {
    std::fprintf(stderr, "example_histories: %s is not named like a dupe history (dir\\area.dup)\n",
                 path.c_str());
    return 2;
  }
  const std::string indexPath = *dupeIndexFileName(owner.config, owner.area);
  SetClockHost host(posixHost());
  const std::int64_t now = host.now();

  // The writers append to an index that exists; a new history starts a new index.
  Status removed = host.removeFile(indexPath);
  if (!removed.isOk() && !removed.isNotFound()) {
    std::fprintf(stderr, "example_histories: %s\n", removed.message().c_str());
    return 1;
  }

  std::vector<int> oldestFirst = daysAgo;
  std::sort(oldestFirst.begin(), oldestFirst.end(), std::greater<int>());
  for (std::size_t pack = 0; pack < oldestFirst.size(); ++pack) {
    const std::vector<DupeEntry> entries =
        madeUpEntries(static_cast<int>(pack) + 1, oldestFirst[pack]);
    std::vector<const DupeEntry*> pointers;
    for (const DupeEntry& entry : entries) pointers.push_back(&entry);
    host.setNow(now - oldestFirst[pack] * kSecondsPerDay);
    const int failed = pack == 0 ? createDupeFile(host, owner.config, owner.area, path, pointers)
                                 : appendDupePack(host, owner.config, owner.area, path, pointers);
    if (failed != 0) {
      std::fprintf(stderr, "example_histories: cannot write %s or %s\n", path.c_str(),
                   indexPath.c_str());
      return 1;
    }
  }
  return 0;
}

// Moves past one stored string; false when the file ends before it does.
bool skipString(BufferedReader& reader, std::uint64_t fileSize, Status& status) {
  std::uint8_t length = 0;
  std::size_t got = 0;
  status = reader.read(&length, 1, &got);
  if (!status.isOk() || got != 1 || fileSize - reader.position() < length) return false;
  reader.skip(length);
  return true;
}

std::string utcDate(std::int64_t seconds) {
  using namespace std::chrono;
  const year_month_day date{floor<days>(sys_seconds{seconds * 1s})};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

// Whether the index holds exactly the offsets in `packStarts`.
bool indexListsPacks(File& index, std::uint64_t indexSize,
                     const std::vector<std::uint64_t>& packStarts) {
  if (indexSize != packStarts.size() * kIndexOffsetSize) return false;
  BufferedReader reader(index);
  for (std::uint64_t start : packStarts) {
    std::uint8_t value[kIndexOffsetSize];
    std::size_t got = 0;
    if (!reader.read(value, sizeof value, &got).isOk() || got != sizeof value ||
        decodeUint32(value) != start) {
      return false;
    }
  }
  return true;
}

int showHistory(const std::string& path) {
  Host& host = posixHost();
  std::unique_ptr<File> file;
  std::uint64_t size = 0;
  DupeHeader header;
  Status status = host.openFile(path, FileMode::read, &file);
  if (status.isOk()) status = file->size(&size);
  if (status.isOk()) status = readDupeHeader(*file, size, path, &header);
  if (!status.isOk()) {
    std::fprintf(stderr, "example_histories: %s\n", status.message().c_str());
    return 1;
  }

  const std::int64_t now = host.now();
  std::printf("%s\n  pack  created     age  entries  bytes\n", path.c_str());
  std::vector<std::uint64_t> packStarts;
  BufferedReader reader(*file, header.headerSize);
  while (reader.position() < size) {
    const std::uint64_t start = reader.position();
    packStarts.push_back(start);
    if (size - start < header.packHeaderSize) {
      std::printf("  %4zu  cut short by the end of the file: %" PRIu64 " bytes\n",
                  packStarts.size(), size - start);
      break;
    }
    std::uint8_t packHeader[kDupePackHeaderSize];
    std::size_t got = 0;
    status = reader.read(packHeader, sizeof packHeader, &got);
    if (!status.isOk()) break;
    reader.skip(header.packHeaderSize - kDupePackHeaderSize);
    const DupePack pack = decodePackHeader(packHeader);
    std::uint32_t entries = 0;
    bool whole = true;
    while (entries < pack.entryCount && whole) {
      for (int i = 0; i < kStringsPerEntry && whole; ++i) whole = skipString(reader, size, status);
      if (whole) ++entries;
    }
    if (!status.isOk()) break;
    const std::int64_t ageDays = (now - static_cast<std::int64_t>(pack.created)) / kSecondsPerDay;
    std::printf("  %4zu  %s %4" PRId64 "d  %7" PRIu32 "  %5" PRIu64 "%s\n", packStarts.size(),
                utcDate(pack.created).c_str(), ageDays, entries,
                std::min(reader.position(), size) - start,
                whole ? "" : "  (cut short by the end of the file)");
    if (!whole) break;
  }
  if (!status.isOk()) {
    std::fprintf(stderr, "example_histories: %s\n", status.message().c_str());
    return 1;
  }
  std::printf("  history %" PRIu64 " bytes, its header counts %" PRIu32 " pack%s\n", size,
              header.packCount, header.packCount == 1 ? "" : "s");

  HistoryOwner owner;
  const std::string indexPath =
      nameHistory(path, owner) ? *dupeIndexFileName(owner.config, owner.area) : path + ".index";
  std::unique_ptr<File> index;
  std::uint64_t indexSize = 0;
  status = host.openFile(indexPath, FileMode::read, &index);
  if (status.isOk()) status = index->size(&indexSize);
  if (status.isNotFound()) {
    std::printf("  index: none\n");
  } else if (!status.isOk()) {
    std::fprintf(stderr, "example_histories: %s\n", status.message().c_str());
    return 1;
  } else {
    std::printf("  index %" PRIu64 " bytes, %s\n", indexSize,
                indexListsPacks(*index, indexSize, packStarts)
                    ? "listing every pack"
                    : "NOT listing the packs as they are");
  }
  return 0;
}

int plantExample(const std::string& directory) {
  for (const char* history : kExampleHistories) {
    const int failed = makeHistory(directory + "/" + history, kExamplePackAges);
    if (failed != 0) return failed;
  }
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: example_histories plant <example-directory>\n"
               "       example_histories histories\n"
               "       example_histories ages\n"
               "       example_histories make <history-path> <days-ago>...\n"
               "       example_histories show <history-path>...\n");
  return 2;
}

}  // namespace
}  // namespace histsweep::examples

int main(int argc, char** argv) {
  using namespace histsweep::examples;
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "histories" && argc == 2) {
    for (const char* history : kExampleHistories) std::printf("%s\n", history);
    return 0;
  }
  if (command == "ages" && argc == 2) {
    for (std::size_t i = 0; i < kExamplePackAges.size(); ++i) {
      std::printf("%s%d", i == 0 ? "" : " ", kExamplePackAges[i]);
    }
    std::printf("\n");
    return 0;
  }
  if (argc < 3) return usage();
  const std::string path = argv[2];
  if (command == "plant" && argc == 3) return plantExample(path);
  if (command == "show") {
    for (int i = 2; i < argc; ++i) {
      const int failed = showHistory(argv[i]);
      if (failed != 0) return failed;
    }
    return 0;
  }
  if (command != "make" || argc < 4) return usage();
  std::vector<int> daysAgo;
  for (int i = 3; i < argc; ++i) {
    char* end = nullptr;
    const long days = std::strtol(argv[i], &end, 10);
    if (*argv[i] == '\0' || *end != '\0' || days < 0 || days > kMaxDaysAgo) return usage();
    daysAgo.push_back(static_cast<int>(days));
  }
  return makeHistory(path, daysAgo);
}
