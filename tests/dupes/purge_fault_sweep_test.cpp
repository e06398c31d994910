// Fails every host call of a purge in turn, one per run, and checks that nothing is lost: the
// history and the index stay exactly as they were and no temporary file is left, except when
// the very last call (removing the old copy of the history) fails after the new files are in
// place, and a failure of the file system's sync, after which each new file is synced by itself.
// A state with leftovers of an interrupted purge counts as "as it was" when one more purge then
// ends exactly as a purge without faults does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <tuple>
#include <vector>

#include "dupes/purge.h"
#include "dupes/purge_sweep_states.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"

namespace histsweep::testing {
namespace {

// Starting state, system error injected, how the purge waits for the lock.
using FaultSweepCase = std::tuple<SweepState, int, LockWait>;

class PurgeFaultSweepTest : public ::testing::TestWithParam<FaultSweepCase> {};

TEST_P(PurgeFaultSweepTest, AFailedCallLosesNothingAndLeavesNoTemporaryFile) {
  const auto& [state, errorNumber, lockWait] = GetParam();
  SweepArea sweep;
  sweep.setShared(state.shared);
  sweep.put(state.before);
  std::vector<HostCall> calls;
  const PurgeResult reference = sweep.purge(&calls, PurgeMode::purge, lockWaitLimit(lockWait));
  ASSERT_EQ(reference.outcome, PurgeOutcome::purged) << reference.error.message();
  ASSERT_EQ(sweep.read(), state.purged);
  ASSERT_TRUE(sweep.strangers().empty());
  ASSERT_FALSE(calls.empty());
  // The sweep fails the lock the purge takes: the bounded one when it waits a bounded time.
  const HostCall lockCall =
      lockWait == LockWait::bounded ? HostCall::fileLockWithin : HostCall::fileLock;
  ASSERT_NE(std::find(calls.begin(), calls.end(), lockCall), calls.end());
  const int callCount = static_cast<int>(calls.size());
  // Only the removal of the old copy of the history may fail after the purge is complete.
  const bool lastCallRemovesTheOldHistory =
      reference.report.historyRewritten && calls.back() == HostCall::removeFile;

  for (int failing = 1; failing <= callCount; ++failing) {
    SCOPED_TRACE(::testing::Message() << "failing call " << failing << " of " << callCount << ", "
                                      << hostCallName(calls[failing - 1]));
    sweep.put(state.before);
    FaultHost host(posixHost());
    host.setNow(kSweepNow);
    host.failAnyCall(failing, errorNumber);
    const PurgeResult result = sweep.purgeThrough(host, PurgeMode::purge, lockWaitLimit(lockWait));

    if (calls[failing - 1] == HostCall::syncFileSystem) {
      // Each new file is then made durable by itself.
      EXPECT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
      EXPECT_EQ(sweep.read(), state.purged);
      EXPECT_TRUE(sweep.strangers().empty());
      continue;
    }
    EXPECT_EQ(result.outcome, PurgeOutcome::failed);
    EXPECT_FALSE(result.error.message().empty());
    EXPECT_EQ(result.error.errorNumber(), errorNumber) << result.error.message();
    EXPECT_EQ(result.reason, errorNumber == ENOSPC   ? PurgeReason::noSpace
                             : errorNumber == EACCES ? PurgeReason::permission
                                                     : PurgeReason::ioError);
    EXPECT_TRUE(sweep.strangers().empty());
    EXPECT_TRUE(holdsTheHistory(state, sweep.read()));

    const bool complete = failing == callCount && lastCallRemovesTheOldHistory;
    if (complete) {
      const AreaFiles left = sweep.read();
      EXPECT_EQ(left.history, state.purged.history);
      EXPECT_EQ(left.index, state.purged.index);
      EXPECT_EQ(left.dosIndex, state.purged.dosIndex);
      EXPECT_FALSE(left.temporaryIndex.has_value());
      EXPECT_FALSE(left.temporaryDosIndex.has_value());
    } else if (!state.leftovers) {
      EXPECT_EQ(sweep.read(), state.before);
      continue;
    }
    const PurgeResult again = sweep.purge();
    EXPECT_NE(again.outcome, PurgeOutcome::failed) << again.error.message();
    EXPECT_EQ(sweep.read(), state.purged);
    EXPECT_TRUE(sweep.strangers().empty());
  }
}

// Where the file system's own sync fails, each new file is synced by itself: a failure of any of
// those syncs fails the purge, names the file and loses nothing.
TEST(PurgeFaultSweepFallbackTest, AFailedSyncOfOneFileAfterAFailedFileSystemSyncLosesNothing) {
  SweepArea sweep;
  for (const SweepState& state : everySweepState()) {
    SCOPED_TRACE(state.name);
    sweep.setShared(state.shared);
    sweep.put(state.before);
    FaultHost reference(posixHost());
    reference.setNow(kSweepNow);
    reference.failCall(HostCall::syncFileSystem, 1, EIO);
    ASSERT_EQ(sweep.purgeThrough(reference, PurgeMode::purge, std::nullopt).outcome,
              PurgeOutcome::purged);
    ASSERT_EQ(sweep.read(), state.purged);
    const int fileSyncs = reference.calls(HostCall::fileSync);
    if (reference.calls(HostCall::syncFileSystem) == 0) continue;  // nothing to make durable
    ASSERT_GT(fileSyncs, 0);
    for (int failing = 1; failing <= fileSyncs; ++failing) {
      SCOPED_TRACE(::testing::Message() << "failing file sync " << failing << " of " << fileSyncs);
      sweep.put(state.before);
      FaultHost host(posixHost());
      host.setNow(kSweepNow);
      host.failCall(HostCall::syncFileSystem, 1, EIO);
      host.failCall(HostCall::fileSync, failing, EIO);
      const PurgeResult result = sweep.purgeThrough(host, PurgeMode::purge, std::nullopt);
      EXPECT_EQ(result.outcome, PurgeOutcome::failed);
      EXPECT_EQ(result.reason, PurgeReason::ioError);
      EXPECT_NE(result.error.message().find(".tmp"), std::string::npos) << result.error.message();
      EXPECT_TRUE(sweep.strangers().empty());
      EXPECT_TRUE(holdsTheHistory(state, sweep.read()));
      if (!state.leftovers) {
        EXPECT_EQ(sweep.read(), state.before);
        continue;
      }
      EXPECT_NE(sweep.purge().outcome, PurgeOutcome::failed);
      EXPECT_EQ(sweep.read(), state.purged);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(States, PurgeFaultSweepTest,
                         ::testing::Combine(::testing::ValuesIn(everySweepState()),
                                            ::testing::Values(EIO, ENOSPC, EACCES),
                                            ::testing::Values(LockWait::unbounded,
                                                              LockWait::bounded)),
                         [](const ::testing::TestParamInfo<FaultSweepCase>& param) {
                           const int errorNumber = std::get<1>(param.param);
                           return std::get<0>(param.param).name + "_" +
                                  (errorNumber == EIO      ? "EIO"
                                   : errorNumber == ENOSPC ? "ENOSPC"
                                                           : "EACCES") +
                                  "_" + lockWaitName(std::get<2>(param.param));
                         });

}  // namespace
}  // namespace histsweep::testing
