// Real processes racing on one dupe history: purges of the area and tossers adding packs, all
// at once. Afterwards no pack a tosser added is lost, no file is corrupt, and one more purge
// leaves exactly the young packs with a true index and no temporary file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "dupes/dupe_file.h"
#include "dupes/dupe_file_names.h"
#include "dupes/purge.h"
#include "platform/host_path.h"
#include "platform/posix_host.h"
#include "support/history_builder.h"
#include "support/temp_dir.h"

namespace histsweep {
namespace {

constexpr int kMaxRounds = 300;
constexpr auto kTimeBound = std::chrono::seconds(20);
constexpr int kMinRounds = 20;
constexpr int kPurgers = 2;
constexpr int kTossers = 2;
constexpr int kPacksPerTosser = 3;
constexpr int kPurgesPerPurger = 3;
constexpr std::uint32_t kDay = 86400;

// The history holds exactly these packs, each a run of entries, in some order, and every index
// value is where a pack begins.
struct HistoryContents {
  bool understood = false;
  std::uint32_t packCount = 0;
  std::vector<std::vector<std::string>> packs;  // the fromName of each entry
  bool indexTrue = false;
};

HistoryContents readContents(Host& host, const std::string& history, const std::string& index) {
  HistoryContents contents;
  std::unique_ptr<File> file;
  std::uint64_t size = 0;
  DupeHeader header;
  if (!host.openFile(history, FileMode::read, &file).isOk() || !file->size(&size).isOk() ||
      !readDupeHeader(*file, size, history, &header).isOk()) {
    return contents;
  }
  contents.packCount = header.packCount;
  // Walk the packs by their entries, as the format defines them.
  const std::string bytes = testing::readWholeFile(hostPath(history));
  std::vector<std::uint32_t> offsets;
  std::size_t at = header.headerSize;
  while (at + header.packHeaderSize <= bytes.size()) {
    offsets.push_back(static_cast<std::uint32_t>(at));
    const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const DupePack pack = decodePackHeader(raw + at);
    at += header.packHeaderSize;
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < pack.entryCount; ++i) {
      std::string strings[4];
      for (std::string& text : strings) {
        if (at >= bytes.size()) return contents;  // cut short: not understood
        const std::size_t length = raw[at++];
        if (at + length > bytes.size()) return contents;
        text = bytes.substr(at, length);
        at += length;
      }
      names.push_back(strings[0]);
    }
    contents.packs.push_back(names);
  }
  contents.understood = at == bytes.size();
  contents.indexTrue = testing::readWholeFile(hostPath(index)) == testing::indexBytes(offsets);
  return contents;
}

class HistoryRaceTest : public ::testing::Test {
 protected:
  HistoryRaceTest() {
    dir.makeDirectory("dupes");
    config.dupeHistoryDir = dir.path() + "/dupes\\";
    area.areaName = "race.area";
    area.dupeCheck = DupeCheck::move;
    area.dupeHistory = 7;
    names = *dupeFileNames(config, area);
  }

  // A fresh history: one old pack and one young one.
  void putHistory(std::uint32_t now) {
    testing::HistoryBuilder builder;
    builder.pack(now - 30 * kDay, {{"old", "", "", "1"}})
        .pack(now - kDay, {{"young", "", "", "2"}});
    dir.write("dupes/race.area.dup", builder.history());
    dir.write("dupes/race.area.dup.index", builder.index());
  }

  // In a child: waits for the start, then purges or tosses, and ends with 0 when every call
  // succeeded.
  [[noreturn]] void child(int startPipe, bool purger, int number, int round) {
    char go = 0;
    if (::read(startPipe, &go, 1) != 1) ::_exit(3);
    Host& host = posixHost();
    bool allWell = true;
    if (purger) {
      for (int i = 0; i < kPurgesPerPurger; ++i) {
        allWell &= purgeArea(host, config, area).outcome != PurgeOutcome::failed;
      }
    } else {
      for (int pack = 0; pack < kPacksPerTosser; ++pack) {
        const std::string from = "tosser " + std::to_string(number) + " pack " +
                                 std::to_string(pack) + " round " + std::to_string(round);
        DupeEntry entry(from, "All", "Subject", "2:5020/1 1");
        const DupeEntry* entries[] = {&entry};
        allWell &= addDupePack(host, config, area, names.history, entries) == 0;
      }
    }
    ::_exit(allWell ? 0 : 1);
  }

  testing::TempDir dir;
  Config config;
  Area area;
  DupeFileNames names;
};

TEST_F(HistoryRaceTest, PurgesAndTossersAtOnceLoseNoPack) {
  const auto started = std::chrono::steady_clock::now();
  int rounds = 0;
  for (; rounds < kMaxRounds && std::chrono::steady_clock::now() - started < kTimeBound; ++rounds) {
    SCOPED_TRACE(::testing::Message() << "round " << rounds);
    const auto now = static_cast<std::uint32_t>(posixHost().now());
    putHistory(now);
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kPurgers + kTossers; ++i) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(start[1]);
        child(start[0], i < kPurgers, i, rounds);
      }
      children.push_back(pid);
    }
    ::close(start[0]);
    const std::string go(children.size(), 'g');
    ASSERT_EQ(::write(start[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
    ::close(start[1]);
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
    }

    // Whatever order the races took, the history is whole and holds every added pack.
    HistoryContents during = readContents(posixHost(), names.history, names.index);
    ASSERT_TRUE(during.understood);
    EXPECT_EQ(during.packCount, during.packs.size());
    std::map<std::string, int> seen;
    for (const auto& pack : during.packs) {
      for (const std::string& from : pack) ++seen[from];
    }
    for (int tosser = kPurgers; tosser < kPurgers + kTossers; ++tosser) {
      for (int pack = 0; pack < kPacksPerTosser; ++pack) {
        const std::string from = "tosser " + std::to_string(tosser) + " pack " +
                                 std::to_string(pack) + " round " + std::to_string(rounds);
        EXPECT_EQ(seen[from], 1) << from;
      }
    }
    EXPECT_EQ(seen["young"], 1);

    // One more purge on its own: only young packs, a true index, nothing left behind.
    ASSERT_EQ(purgeArea(posixHost(), config, area).outcome, PurgeOutcome::purged);
    HistoryContents after = readContents(posixHost(), names.history, names.index);
    ASSERT_TRUE(after.understood);
    EXPECT_TRUE(after.indexTrue);
    EXPECT_EQ(after.packs.size(), 1u + kTossers * kPacksPerTosser);
    for (const std::string& temporary : {names.temporaryHistory, names.temporaryIndex}) {
      EntryKind kind = EntryKind::file;
      ASSERT_TRUE(posixHost().entryKind(temporary, &kind).isOk());
      EXPECT_EQ(kind, EntryKind::none) << temporary;
    }
    if (HasFailure()) break;
  }
  RecordProperty("rounds", rounds);
  std::printf("%d rounds of %d purgers and %d tossers\n", rounds, kPurgers, kTossers);
  EXPECT_GE(rounds, kMinRounds);
}

}  // namespace
}  // namespace histsweep
