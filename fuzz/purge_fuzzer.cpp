// Arbitrary bytes as a dupe history and its index, purged in a scratch directory against a fixed
// clock. The scratch directory is made in $HISTSWEEP_FUZZ_SCRATCH when it is set, else in
// /dev/shm when there is one, else in /tmp. The first two bytes, little-endian, give the length
// of the index (0xFFFF: no index file); the index follows, and the history is the rest.
//
// The purge leaves a history alone only when there is no index, or when the history cannot be
// understood: its header cannot be read, or it has no whole pack header but holds at least the
// 9 bytes of one (pack headers larger than all its packs cannot be right).
//
// After the purge, either it did not purge and both files are exactly as written, or:
// - the history is the old header, its pack count now the number of packs kept, followed by
//   exactly the packs younger than the limit, whole and in their order;
// - the index lists where those packs now begin, or is absent when none was kept;
// - the report counts the packs and bytes kept and dropped;
// and in every case no other file is left in the directory.
//
// A dry run comes first: it must leave both files as written and no other file, and give the
// outcome and the report that the purge then gives.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "config/areas/area.h"
#include "config/config.h"
#include "dupes/purge.h"
#include "history_layout.h"
#include "platform/posix_host.h"

namespace {

using histsweep::fuzzing::LaidOutHistory;
using histsweep::fuzzing::LaidOutPack;

constexpr std::int64_t kNow = 1700000000;
constexpr std::int32_t kDupeHistoryDays = 3;
constexpr std::uint32_t kSecondsPerDay = 86400;
constexpr std::uint16_t kNoIndex = 0xFFFF;
constexpr std::size_t kSmallestPackHeader = 9;
constexpr const char* kAreaName = "fuzz.echo";

class FixedClockHost final : public histsweep::HostWrapper {
 public:
  FixedClockHost() : HostWrapper(histsweep::posixHost()) {}
  std::int64_t now() override { return kNow; }
};

// The scratch directory of this process, removed when it ends.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    const char* chosen = std::getenv("HISTSWEEP_FUZZ_SCRATCH");
    const char* parent = chosen != nullptr               ? chosen
                         : access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                         : "/tmp";
    std::string pattern = std::string(parent) + "/histsweep-purge-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("purge fuzzer: making the scratch directory");
      std::abort();
    }
    path_ = pattern;
  }
  ~ScratchDirectory() { remove(); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  void remove() const {
    empty();
    rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::set<std::string> names() const {
    std::set<std::string> names;
    DIR* directory = opendir(path_.c_str());
    if (directory == nullptr) return names;
    while (const dirent* entry = readdir(directory)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(directory);
    return names;
  }
  void empty() const {
    for (const std::string& name : names()) unlink(file(name).c_str());
  }

 private:
  std::string path_;
};

ScratchDirectory& scratch() {
  static ScratchDirectory directory;
  return directory;
}

// Reports a broken promise of the purge and ends the run as a crash, for libFuzzer to keep the
// input; the scratch directory goes first, the input alone reproduces the fault.
[[noreturn]] void violation(const char* what) {
  std::fprintf(stderr, "purge: %s\n", what);
  scratch().remove();
  std::abort();
}

void writeFile(const std::string& path, std::string_view bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

std::optional<std::string> readFile(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    bytes.append(chunk, got);
  }
  std::fclose(file);
  return bytes;
}

std::string littleEndianBytes(std::uint32_t value) {
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(value >> shift));
  return bytes;
}

// The age rule of purge.h, in its own words: kept when created after now, or when the age,
// which cannot wrap in 64-bit arithmetic, is below the limit of the days read as unsigned.
bool isYoung(std::uint32_t created) {
  if (static_cast<std::int64_t>(created) > kNow) return true;
  const std::int64_t age = kNow - static_cast<std::int64_t>(created);
  return static_cast<std::uint64_t>(age) <
         std::uint64_t{static_cast<std::uint32_t>(kDupeHistoryDays)} * kSecondsPerDay;
}

// Whether the purge may leave the history as it is: without an index, or when the history
// cannot be understood.
bool mayLeaveAlone(std::string_view history, bool hasIndex) {
  const LaidOutHistory laidOut = histsweep::fuzzing::layOutHistory(history);
  const bool packHeadersTooLarge =
      laidOut.packs.empty() && laidOut.cutShortPackHeader.size() >= kSmallestPackHeader;
  return !hasIndex || !laidOut.understood || packHeadersTooLarge;
}

void checkPurged(const histsweep::PurgeResult& result, std::string_view history,
                 const std::optional<std::string>& newHistory,
                 const std::optional<std::string>& newIndex) {
  const LaidOutHistory old = histsweep::fuzzing::layOutHistory(history);
  if (!old.understood) violation("purged a history whose header cannot be understood");
  if (!newHistory) violation("the history is gone");

  std::string expected(history.substr(0, old.headerSize));
  std::string expectedIndex;
  std::uint32_t kept = 0;
  std::uint64_t bytesKept = 0;
  std::uint64_t bytesDropped = old.cutShortPackHeader.size();
  for (const LaidOutPack& pack : old.packs) {
    if (isYoung(pack.created)) {
      expectedIndex += littleEndianBytes(static_cast<std::uint32_t>(expected.size()));
      expected += history.substr(pack.bytes.begin, pack.bytes.size());
      ++kept;
      bytesKept += pack.bytes.size();
    } else {
      bytesDropped += pack.bytes.size();
    }
  }
  expected.replace(8, 4, littleEndianBytes(kept));

  if (newHistory->size() < old.headerSize || newHistory->compare(0, 8, expected, 0, 8) != 0 ||
      newHistory->compare(12, old.headerSize - 12u, expected, 12, old.headerSize - 12u) != 0) {
    violation("the header changed beyond its pack count");
  }
  if (newHistory->compare(8, 4, expected, 8, 4) != 0) {
    violation("the pack count is not the number of packs kept");
  }
  if (*newHistory != expected) {
    violation("the packs are not exactly the young packs of the old history, whole and in order");
  }
  if (kept == 0 ? newIndex.has_value() : newIndex != expectedIndex) {
    violation("the index does not list exactly where the kept packs begin");
  }
  const histsweep::PurgeReport& report = result.report;
  if (report.packsKept != kept || report.packsDropped != old.packs.size() - kept) {
    violation("the report miscounts the packs");
  }
  if (report.bytesKept != bytesKept || report.bytesDropped != bytesDropped) {
    violation("the report miscounts the bytes");
  }
  if (report.historyRewritten != (*newHistory != history)) {
    violation("the report says the history was rewritten when it was not, or the reverse");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FixedClockHost host;
  static const auto config = [] {
    auto made = std::make_unique<histsweep::Config>();
    made->dupeHistoryDir = scratch().path() + "\\";
    return made;
  }();
  static const histsweep::Area area = [] {
    histsweep::Area made;
    made.areaName = kAreaName;
    made.dupeCheck = histsweep::DupeCheck::move;
    made.dupeHistory = kDupeHistoryDays;
    return made;
  }();

  if (size < 2) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto indexLength = static_cast<std::uint16_t>(data[0] | data[1] << 8);
  std::optional<std::string_view> index;
  std::string_view history = input.substr(2);
  if (indexLength != kNoIndex) {
    index = history.substr(0, indexLength);
    history.remove_prefix(index->size());
  }

  const std::string historyPath = scratch().file(std::string(kAreaName) + ".dup");
  const std::string indexPath = historyPath + ".index";
  scratch().empty();
  writeFile(historyPath, history);
  if (index) writeFile(indexPath, *index);

  const histsweep::PurgeResult dryRun = histsweep::purgeArea(
      host, *config, area, histsweep::PurgeOptions{histsweep::PurgeMode::dryRun, {}, {}});
  if (readFile(historyPath) != history || readFile(indexPath) != index ||
      scratch().names().size() != (index ? 2u : 1u)) {
    violation("a dry run changed, removed or added a file");
  }

  const histsweep::PurgeResult result = histsweep::purgeArea(host, *config, area);
  if (dryRun.outcome != result.outcome || !(dryRun.report == result.report)) {
    violation("the dry run's outcome or report is not the purge's");
  }
  const std::optional<std::string> newHistory = readFile(historyPath);
  const std::optional<std::string> newIndex = readFile(indexPath);

  for (const std::string& name : scratch().names()) {
    if (scratch().file(name) != historyPath && scratch().file(name) != indexPath) {
      violation("a file other than the history and its index was left behind");
    }
  }
  if (result.outcome != histsweep::PurgeOutcome::purged) {
    if (!mayLeaveAlone(history, index.has_value())) {
      violation("a history that can be purged was left alone");
    }
    if (newHistory != history || newIndex != index) {
      violation("a purge that did not purge changed the history or its index");
    }
  } else {
    checkPurged(result, history, newHistory, newIndex);
  }
  scratch().empty();
  return 0;
}
