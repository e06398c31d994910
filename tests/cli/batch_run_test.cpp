// Whole-program walks over many areas, which histSweep purges in batches: every area's lines come
// in definition order and say what happened to it, whatever batch it fell in, under a low limit of
// open files and with a history whose lock another process holds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "cli/purge_case.h"
#include "cli/report_fields.h"
#include "support/history_builder.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

namespace fs = std::filesystem;

class BatchRunTest : public ::testing::Test {
 protected:
  BatchRunTest() : now(static_cast<std::uint32_t>(std::time(nullptr))), old(oldThenYoung(now)) {
    dir.makeDirectory("dupes");
    std::string config = kConfigHead;
    for (int i = 0; i < kAreas; ++i) config += areaLine(name(i));
    dir.write("config", config);
  }

  static std::string name(int i) { return "area." + std::to_string(i); }
  std::string history(int i) const { return dir.file("dupes/" + name(i) + ".dup"); }

  // Every area gets the history with a pack to drop, except every fifth, which has none.
  void writeHistories() {
    for (int i = 0; i < kAreas; ++i) {
      if (i % 5 == 4) continue;
      dir.write("dupes/" + name(i) + ".dup", old.history());
      dir.write("dupes/" + name(i) + ".dup.index", old.index());
    }
  }

  // What --verbose prints for every area, `failing` failed as locked.
  std::string expectedLines(int failing = -1) const {
    std::string lines;
    for (int i = 0; i < kAreas; ++i) {
      lines += name(i) + "\n";
      if (i % 5 == 4) {
        lines +=
            "  dry-run=no outcome=skip kept-packs=0 kept-bytes=0 dropped-packs=0 "
            "dropped-bytes=0 recovered=no index-rebuilt=no reason=no-history file=dupes/" +
            name(i) + ".dup\n";
      } else if (i == failing) {
        lines +=
            "  dry-run=no outcome=fail kept-packs=0 kept-bytes=0 dropped-packs=0 "
            "dropped-bytes=0 recovered=no index-rebuilt=no reason=locked\n";
      } else {
        lines += "  dry-run=no outcome=purge kept-packs=1 kept-bytes=" +
                 std::to_string(old.packBytes(1).size()) +
                 " dropped-packs=1 dropped-bytes=" + std::to_string(old.packBytes(0).size()) +
                 " recovered=no index-rebuilt=no reason=none\n";
      }
    }
    return lines;
  }

  void expectPurged(int i, const std::string& shown) const {
    const auto [purgedHistory, purgedIndex] = keptPacks(old, {1});
    if (i % 5 == 4) {
      EXPECT_FALSE(fs::exists(history(i))) << shown;
      return;
    }
    EXPECT_EQ(readWholeFile(history(i)), purgedHistory) << name(i) << ", " << shown;
    EXPECT_EQ(readWholeFile(history(i) + ".index"), purgedIndex) << name(i) << ", " << shown;
    EXPECT_FALSE(fs::exists(history(i) + ".tmp")) << name(i) << ", " << shown;
    EXPECT_FALSE(fs::exists(history(i) + ".index.tmp")) << name(i) << ", " << shown;
  }

  ProgramRun run(const std::vector<std::string>& arguments, const Launch& launch = {}) {
    return runProgram(HISTSWEEP_BINARY, arguments, dir.path(), baseEnvironment(), launch);
  }

  static constexpr int kAreas = 40;
  std::uint32_t now;
  HistoryBuilder old;
  TempDir dir;
};

// Under `ulimit -n 64` a batch holds at most 16 files: a handful of histories at a time. A walk
// that held every history of the run open at once would run out of descriptors.
TEST_F(BatchRunTest, ALowLimitOfOpenFilesMakesSmallBatchesAndEveryAreaIsPurgedInOrder) {
  for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{64}}) {
    const std::string shown = "limit " + std::to_string(limit);
    writeHistories();
    Launch launch;
    launch.openFileLimit = limit;
    launch.openFileLimitIsHard = true;
    const ProgramRun result = run({"--verbose"}, launch);
    const std::string expected = kBanner + expectedLines();
    EXPECT_EQ(result.standardOutput.substr(0, expected.size()), expected) << shown;
    const auto fields = reportFields(result.standardOutput);
    EXPECT_EQ(fields.at("totals:").at("purged"), "32") << shown;
    EXPECT_EQ(fields.at("totals:").at("failed"), "0") << shown;
    EXPECT_EQ(result.standardError, "") << shown;
    EXPECT_EQ(result.status, 0) << shown;
    for (int i = 0; i < kAreas; ++i) expectPurged(i, shown);
  }
}

// A history whose lock is not free when its batch reaches it is purged alone after the batch,
// waiting as --lock-timeout allows, and its lines still come in its place.
TEST_F(BatchRunTest, AnAreaWhoseLockIsHeldIsPurgedAfterItsBatchAndReportedInItsPlace) {
  constexpr int kHeld = 12;
  struct Case {
    const char* timeout;
    bool released;  // the holder lets go within the timeout
  };
  for (const Case& c : {Case{"0", false}, Case{"20", true}}) {
    const std::string shown = std::string("--lock-timeout ") + c.timeout;
    writeHistories();
    auto tosser = std::make_unique<LockHolder>(history(kHeld), LockKind::exclusive);
    ASSERT_TRUE(tosser->holds());
    if (c.released) tosser->releaseAfter(std::chrono::milliseconds(300));
    const ProgramRun result = run({"--verbose", "--lock-timeout", c.timeout});
    const std::string expected = kBanner + expectedLines(c.released ? -1 : kHeld);
    EXPECT_EQ(result.standardOutput.substr(0, expected.size()), expected) << shown;
    EXPECT_EQ(result.status, c.released ? 0 : 1) << shown;
    for (int i = 0; i < kAreas; ++i) {
      if (i == kHeld && !c.released) {
        EXPECT_EQ(readWholeFile(history(i)), old.history()) << shown;
        EXPECT_EQ(readWholeFile(history(i) + ".index"), old.index()) << shown;
        EXPECT_FALSE(fs::exists(history(i) + ".tmp")) << shown;
      } else {
        expectPurged(i, shown);
      }
    }
    tosser.reset();
  }
}

}  // namespace
}  // namespace histsweep::testing
