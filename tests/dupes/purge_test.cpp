#include "dupes/purge.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dupes/dupe_file_names.h"
#include "dupes/purge_batch.h"
#include "platform/host_path.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/history_builder.h"
#include "support/sparse_file.h"
#include "support/temp_dir.h"

namespace histsweep {
namespace {

using testing::HistoryBuilder;
using testing::indexBytes;
using testing::pathExists;
using testing::readWholeFile;
using testing::TestEntry;

constexpr std::uint32_t kNow = 1'700'000'000;
constexpr std::uint32_t kDay = 86400;

std::uint64_t inodeOf(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

unsigned modeOf(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class PurgeTest : public ::testing::Test {
 protected:
  PurgeTest() : host(posixHost()) {
    dir.makeDirectory("dupes");
    config.dupeHistoryDir = dir.path() + "/dupes\\";
    area.areaName = "net.chat";
    area.dupeCheck = DupeCheck::move;
    area.dupeHistory = 7;
    host.setNow(kNow);
  }

  std::string historyPath() const { return dir.file("dupes/net.chat.dup"); }
  std::string indexPath() const { return dir.file("dupes/net.chat.dup.index"); }
  std::string temporaryHistory() const { return historyPath() + ".tmp"; }
  std::string temporaryIndex() const { return historyPath() + ".index.tmp"; }

  void writeFiles(const HistoryBuilder& builder) {
    dir.write("dupes/net.chat.dup", builder.history());
    dir.write("dupes/net.chat.dup.index", builder.index());
  }
  std::string history() const { return readWholeFile(historyPath()); }
  std::string index() const { return readWholeFile(indexPath()); }
  bool noTemporaryFiles() const {
    return !pathExists(temporaryHistory()) && !pathExists(temporaryIndex());
  }

  PurgeResult purge() { return purgeArea(host, config, area); }

  testing::TempDir dir;
  testing::FaultHost host;
  Config config;
  Area area;
};

TEST_F(PurgeTest, KeepsThePacksYoungerThanTheLimitByteForByte) {
  HistoryBuilder old;
  old.packOfSize(kNow - 10 * kDay, 3).packOfSize(kNow - 5 * kDay, 2).packOfSize(kNow - kDay, 4);
  writeFiles(old);

  PurgeResult result = purge();
  ASSERT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
  const std::string expected =
      old.header().substr(0, 8) + testing::uint32Bytes(2) + old.packBytes(1) + old.packBytes(2);
  EXPECT_EQ(history(), expected);
  EXPECT_EQ(index(), indexBytes({12, static_cast<std::uint32_t>(12 + old.packBytes(1).size())}));
  EXPECT_TRUE(noTemporaryFiles());
  EXPECT_EQ(result.report.packsKept, 2u);
  EXPECT_EQ(result.report.packsDropped, 1u);
  EXPECT_EQ(result.report.bytesDropped, old.packBytes(0).size());
  EXPECT_EQ(result.report.bytesKept, old.packBytes(1).size() + old.packBytes(2).size());
  EXPECT_TRUE(result.report.historyRewritten);
  EXPECT_FALSE(result.report.indexRebuilt);
  EXPECT_FALSE(result.report.recovered);
}

TEST_F(PurgeTest, TheAgeLimitIsExclusiveAndFuturePacksAreKept) {
  struct Case {
    std::int32_t dupeHistory;
    std::uint32_t created;
    bool kept;
  };
  const Case cases[] = {
      {7, kNow - 7 * kDay, false},     // exactly the limit: dropped
      {7, kNow - 7 * kDay + 1, true},  // a second younger: kept
      {7, kNow, true},
      {0, kNow, false},     // no age is below 0
      {7, kNow + 1, true},  // created after now: not old
      {0, kNow + 3600, true},
      {7, 0, false},
      {-1, kNow - 10 * kDay, true},  // -1 days is read as 2^32 - 1 days
  };
  for (const Case& c : cases) {
    area.dupeHistory = c.dupeHistory;
    HistoryBuilder old;
    old.packOfSize(c.created, 1).packOfSize(kNow, 1);
    writeFiles(old);
    PurgeResult result = purge();
    ASSERT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
    const std::uint32_t kept = c.kept ? 1 + (c.dupeHistory != 0) : (c.dupeHistory != 0);
    EXPECT_EQ(result.report.packsKept, kept) << c.dupeHistory << " " << c.created;
  }
}

// The limit is dupeHistory days, read as unsigned, in seconds that never wrap: a limit of more
// than 49,710 days (2^32 seconds) keeps every pack, as a negative dupeHistory does; a limit up to
// 49,710 days is the one it always was.
TEST_F(PurgeTest, AnAgeLimitNeverWraps) {
  struct Case {
    std::int64_t now;
    std::int32_t dupeHistory;
    const char* kept;  // for each pack of `ages`: K kept, . dropped
  };
  constexpr std::int64_t kNearNow = kNow;
  // In 2106, where a pack can be 49,710 days old and one created an hour after now still has a
  // creation time of 32 bits.
  constexpr std::int64_t kFarNow = std::int64_t{49710} * kDay + 10'000;
  constexpr std::int64_t kAfterNow = -3600;
  constexpr std::int64_t kLongest = std::int64_t{49710} * kDay;
  // The ages of the packs, in seconds; kAfterNow: created an hour after now.
  const std::vector<std::int64_t> ages = {
      kAfterNow, 0, kDay - 1, kDay, 7 * kDay, 400 * kDay, 19000 * kDay, kLongest - 1, kLongest,
  };
  const Case cases[] = {
      {kNearNow, 0, "K........"},
      {kNearNow, 1, "KKK......"},
      {kNearNow, 7, "KKKK....."},
      {kNearNow, 49710, "KKKKKKK.."},  // the oldest two cannot be had before 2106
      {kNearNow, 49711, "KKKKKKK.."},
      {kNearNow, 50000, "KKKKKKK.."},
      {kNearNow, 2147483647, "KKKKKKK.."},
      {kNearNow, -1, "KKKKKKK.."},
      {kNearNow, -49710, "KKKKKKK.."},
      {kFarNow, 0, "K........"},
      {kFarNow, 7, "KKKK....."},
      {kFarNow, 49710, "KKKKKKKK."},  // exactly 49,710 days old: dropped
      {kFarNow, 49711, "KKKKKKKKK"},
      {kFarNow, 50000, "KKKKKKKKK"},
      {kFarNow, 2147483647, "KKKKKKKKK"},
      {kFarNow, -1, "KKKKKKKKK"},
      {kFarNow, -49710, "KKKKKKKKK"},
  };
  for (const Case& c : cases) {
    host.setNow(c.now);
    area.dupeHistory = c.dupeHistory;
    // Only the packs whose creation time a history can hold: 0 to 2^32 - 1.
    HistoryBuilder old;
    std::string expected;
    std::uint32_t kept = 0;
    for (std::size_t i = 0; i < ages.size(); ++i) {
      const std::int64_t created = c.now - ages[i];
      if (created < 0 || created > std::int64_t{UINT32_MAX}) {
        ASSERT_EQ(c.kept[i], '.') << "case " << c.dupeHistory << " wants a pack it cannot have";
        continue;
      }
      old.packOfSize(static_cast<std::uint32_t>(created), 1 + static_cast<int>(i));
      if (c.kept[i] == 'K') {
        expected += old.packBytes(old.offsets().size() - 1);
        ++kept;
      }
    }
    writeFiles(old);
    const std::string what = std::to_string(c.now) + " " + std::to_string(c.dupeHistory);
    PurgeResult result = purge();
    ASSERT_EQ(result.outcome, PurgeOutcome::purged) << what << ": " << result.error.message();
    EXPECT_EQ(result.report.packsKept, kept) << what;
    EXPECT_EQ(history(), old.header().substr(0, 8) + testing::uint32Bytes(kept) + expected) << what;
  }
}

TEST_F(PurgeTest, WithNoPackKeptTheHistoryIsItsHeaderAndNoIndexRemains) {
  area.dupeHistory = 0;
  HistoryBuilder old(20);
  old.packOfSize(kNow - kDay, 2).packOfSize(kNow - 2, 1);
  writeFiles(old);
  ASSERT_EQ(purge().outcome, PurgeOutcome::purged);
  EXPECT_EQ(history(), HistoryBuilder(20).packCount(0).header());
  EXPECT_FALSE(pathExists(indexPath()));
  EXPECT_TRUE(noTemporaryFiles());
  // Purging that again changes nothing: a history without packs needs no index, and is
  // purged with nothing to drop.
  const PurgeResult again = purge();
  ASSERT_EQ(again.outcome, PurgeOutcome::purged) << again.error.message();
  EXPECT_EQ(again.report.packsKept, 0u);
  EXPECT_FALSE(again.report.indexRebuilt);
  EXPECT_EQ(history(), HistoryBuilder(20).packCount(0).header());
  EXPECT_FALSE(pathExists(indexPath()));
}

TEST_F(PurgeTest, ALongerHeaderSurvivesWholeWithOnlyItsCountChanged) {
  HistoryBuilder old(40, 13);
  old.packOfSize(kNow - 9 * kDay, 1).packOfSize(kNow - kDay, 2);
  writeFiles(old);
  ASSERT_EQ(purge().outcome, PurgeOutcome::purged);
  EXPECT_EQ(history(), HistoryBuilder(40, 13).packCount(1).header() + old.packBytes(1));
  EXPECT_EQ(index(), indexBytes({40}));
}

TEST_F(PurgeTest, AnUnchangedHistoryIsNotRewritten) {
  HistoryBuilder old;
  old.packOfSize(kNow - kDay, 2).packOfSize(kNow, 3);
  writeFiles(old);
  const std::uint64_t historyInode = inodeOf(historyPath());
  const std::uint64_t indexInode = inodeOf(indexPath());
  PurgeResult result = purge();
  ASSERT_EQ(result.outcome, PurgeOutcome::purged);
  EXPECT_FALSE(result.report.historyRewritten);
  EXPECT_EQ(inodeOf(historyPath()), historyInode);
  EXPECT_EQ(inodeOf(indexPath()), indexInode);
  EXPECT_EQ(history(), old.history());
  EXPECT_EQ(host.calls(testing::HostCall::fileWrite), 0);
}

TEST_F(PurgeTest, TheIndexIsRebuiltFromThePackStructure) {
  HistoryBuilder old;
  old.packOfSize(kNow - kDay, 2).packOfSize(kNow - 2 * kDay, 3).packOfSize(kNow, 1);
  const std::string truth = old.index();
  struct Case {
    std::string name;
    std::string index;
  };
  const Case cases[] = {
      {"fewer values", indexBytes({12})},
      {"a value before the pack", indexBytes({12, 13, old.offsets()[2]})},
      {"a value beyond the end", indexBytes({12, 1000000, old.offsets()[2]})},
      {"more values", truth + indexBytes({77})},
      {"three bytes", "abc"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    dir.write("dupes/net.chat.dup", old.history());
    dir.write("dupes/net.chat.dup.index", c.index);
    const std::uint64_t historyInode = inodeOf(historyPath());
    PurgeResult result = purge();
    ASSERT_EQ(result.outcome, PurgeOutcome::purged) << c.name;
    EXPECT_TRUE(result.report.indexRebuilt) << c.name;
    EXPECT_FALSE(result.report.historyRewritten) << c.name;
    EXPECT_EQ(inodeOf(historyPath()), historyInode) << c.name;
    EXPECT_EQ(history(), old.history()) << c.name;
    EXPECT_EQ(index(), truth) << c.name;
    EXPECT_TRUE(noTemporaryFiles()) << c.name;
  }
}

TEST_F(PurgeTest, APackCutShortByTheEndOfTheFileIsTheLastAndGoesWhole) {
  const std::string cut = std::string("\x05\x00\x00\x00\x04", 5);
  for (bool young : {true, false}) {
    HistoryBuilder old;
    old.packOfSize(kNow - 9 * kDay, 1).packOfSize(kNow, 1);
    const std::uint32_t created = young ? kNow - 1 : kNow - 8 * kDay;
    const std::string lastPack = cut + testing::uint32Bytes(created) +
                                 testing::entryBytes(TestEntry{"a", "b", "c", "d"}) +
                                 "\x07"
                                 "abc";
    dir.write("dupes/net.chat.dup", old.packCount(3).history() + lastPack);
    dir.write("dupes/net.chat.dup.index", old.index());
    PurgeResult result = purge();
    ASSERT_EQ(result.outcome, PurgeOutcome::purged);
    const std::string kept = old.packBytes(1) + (young ? lastPack : "");
    EXPECT_EQ(history(), HistoryBuilder().packCount(young ? 2 : 1).header() + kept);
    std::vector<std::uint32_t> offsets{12};
    if (young) offsets.push_back(static_cast<std::uint32_t>(12 + old.packBytes(1).size()));
    EXPECT_EQ(index(), indexBytes(offsets));
  }
}

TEST_F(PurgeTest, CountsInTheHeaderGiveWayToThePacksThere) {
  HistoryBuilder old;
  old.packOfSize(kNow, 1).packOfSize(kNow - 9 * kDay, 1).packOfSize(kNow, 2);
  // A pack header cut short at the end is where a writer died: it is dropped.
  const std::string tail("\x01\x00\x00", 3);
  for (std::uint32_t promised : {1u, 3u, 9u}) {
    dir.write("dupes/net.chat.dup", old.packCount(promised).history() + tail);
    dir.write("dupes/net.chat.dup.index", old.index());
    PurgeResult result = purge();
    ASSERT_EQ(result.outcome, PurgeOutcome::purged);
    EXPECT_EQ(history(),
              HistoryBuilder().packCount(2).header() + old.packBytes(0) + old.packBytes(2))
        << promised;
    EXPECT_EQ(result.report.bytesDropped, old.packBytes(1).size() + tail.size());
  }
}

TEST_F(PurgeTest, PacksLargerThanTheReadBufferAreStreamed) {
  HistoryBuilder old;
  old.packOfSize(kNow - 9 * kDay, 30000, 60).packOfSize(kNow, 40000, 200).packOfSize(kNow, 3);
  writeFiles(old);
  ASSERT_GT(old.packBytes(1).size(), 4u << 20);
  ASSERT_EQ(purge().outcome, PurgeOutcome::purged);
  EXPECT_EQ(history(),
            HistoryBuilder().packCount(2).header() + old.packBytes(1) + old.packBytes(2));
  EXPECT_EQ(index(), indexBytes({12, static_cast<std::uint32_t>(12 + old.packBytes(1).size())}));
}

// A run of kept packs longer than a writeback step (8 MiB), between two dropped packs, must come
// out whole and in its place.
TEST_F(PurgeTest, ARunOfKeptPacksLongerThanAWritebackStepComesOutWhole) {
  HistoryBuilder old;
  old.packOfSize(kNow - 9 * kDay, 5)
      .packOfSize(kNow, 40000, 150)
      .packOfSize(kNow, 40000, 150)
      .packOfSize(kNow - 9 * kDay, 7)
      .packOfSize(kNow, 3);
  writeFiles(old);
  const std::string run = old.packBytes(1) + old.packBytes(2);
  ASSERT_GT(run.size(), 9u << 20);
  ASSERT_EQ(purge().outcome, PurgeOutcome::purged);
  EXPECT_EQ(history(), HistoryBuilder().packCount(3).header() + run + old.packBytes(4));
  const auto first = static_cast<std::uint32_t>(12 + old.packBytes(1).size());
  EXPECT_EQ(index(), indexBytes({12, first, static_cast<std::uint32_t>(12 + run.size())}));
}

// A history that lost its index is purged like any other and given a new index from its own
// packs, the index taking the history's mode; one that makes no sense is left as it is.
TEST_F(PurgeTest, AHistoryWithoutAnIndexIsPurgedAndGivenOneWhenItIsUnderstood) {
  HistoryBuilder old;
  old.packOfSize(kNow - 9 * kDay, 1).packOfSize(kNow - kDay, 2);
  dir.write("dupes/net.chat.dup", old.history());
  ASSERT_EQ(::chmod(historyPath().c_str(), 0640), 0);
  const PurgeResult result = purge();
  ASSERT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
  EXPECT_TRUE(result.report.indexRebuilt);
  EXPECT_EQ(result.report.packsDropped, 1u);
  EXPECT_EQ(history(), HistoryBuilder().packCount(1).header() + old.packBytes(1));
  EXPECT_EQ(index(), indexBytes({12}));
  EXPECT_EQ(modeOf(indexPath()), 0640u);
  EXPECT_TRUE(noTemporaryFiles());

  const std::string nonsense("\x0A\x00\x00\x02\x09\x00\x00\x00\x01\x00\x00\x00", 12);
  std::remove(indexPath().c_str());
  dir.write("dupes/net.chat.dup", nonsense);
  const PurgeResult skipped = purge();
  EXPECT_EQ(skipped.outcome, PurgeOutcome::skipped);
  EXPECT_EQ(skipped.reason, PurgeReason::noIndex);
  EXPECT_EQ(skipped.report.packsKept, 0u);
  EXPECT_EQ(history(), nonsense);
  EXPECT_FALSE(pathExists(indexPath()));
  EXPECT_TRUE(noTemporaryFiles());
}

TEST_F(PurgeTest, AreasWithoutHistoryOrDupeDirectoryAreLeftAlone) {
  HistoryBuilder old;
  old.packOfSize(kNow - 9 * kDay, 1);
  dir.write("dupes/net.chat.dup.index", old.index());
  EXPECT_EQ(purge().reason, PurgeReason::noHistory);  // the index stays
  EXPECT_EQ(index(), old.index());

  Config noDirectory;
  EXPECT_EQ(purgeArea(host, noDirectory, area).reason, PurgeReason::noDupeDirectory);
  using testing::HostCall;
  for (HostCall call : {HostCall::openFile, HostCall::renameFile, HostCall::exchangeFiles,
                        HostCall::removeFile, HostCall::syncDirectory}) {
    EXPECT_EQ(host.calls(call), 0) << testing::hostCallName(call);
  }
}

TEST_F(PurgeTest, ADosFileAreaUsesItsShortNames) {
  area.dosFile = true;
  area.fileName = "C:\\MSGBASE\\LOCTALK";
  HistoryBuilder old;
  old.packOfSize(kNow - 9 * kDay, 1).packOfSize(kNow, 1);
  dir.write("dupes/loctalk.dup", old.history());
  dir.write("dupes/loctalk.idx", old.index());
  ASSERT_EQ(purge().outcome, PurgeOutcome::purged);
  EXPECT_EQ(readWholeFile(dir.file("dupes/loctalk.dup")),
            HistoryBuilder().packCount(1).header() + old.packBytes(1));
  EXPECT_EQ(readWholeFile(dir.file("dupes/loctalk.idx")), indexBytes({12}));
  EXPECT_FALSE(pathExists(dir.file("dupes/loctalk.dup.tmp")));
  EXPECT_FALSE(pathExists(dir.file("dupes/loctalk.dup.index.tmp")));
}

TEST_F(PurgeTest, LeftoversOfAnInterruptedPurgeAreRecovered) {
  HistoryBuilder old;
  old.packOfSize(kNow - 9 * kDay, 1).packOfSize(kNow, 2);
  const std::string expected = HistoryBuilder().packCount(1).header() + old.packBytes(1);
  struct Case {
    std::string name;
    bool history, index, temporaryHistory, temporaryIndex;
  };
  const Case cases[] = {
      // The index moved aside while an earlier purge worked, and it died.
      {"index under the temporary name", true, false, false, true},
      {"both index names", true, true, false, true},
      // An earlier purge removed the history before renaming its new one into place.
      {"history only under the temporary name", false, false, true, true},
      {"an unfinished temporary history", true, true, true, false},
      {"an unfinished copy and no index", true, false, true, false},
  };
  for (const Case& c : cases) {
    for (const std::string& path :
         {historyPath(), indexPath(), temporaryHistory(), temporaryIndex()}) {
      std::remove(path.c_str());
    }
    if (c.history) dir.write("dupes/net.chat.dup", old.history());
    if (c.index) dir.write("dupes/net.chat.dup.index", old.index());
    if (c.temporaryHistory) {
      dir.write("dupes/net.chat.dup.tmp", c.history ? "half written" : old.history());
    }
    if (c.temporaryIndex) dir.write("dupes/net.chat.dup.index.tmp", old.index());
    PurgeResult result = purge();
    ASSERT_EQ(result.outcome, PurgeOutcome::purged) << c.name << result.error.message();
    EXPECT_TRUE(result.report.recovered) << c.name;
    EXPECT_EQ(history(), expected) << c.name;
    EXPECT_EQ(index(), indexBytes({12})) << c.name;
    EXPECT_TRUE(noTemporaryFiles()) << c.name;
  }
}

TEST_F(PurgeTest, FilesThatCannotBeUnderstoodAreLeftUntouched) {
  const std::string index = indexBytes({12});
  const std::string cases[] = {
      "",
      std::string("\x0C\x00", 2),
      std::string("\x0A\x00\x00\x02\x09\x00\x00\x00\x01\x00\x00\x00", 12),
      std::string("\x0C\x00\x00\x02\x08\x00\x00\x00\x01\x00\x00\x00", 12),
      std::string("\x00\x01\x00\x02\x09\x00\x00\x00\x01\x00\x00\x00", 12),
      // Pack headers larger than all the packs: read as one cut-short header, the whole
      // history would be dropped.
      std::string("\x0C\x00\x00\x02\xF0\xFF\xFF\xFF\x02\x00\x00\x00", 12) +
          HistoryBuilder().packOfSize(kNow, 3).packOfSize(kNow, 2).history().substr(12),
  };
  for (const std::string& bytes : cases) {
    dir.write("dupes/net.chat.dup", bytes);
    dir.write("dupes/net.chat.dup.index", index);
    PurgeResult result = purge();
    EXPECT_EQ(result.outcome, PurgeOutcome::failed) << bytes.size();
    EXPECT_EQ(result.error.kind(), Status::Kind::corrupt);
    EXPECT_NE(result.error.message().find("net.chat.dup"), std::string::npos);
    EXPECT_EQ(history(), bytes);
    EXPECT_EQ(this->index(), index);
    EXPECT_TRUE(noTemporaryFiles());
  }
}

// A history or an index with a hole before its end is refused as not understood, by the purge
// and the dry run alike, before a byte of the history is read: a sparse history of terabytes
// would otherwise be read for hours under its lock. The message names the file and the byte the
// hole begins at, as the file system tells it.
class PurgeHoleTest : public PurgeTest {
 protected:
  PurgeHoleTest() {
    old.packOfSize(kNow - 10 * kDay, 3).packOfSize(kNow - kDay, 2);
    writeFiles(old);
  }

  // Purges (or only looks, in a dry run) and checks the refusal of `path`, `size` bytes long,
  // with the files as they were: each the same size, its pieces where they were, its hole not
  // filled.
  void expectRefused(PurgeMode mode, const std::string& what, const std::string& path,
                     std::uint64_t size, const std::vector<testing::FilePiece>& pieces) {
    const bool dryRun = mode == PurgeMode::dryRun;
    const std::string other = path == historyPath() ? indexPath() : historyPath();
    const std::string otherBytes = readWholeFile(other);
    const std::optional<std::uint64_t> hole = testing::firstHoleOf(path);
    ASSERT_TRUE(hole.has_value() && *hole < size) << what;
    const int readsBefore = host.calls(testing::HostCall::fileRead);

    const PurgeResult result = purgeArea(host, config, area, PurgeOptions{mode, {}, {}});
    const std::string context = what + (dryRun ? " (dry run)" : "");
    EXPECT_EQ(result.outcome, PurgeOutcome::failed) << context;
    EXPECT_EQ(result.reason, PurgeReason::notUnderstood) << context;
    EXPECT_EQ(result.error.message(), hostPath(path) +
                                          ": a hole (a range never written) begins at byte " +
                                          std::to_string(*hole) + ", before the end at byte " +
                                          std::to_string(size) + "; a tosser never leaves one")
        << context;
    EXPECT_EQ(result.report, PurgeReport{}) << context;
    if (path == historyPath()) {
      EXPECT_EQ(host.calls(testing::HostCall::fileRead), readsBefore) << context;
    }
    EXPECT_EQ(std::filesystem::file_size(path), size) << context;
    EXPECT_EQ(testing::firstHoleOf(path), hole) << context;
    for (const testing::FilePiece& piece : pieces) {
      EXPECT_EQ(testing::readBytesUncached(path, piece.offset, piece.bytes.size()), piece.bytes)
          << context;
    }
    EXPECT_EQ(readWholeFile(other), otherBytes) << context;
    EXPECT_TRUE(noTemporaryFiles()) << context;
  }

  HistoryBuilder old;
};

TEST_F(PurgeHoleTest, AHistoryOrIndexWithAHoleBeforeItsEndIsNotUnderstood) {
  constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;
  constexpr std::uint64_t kSixtyFourTebibytes = std::uint64_t{64} << 40;
  struct Case {
    const char* what;
    bool inHistory;  // else in the index
    std::vector<testing::FilePiece> pieces;
    std::uint64_t size;
  };
  const std::string history = old.history();
  const std::string index = old.index();
  const Case cases[] = {
      {"history, a hole in the middle",
       true,
       {{0, history}, {kMebibyte, old.packBytes(1)}},
       kMebibyte + old.packBytes(1).size()},
      {"history, a hole at the end", true, {{0, history}}, kMebibyte},
      {"history of 64 TiB, nearly all hole", true, {{0, history}}, kSixtyFourTebibytes},
      {"index, a hole in the middle",
       false,
       {{0, index}, {kMebibyte, index.substr(0, 4)}},
       kMebibyte + 4},
      {"index, a hole at the end", false, {{0, index}}, kMebibyte},
  };
  for (const Case& c : cases) {
    writeFiles(old);
    const std::string path = c.inHistory ? historyPath() : indexPath();
    if (!testing::writeSparseFile(path, c.pieces, c.size)) {
      std::printf("%s: skipped, the file system here has no files that large\n", c.what);
      continue;
    }
    if (!testing::takesLessRoomThanItsSize(path)) {
      GTEST_SKIP() << "the file system here allocates the holes of a file";
    }
    for (PurgeMode mode : {PurgeMode::dryRun, PurgeMode::purge}) {
      expectRefused(mode, c.what, path, c.size, c.pieces);
    }
  }
}

// On ext4 a range allocated and never written counts as a hole, which a tosser never leaves
// either; where the file system counts it as data it reads as zero bytes, empty packs that the
// purge drops.
TEST_F(PurgeHoleTest, ARangeAllocatedAndNeverWrittenIsAHoleWhereTheFileSystemSaysSo) {
  const std::string written = old.history();
  constexpr std::uint64_t kAllocated = 65536;
  if (!testing::allocateUnwritten(historyPath(), written.size(), kAllocated)) {
    GTEST_SKIP() << "the file system here cannot allocate a range without writing it";
  }
  const std::uint64_t size = written.size() + kAllocated;
  const std::optional<std::uint64_t> hole = testing::firstHoleOf(historyPath());
  ASSERT_TRUE(hole.has_value());
  if (testing::onExt4(historyPath())) {
    EXPECT_LT(*hole, size) << "ext4 counts a range allocated and never written as a hole";
  }
  if (*hole < size) {
    for (PurgeMode mode : {PurgeMode::dryRun, PurgeMode::purge}) {
      expectRefused(mode, "allocated, never written", historyPath(), size, {{0, written}});
    }
    return;
  }
  const PurgeResult result = purge();
  EXPECT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
  EXPECT_EQ(history().substr(12, old.packBytes(1).size()), old.packBytes(1));
}

// The new history cannot be made durable where the file system's sync does not serve (as on
// FUSE) and each file is synced by itself.
TEST_F(PurgeTest, AFailureLeavesEverythingAsItWasAndNamesTheFile) {
  HistoryBuilder old;
  old.packOfSize(kNow - 9 * kDay, 1).packOfSize(kNow, 2);
  writeFiles(old);
  host.failCall(testing::HostCall::syncFileSystem, 1, EOPNOTSUPP);
  host.failCall(testing::HostCall::fileSync, 1, ENOSPC);
  PurgeResult result = purge();
  EXPECT_EQ(result.outcome, PurgeOutcome::failed);
  EXPECT_EQ(result.error.errorNumber(), ENOSPC);
  EXPECT_NE(result.error.message().find("net.chat.dup.tmp"), std::string::npos);
  EXPECT_NE(result.error.message().find("No space left on device"), std::string::npos);
  EXPECT_EQ(history(), old.history());
  EXPECT_EQ(index(), old.index());
  EXPECT_TRUE(noTemporaryFiles());
}

// The dosFile area's index of a shared history, left only under its own temporary name by an
// interrupted purge, is put back under its name: the same file, not a new one, and the area is
// purged on it although no index stands at either name. Beside its original, the same name is an
// unfinished copy and goes.
TEST_F(PurgeTest, TheDosFileIndexOfASharedHistoryIsRecoveredFromItsOwnTemporaryName) {
  Area dosArea;
  dosArea.areaName = "dos.chat";
  dosArea.dupeCheck = DupeCheck::move;
  dosArea.dupeHistory = 7;
  dosArea.dosFile = true;
  dosArea.fileName = "C:\\MSG\\NET.CHAT";
  HistoryBuilder young;
  young.packOfSize(kNow - kDay, 2).packOfSize(kNow, 1);
  const std::string dosIndex = dir.file("dupes/net.chat.idx");
  const std::string temporaryDosIndex = dosIndex + ".tmp";
  std::unique_ptr<Directory> directory = openDupeDirectory(host, *config.dupeHistoryDir);

  dir.write("dupes/net.chat.dup", young.history());
  dir.write("dupes/net.chat.idx.tmp", young.index());
  // A mode of its own tells the leftover from a new index, which takes the history's.
  ASSERT_EQ(::chmod(historyPath().c_str(), 0644), 0);
  ASSERT_EQ(::chmod(temporaryDosIndex.c_str(), 0600), 0);
  const std::uint64_t leftover = inodeOf(temporaryDosIndex);
  PurgeResult result = purgeSharedHistory(host, *directory, {&area, &dosArea});
  ASSERT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
  EXPECT_TRUE(result.report.recovered);
  EXPECT_EQ(inodeOf(dosIndex), leftover);
  EXPECT_EQ(modeOf(dosIndex), 0600u);
  EXPECT_EQ(readWholeFile(dosIndex), young.index());
  EXPECT_EQ(index(), young.index());  // the plain area's index, created
  EXPECT_FALSE(pathExists(temporaryDosIndex));
  EXPECT_TRUE(noTemporaryFiles());

  dir.write("dupes/net.chat.idx.tmp", "half");
  result = purgeSharedHistory(host, *directory, {&dosArea, &area});
  ASSERT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
  EXPECT_TRUE(result.report.recovered);
  EXPECT_EQ(inodeOf(dosIndex), leftover);
  EXPECT_EQ(modeOf(dosIndex), 0600u);
  EXPECT_FALSE(pathExists(temporaryDosIndex));
  EXPECT_EQ(history(), young.history());
}

// Something that writes a history without its lock (its owner, say) while a purge holds the lock:
// the purge takes the history's size once, right after the lock, reads nothing at or past it,
// and puts nothing in place once a file is no longer that size or no longer the file under its
// name. The gap it is given is the recovery of an index left under its temporary name, a rename
// and a directory sync after the lock is held.
class PurgeChangedWhilePurgedTest : public PurgeTest {
 protected:
  PurgeChangedWhilePurgedTest() {
    old.packOfSize(kNow - 10 * kDay, 3).packOfSize(kNow - kDay, 2);
    dir.write("dupes/net.chat.dup", old.history());
    dir.write("dupes/net.chat.dup.index.tmp", old.index());
  }

  HistoryBuilder old;
};

TEST_F(PurgeChangedWhilePurgedTest, ReadsOnlyTheSizeTakenUnderTheLockAndPutsNothingInPlace) {
  struct Case {
    const char* what;
    std::function<void(const std::string& history)> change;
    std::string message;
  };
  const std::uint64_t size = old.history().size();
  const Case cases[] = {
      {"grown by a kept pack",
       [this](const std::string& history) {
         std::FILE* file = std::fopen(history.c_str(), "ab");
         const std::string pack = HistoryBuilder().packOfSize(kNow, 2).history().substr(12);
         std::fwrite(pack.data(), 1, pack.size(), file);
         std::fclose(file);
       },
       " bytes under the history's lock and has "},
      {"grown to 8 TiB",
       [](const std::string& history) {
         ASSERT_EQ(::truncate(history.c_str(), std::int64_t{8} << 40), 0);
       },
       " bytes under the history's lock and has "},
      {"shrunk to its header",
       [](const std::string& history) { ASSERT_EQ(::truncate(history.c_str(), 12), 0); },
       " changed while it was purged: "},
      {"replaced by another file",
       [this](const std::string& history) {
         ASSERT_EQ(std::rename(history.c_str(), (history + ".aside").c_str()), 0);
         dir.write("dupes/net.chat.dup", old.history());
       },
       " changed while it was purged: another file stands under its name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("dupes/net.chat.dup", old.history());
    std::filesystem::remove(indexPath());
    std::filesystem::remove(historyPath() + ".aside");
    dir.write("dupes/net.chat.dup.index.tmp", old.index());
    if (std::string(c.what) == "grown to 8 TiB" &&
        !testing::writeSparseFile(dir.file("dupes/probe"), {}, std::uint64_t{8} << 40)) {
      std::printf("%s: not run, the file system here has no files that large\n", c.what);
      continue;
    }
    std::filesystem::remove(dir.file("dupes/probe"));
    testing::FaultHost watched(posixHost());
    watched.setNow(kNow);
    // The recovery's rename of the index is the first rename of the purge.
    bool changed = false;
    watched.setBeforeCall([&](testing::HostCall call, int) {
      if (call != testing::HostCall::renameFile || changed) return;
      changed = true;
      c.change(historyPath());
    });
    std::uint64_t farthest = 0;
    watched.setReadObserver(
        [&](const std::string& path, std::uint64_t offset, std::uint64_t length) {
          if (path.ends_with("net.chat.dup")) farthest = std::max(farthest, offset + length);
        });
    const std::uint64_t changedSize = [&] {
      const PurgeResult result = purgeArea(watched, config, area);
      EXPECT_TRUE(changed);
      EXPECT_EQ(result.outcome, PurgeOutcome::failed) << result.error.message();
      EXPECT_EQ(result.reason, PurgeReason::changedWhilePurged) << result.error.message();
      EXPECT_NE(result.error.message().find(c.message), std::string::npos)
          << result.error.message();
      EXPECT_EQ(result.report.packsKept, 0u);
      EXPECT_TRUE(result.report.recovered);
      return std::filesystem::file_size(historyPath());
    }();
    EXPECT_LE(farthest, size) << "read past the size taken under the lock";
    EXPECT_TRUE(noTemporaryFiles());
    EXPECT_EQ(index(), old.index());  // recovered, and nothing more
    EXPECT_NE(changedSize, 0u);
  }
}

// On real files, in a child that the test ends should it read on: a history that its owner grows
// to 1 TiB (sparse) in the gap fails within seconds, and the next area of the batch is purged.
TEST_F(PurgeChangedWhilePurgedTest, AHistoryGrownToATebibyteFailsAtOnceAndTheNextAreaIsPurged) {
  constexpr std::uint64_t kTebibyte = std::uint64_t{1} << 40;
  if (!testing::writeSparseFile(dir.file("dupes/probe"), {}, kTebibyte)) {
    GTEST_SKIP() << "the file system here has no files that large";
  }
  std::filesystem::remove(dir.file("dupes/probe"));
  Area next;
  next.areaName = "su.general";
  next.dupeCheck = DupeCheck::move;
  next.dupeHistory = 7;
  dir.write("dupes/su.general.dup", old.history());
  dir.write("dupes/su.general.dup.index", old.index());

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    testing::FaultHost watched(posixHost());
    watched.setNow(kNow);
    bool grown = false;
    watched.setBeforeCall([&](testing::HostCall call, int) {
      if (call == testing::HostCall::renameFile && !grown) {
        grown = ::truncate(historyPath().c_str(), static_cast<off_t>(kTebibyte)) == 0;
      }
    });
    std::vector<PurgeResult> results;
    {
      std::unique_ptr<Directory> directory = openDupeDirectory(watched, *config.dupeHistoryDir);
      PurgeBatch batch(watched, *directory, PurgeBatchOptions{});
      const auto done = [&](const PurgeResult& result) { results.push_back(result); };
      batch.add({&area}, area.dupeHistory, done);
      batch.add({&next}, next.dupeHistory, done);
    }
    const bool expected = grown && results.size() == 2 &&
                          results[0].reason == PurgeReason::changedWhilePurged &&
                          results[1].outcome == PurgeOutcome::purged;
    ::_exit(expected ? 0 : 1);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      FAIL() << "the purge was still reading after a minute";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the grown history did not fail, or the next area was not "
                                       "purged";
  EXPECT_EQ(std::filesystem::file_size(historyPath()), kTebibyte);
  EXPECT_TRUE(noTemporaryFiles());
  const std::string purged = old.header().substr(0, 8) + testing::uint32Bytes(1) + old.packBytes(1);
  EXPECT_EQ(readWholeFile(dir.file("dupes/su.general.dup")), purged);
  EXPECT_EQ(readWholeFile(dir.file("dupes/su.general.dup.index")), indexBytes({12}));
}

}  // namespace
}  // namespace histsweep
