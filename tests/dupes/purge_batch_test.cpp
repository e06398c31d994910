// A batch of purges beside the sweeps: its dry run gives each area the dry run's result alone and
// changes nothing; a history whose lock another process holds fails alone, or is purged alone
// after the batch when the lock comes free within the wait; a result is given as soon as it and
// every one before it are over; the destructor commits; and a batch stays within its open files.
#include "dupes/purge_batch.h"

#include <gtest/gtest.h>
#include <sys/file.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>
#include <vector>

#include "dupes/purge.h"
#include "dupes/purge_batch_sweep.h"
#include "dupes/purge_sweep_states.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/lock_holder.h"

namespace histsweep::testing {
namespace {

std::vector<AreaFiles> everyArea(const SweepBatch& batch) {
  std::vector<AreaFiles> files;
  for (std::size_t area = 0; area < batch.size(); ++area) files.push_back(batch.read(area));
  return files;
}

TEST(PurgeBatchTest, ADryRunGivesEachAreaItsOwnDryRunAndChangesNothing) {
  const SweepBatch batch(everySweepState());
  const std::vector<PurgeResult> alone = resultsAlone(batch, PurgeMode::dryRun);
  const std::vector<AreaFiles> before = everyArea(batch);
  for (const PurgeBatchBounds& bounds : {oneBatch(), twoHistoriesABatch()}) {
    BatchRun run;
    run.mode = PurgeMode::dryRun;
    run.bounds = bounds;
    const std::vector<GivenResult> given = batch.purge(nullptr, run);
    ASSERT_EQ(given.size(), batch.size());
    for (std::size_t area = 0; area < batch.size(); ++area) {
      EXPECT_TRUE(sameResult(given[area].result, alone[area])) << batch.state(area).name;
    }
    EXPECT_EQ(everyArea(batch), before);
    EXPECT_TRUE(batch.strangers().empty());
  }
}

// The areas of the lock tests: the middle one's lock is held.
std::vector<SweepState> lockStates() {
  return {sweepStateNamed("SomePacksOld"), sweepStateNamed("EveryPackOld"),
          sweepStateNamed("SharedSomePacksOld")};
}

TEST(PurgeBatchTest, AHistoryLockedPastTheWaitFailsAloneAndTheOthersArePurgedInOrder) {
  const SweepBatch batch(lockStates());
  std::vector<PurgeResult> alone = resultsAlone(batch);
  LockHolder holder(batch.historyPath(1), LockKind::exclusive);
  ASSERT_TRUE(holder.holds());
  BatchRun run;
  run.lockWait = std::chrono::milliseconds(0);
  const std::vector<GivenResult> given = batch.purge(nullptr, run);
  ASSERT_EQ(given.size(), batch.size());
  EXPECT_EQ(given[1].result.outcome, PurgeOutcome::failed);
  EXPECT_EQ(given[1].result.reason, PurgeReason::locked) << given[1].result.error.message();
  EXPECT_EQ(batch.read(1), batch.state(1).before);
  for (std::size_t area : {0, 2}) {
    EXPECT_TRUE(sameResult(given[area].result, alone[area])) << batch.state(area).name;
    EXPECT_EQ(given[area].files, batch.state(area).purged) << batch.state(area).name;
    EXPECT_TRUE(given[area].lockFree) << batch.state(area).name;
  }
  EXPECT_TRUE(batch.strangers().empty());
}

// Lets go of `holder`'s lock once every area but `held` holds its purged files with its lock
// free, as when the batch has been committed without the held one; or, when that never comes,
// at the end of a long wait, noting that it did not come.
class ReleaseAfterTheOthers {
 public:
  ReleaseAfterTheOthers(const SweepBatch& batch, std::size_t held, LockHolder& holder)
      : thread_([this, &batch, held, &holder] {
          const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
          while (!othersPurged(batch, held)) {
            if (std::chrono::steady_clock::now() > giveUp) {
              cameFirst_ = false;
              break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          holder.releaseAfter(std::chrono::milliseconds(0));
        }) {}
  ~ReleaseAfterTheOthers() {
    if (thread_.joinable()) thread_.join();
  }
  // Whether the others were purged before the lock was let go; joins the thread.
  bool othersCameFirst() {
    thread_.join();
    return cameFirst_;
  }

 private:
  static bool othersPurged(const SweepBatch& batch, std::size_t held) {
    for (std::size_t area = 0; area < batch.size(); ++area) {
      if (area == held) continue;
      if (batch.read(area) != batch.state(area).purged) return false;
      if (!lockFree(batch.historyPath(area), LOCK_EX)) return false;
    }
    return true;
  }

  std::atomic<bool> cameFirst_ = true;
  std::thread thread_;
};

// Purges `batch` with a bounded wait while another process holds the lock of the file at
// `lockedPath`, area `held`'s history, and lets go only once every other area is purged and
// unlocked: the held area must be purged alone after the batch, and every area must give what a
// purge of it alone gives, leaving nothing else.
void expectPurgedAloneAfterTheBatch(const SweepBatch& batch, std::size_t held,
                                    const std::string& lockedPath) {
  const std::vector<PurgeResult> alone = resultsAlone(batch);
  LockHolder holder(lockedPath, LockKind::exclusive);
  ASSERT_TRUE(holder.holds());
  ReleaseAfterTheOthers release(batch, held, holder);
  BatchRun run;
  run.lockWait = lockWaitLimit(LockWait::bounded);
  const std::vector<GivenResult> given = batch.purge(nullptr, run);
  EXPECT_TRUE(release.othersCameFirst()) << "the batch waited for the lock holding the others";
  EXPECT_TRUE(givesTheResultsOfEachAlone(batch, given, alone));
  EXPECT_TRUE(batch.strangers().empty());
}

TEST(PurgeBatchTest, AHistoryLockedForAWhileIsPurgedAloneAfterTheBatch) {
  const SweepBatch batch(lockStates());
  expectPurgedAloneAfterTheBatch(batch, 1, batch.historyPath(1));
}

// The history stood only under its temporary name, its index under its own: the first try puts
// the history back before it finds the lock held, which leaves nothing for the purge after the
// batch to recover, and that purge still reports it recovered, as a purge alone does.
TEST(PurgeBatchTest, WhatTheFirstTryRecoveredCountsForThePurgeAfterTheBatch) {
  SweepState historyAside = sweepStateNamed("HistoryAndIndexOnlyUnderTemporaryNames");
  historyAside.name = "HistoryOnlyUnderItsTemporaryName";
  historyAside.before.index = historyAside.before.temporaryIndex;
  historyAside.before.temporaryIndex.reset();
  const SweepBatch batch(
      {sweepStateNamed("SomePacksOld"), historyAside, sweepStateNamed("EveryPackOld")});
  batch.put();
  ASSERT_TRUE(batch.purgeAlone(1).report.recovered);
  expectPurgedAloneAfterTheBatch(batch, 1, batch.historyPath(1) + ".tmp");
}

TEST(PurgeBatchTest, TheFirstPurgeOfABatchWaitsForItsLock) {
  for (const std::optional<std::chrono::milliseconds>& lockWait :
       {lockWaitLimit(LockWait::unbounded), lockWaitLimit(LockWait::bounded)}) {
    const SweepBatch batch(lockStates());
    const std::vector<PurgeResult> alone = resultsAlone(batch);
    LockHolder holder(batch.historyPath(0), LockKind::exclusive);
    ASSERT_TRUE(holder.holds());
    holder.releaseAfter(std::chrono::milliseconds(100));
    BatchRun run;
    run.lockWait = lockWait;
    EXPECT_TRUE(givesTheResultsOfEachAlone(batch, batch.purge(nullptr, run), alone));
  }
}

TEST(PurgeBatchTest, AResultIsGivenOnceItAndEveryOneBeforeItAreOver) {
  SweepState unchangedAgain = unchangedSweepState();
  unchangedAgain.name += "Again";
  const SweepBatch batch({unchangedSweepState(), sweepStateNamed("SomePacksOld"), unchangedAgain,
                          sweepStateNamed("EveryPackOld")});
  const std::vector<PurgeResult> alone = resultsAlone(batch);
  std::vector<std::size_t> givenBeforeStep;
  std::size_t givenSoFar = 0;
  BatchRun run;
  run.beforeStep = [&](std::size_t) { givenBeforeStep.push_back(givenSoFar); };
  run.afterResult = [&](std::size_t, const PurgeResult&) { ++givenSoFar; };
  EXPECT_TRUE(givesTheResultsOfEachAlone(batch, batch.purge(nullptr, run), alone));
  // The first is over at once; the third waits for the second, which waits for the commit.
  EXPECT_EQ(givenBeforeStep, (std::vector<std::size_t>{0, 1, 1, 1, 1}));
}

TEST(PurgeBatchTest, TheDestructorCommitsWhatIsPending) {
  const SweepBatch batch(batchSweepStates());
  const std::vector<PurgeResult> alone = resultsAlone(batch);
  BatchRun run;
  run.commitByDestructor = true;
  EXPECT_TRUE(givesTheResultsOfEachAlone(batch, batch.purge(nullptr, run), alone));
  EXPECT_TRUE(batch.strangers().empty());
}

std::size_t openDescriptors() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

TEST(PurgeBatchTest, ManyAreasArePurgedWithinTheOpenFilesOfTheBounds) {
  const PurgeBatchBounds bounds = purgeBatchBounds(64);
  ASSERT_GT(bounds.openFiles, 0u);
  ASSERT_LE(bounds.openFiles, 16u);
  const std::vector<SweepState> kinds = {sweepStateNamed("SomePacksOld"),
                                         sweepStateNamed("EveryPackOld"),
                                         sweepStateNamed("SharedSomePacksOld"),
                                         sweepStateNamed("HistoryAndIndexOnlyUnderTemporaryNames")};
  std::vector<SweepState> states;
  for (std::size_t area = 0; area < 20; ++area) states.push_back(kinds[area % kinds.size()]);
  const SweepBatch batch(states);
  const std::vector<PurgeResult> alone = resultsAlone(batch);

  FaultHost host(posixHost());
  host.setNow(kSweepNow);
  std::optional<std::size_t> before;  // once the directory is open, before the first add
  std::size_t most = 0;
  host.setBeforeCall([&](HostCall, int) {
    if (before) most = std::max(most, openDescriptors());
  });
  BatchRun run;
  run.bounds = bounds;
  run.beforeStep = [&](std::size_t step) {
    if (step == 0) before = openDescriptors();
  };
  EXPECT_TRUE(givesTheResultsOfEachAlone(batch, batch.purgeThrough(host, run), alone));
  ASSERT_TRUE(before.has_value());
  EXPECT_LE(most, *before + bounds.openFiles);
  EXPECT_GT(host.calls(HostCall::syncFileSystem), 1) << "twenty areas fitted one batch";
}

}  // namespace
}  // namespace histsweep::testing
