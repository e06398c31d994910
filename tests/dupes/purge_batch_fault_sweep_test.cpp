// Fails every host call of a batch of purges in turn, one per run, on a fresh copy of the areas'
// files. Every area's result is then either purged, with exactly its purged files, or failed,
// with its files as they were (a state with leftovers: such that one more purge ends as a purge
// without faults; the removal of an old copy after the commit: the purge complete but for that
// copy). The failure is the failed area's own: its message names its files and no other area's, and
// only the sync of the whole directory fails more than one area: the directory sync of a batch
// fails every area of the batch, and nothing fails without the directory. A failed wait for the
// whole file system fails none: each file is then synced by itself. One result is given per area,
// in the order they were added, and no temporary file is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dupes/purge.h"
#include "dupes/purge_batch.h"
#include "dupes/purge_batch_sweep.h"
#include "dupes/purge_sweep_states.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"

namespace histsweep::testing {
namespace {

// The calls on the dupe directory itself, whose failures name the directory and no file.
const std::set<HostCall> kDirectoryCalls = {
    HostCall::openDirectory,           HostCall::directoryInodeFlags,
    HostCall::directoryMayChangeNames, HostCall::directoryNewFileOwner,
    HostCall::syncDirectory,           HostCall::syncFileSystem,
    HostCall::directoryListNames};

// The areas of batchSweepStates() that join a batch: every one but the one with nothing to
// change. Under oneBatch they form one batch; under twoHistories, batches of at most two.
const std::set<std::size_t> kJoining = {0, 2, 3, 4};

// Whether `failed`, failed together by one call, can be one batch under `bounds`.
bool isABatch(Bounds bounds, const std::set<std::size_t>& failed) {
  if (bounds == Bounds::oneBatch) return failed == kJoining;
  return failed.size() <= 2 &&
         std::includes(kJoining.begin(), kJoining.end(), failed.begin(), failed.end());
}

PurgeReason reasonOf(int errorNumber) {
  return errorNumber == ENOSPC ? PurgeReason::noSpace : PurgeReason::ioError;
}

// Whether the failed area `area` left its files as they may be after a failure of a call of
// `kind`: as they were, or (leftovers, or the old copy's removal after the commit) such that one
// more purge ends as a purge without faults.
::testing::AssertionResult leftAsTheyMayBe(const SweepBatch& batch, std::size_t area,
                                           HostCall kind) {
  const SweepState& state = batch.state(area);
  const AreaFiles left = batch.read(area);
  if (!holdsTheHistory(state, left)) return holdsTheHistory(state, left);
  if (left == state.before) return ::testing::AssertionSuccess();
  const bool complete = left.history == state.purged.history && left.index == state.purged.index &&
                        left.dosIndex == state.purged.dosIndex && !left.temporaryIndex &&
                        !left.temporaryDosIndex;
  if (!state.leftovers && !(kind == HostCall::removeFile && complete)) {
    return ::testing::AssertionFailure()
           << "the failed area " << state.name << " holds" << ::testing::PrintToString(left);
  }
  const PurgeResult again = batch.purgeAlone(area);
  const AreaFiles after = batch.read(area);
  if (again.outcome == PurgeOutcome::failed || after != state.purged) {
    return ::testing::AssertionFailure()
           << "after the failure of " << state.name << " the next purge gave "
           << ::testing::PrintToString(again.outcome) << " (" << again.error.message()
           << ") and left" << ::testing::PrintToString(after);
  }
  return ::testing::AssertionSuccess();
}

using BatchFaultCase = std::tuple<Bounds, int>;

class PurgeBatchFaultSweepTest : public ::testing::TestWithParam<BatchFaultCase> {};

TEST_P(PurgeBatchFaultSweepTest, EveryAreaIsPurgedOrFailedWithItsFilesAsTheyWere) {
  const auto& [bounds, errorNumber] = GetParam();
  const SweepBatch batch(batchSweepStates());
  const std::vector<PurgeResult> alone = resultsAlone(batch);
  for (std::size_t area = 0; area < batch.size(); ++area) {
    ASSERT_EQ(alone[area].outcome, PurgeOutcome::purged) << batch.state(area).name;
  }

  // The reference run, and where each area's add and the commit begin among its calls.
  std::vector<HostCall> calls;
  std::vector<std::size_t> stepStarts;
  BatchRun run;
  run.bounds = boundsOf(bounds);
  run.beforeStep = [&](std::size_t) { stepStarts.push_back(calls.size()); };
  batch.put();
  const std::vector<GivenResult> reference = batch.purge(&calls, run);
  ASSERT_TRUE(givesTheResultsOfEachAlone(batch, reference, alone));
  ASSERT_TRUE(batch.strangers().empty());
  const std::size_t commitStart = stepStarts.back();
  if (bounds == Bounds::oneBatch) {
    // The whole batch waits twice: once for its new files, once for its exchanges.
    const auto countInCommit = [&](HostCall kind) {
      return std::count(calls.begin() + static_cast<std::ptrdiff_t>(commitStart), calls.end(),
                        kind);
    };
    EXPECT_EQ(countInCommit(HostCall::syncFileSystem), 1);
    EXPECT_EQ(countInCommit(HostCall::syncDirectory), 1);
  }
  ASSERT_NE(std::find(calls.begin(), calls.end(), HostCall::syncFileSystem), calls.end());

  const int callCount = static_cast<int>(calls.size());
  std::set<std::set<std::size_t>> failedByADirectorySync;
  for (int failing = 1; failing <= callCount; ++failing) {
    const HostCall kind = calls[failing - 1];
    SCOPED_TRACE(::testing::Message() << "failing call " << failing << " of " << callCount << ", "
                                      << hostCallName(kind));
    batch.put();
    FaultHost host(posixHost());
    host.setNow(kSweepNow);
    host.failAnyCall(failing, errorNumber);
    BatchRun faulty;
    faulty.bounds = boundsOf(bounds);
    const std::vector<GivenResult> given = batch.purgeThrough(host, faulty);
    ASSERT_EQ(given.size(), batch.size());
    EXPECT_TRUE(batch.strangers().empty()) << ::testing::PrintToString(batch.strangers());

    std::set<std::size_t> failed;
    for (std::size_t area = 0; area < batch.size(); ++area) {
      const SweepState& state = batch.state(area);
      const PurgeResult& result = given[area].result;
      if (result.outcome == PurgeOutcome::purged) {
        EXPECT_TRUE(sameResult(result, alone[area])) << state.name;
        EXPECT_EQ(given[area].files, state.purged) << state.name << ": given too early";
        EXPECT_EQ(batch.read(area), state.purged) << state.name;
        continue;
      }
      ASSERT_EQ(result.outcome, PurgeOutcome::failed) << state.name;
      failed.insert(area);
      EXPECT_EQ(result.error.errorNumber(), errorNumber) << result.error.message();
      EXPECT_EQ(result.reason, reasonOf(errorNumber)) << result.error.message();
      const std::string message = result.error.message();
      if (!kDirectoryCalls.contains(kind)) {
        EXPECT_NE(message.find(batch.namePart(area)), std::string::npos)
            << state.name << " failed without naming its files: " << message;
      }
      for (std::size_t other = 0; other < batch.size(); ++other) {
        if (other != area && message.find(batch.namePart(other)) != std::string::npos) {
          ADD_FAILURE() << state.name << " failed with the failure of another area: " << message;
        }
      }
      EXPECT_TRUE(leftAsTheyMayBe(batch, area, kind)) << state.name << ": " << message;
    }

    if (kind == HostCall::syncFileSystem) {
      EXPECT_TRUE(failed.empty()) << "the files synced one by one fail nothing";
      continue;
    }
    if (kind == HostCall::directoryListNames) {
      EXPECT_TRUE(failed.empty()) << "the names looked up one by one fail nothing";
      continue;
    }
    if (kind == HostCall::openDirectory) {
      EXPECT_EQ(failed.size(), batch.size()) << "no area is reached without the directory";
      continue;
    }
    if (kind != HostCall::fileClose) {
      EXPECT_FALSE(failed.empty()) << "the failed call went unnoticed";
    }
    const bool inAnAdd = static_cast<std::size_t>(failing) <= commitStart;
    if (bounds == Bounds::oneBatch && inAnAdd && !failed.empty()) {
      // Before the commit only the area being added works.
      const std::size_t adding =
          static_cast<std::size_t>(std::upper_bound(stepStarts.begin(), stepStarts.end(),
                                                    static_cast<std::size_t>(failing - 1)) -
                                   stepStarts.begin()) -
          1;
      EXPECT_EQ(failed, std::set<std::size_t>{adding});
    }
    if (failed.size() > 1) {
      // Only the sync of the whole directory fails several, and then a whole batch.
      EXPECT_EQ(kind, HostCall::syncDirectory);
      EXPECT_TRUE(isABatch(bounds, failed)) << ::testing::PrintToString(failed);
    }
    if (kind == HostCall::syncDirectory && !failed.empty()) {
      failedByADirectorySync.insert(failed);
    }
    if (bounds == Bounds::oneBatch && kind == HostCall::syncDirectory &&
        static_cast<std::size_t>(failing) > commitStart) {
      EXPECT_EQ(failed, kJoining) << "the batch's directory sync failed";
    }
  }
  // The directory sync of every batch was failed, and failed its batch.
  std::set<std::size_t> failedByTheirBatch;
  for (const std::set<std::size_t>& each : failedByADirectorySync) {
    if (isABatch(bounds, each)) failedByTheirBatch.insert(each.begin(), each.end());
  }
  EXPECT_EQ(failedByTheirBatch, kJoining);
}

INSTANTIATE_TEST_SUITE_P(Batches, PurgeBatchFaultSweepTest,
                         ::testing::Combine(::testing::Values(Bounds::oneBatch,
                                                              Bounds::twoHistories),
                                            ::testing::Values(EIO, ENOSPC)),
                         [](const ::testing::TestParamInfo<BatchFaultCase>& param) {
                           return std::string(std::get<0>(param.param) == Bounds::oneBatch
                                                  ? "OneBatch"
                                                  : "TwoHistoriesABatch") +
                                  (std::get<1>(param.param) == EIO ? "_EIO" : "_ENOSPC");
                         });

}  // namespace
}  // namespace histsweep::testing
