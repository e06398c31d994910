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

// The directory sync that was to make the exchanges durable fails, and then so does one call that
// takes them back: the history's first (latest first), or an index's after it. Where the new
// history (or, when only indexes change, every new index) is left in place, the area fails with
// reason durabilityUnknown, reports what the purge did and keeps every old copy under its
// temporary name; where the history was taken back, it fails with the error's reason and counts
// nothing. Either way the message names what stands, and the next purge ends as a fault-free one.
void expectADoubleFaultTellsWhatStands(const SweepState& state, bool exchanges) {
  SweepArea sweep;
  sweep.setShared(state.shared);
  const auto withoutExchange = [exchanges](FaultHost& host) {
    for (int nth = 1; !exchanges && nth <= 8; ++nth)
      host.failCall(HostCall::exchangeFiles, nth, EINVAL);
  };
  sweep.put(state.before);
  FaultHost reference(posixHost());
  reference.setNow(kSweepNow);
  withoutExchange(reference);
  std::vector<HostCall> calls;
  reference.setBeforeCall([&calls](HostCall call, int) { calls.push_back(call); });
  const PurgeResult purged = sweep.purgeThrough(reference, PurgeMode::purge, std::nullopt);
  ASSERT_EQ(purged.outcome, PurgeOutcome::purged) << purged.error.message();
  // The commit's directory sync is the purge's last.
  const int commitSync = reference.calls(HostCall::syncDirectory);
  const int exchanged = exchanges ? reference.calls(HostCall::exchangeFiles) : 0;
  if (commitSync == 0 ||
      std::find(calls.begin(), calls.end(), HostCall::syncFileSystem) == calls.end()) {
    return;  // nothing was put in place
  }
  const SweepArea::Paths paths = sweep.paths();
  // Without exchanges nothing can be taken back; with them, each take-back exchange in turn.
  for (int failing = exchanges ? 1 : 0; failing <= exchanged; ++failing) {
    SCOPED_TRACE(::testing::Message()
                 << "failing take-back exchange " << failing << " of " << exchanged);
    sweep.put(state.before);
    FaultHost host(posixHost());
    host.setNow(kSweepNow);
    withoutExchange(host);
    host.failCall(HostCall::syncDirectory, commitSync, EIO);
    if (failing > 0) host.failCall(HostCall::exchangeFiles, exchanged + failing, EIO);
    const PurgeResult result = sweep.purgeThrough(host, PurgeMode::purge, std::nullopt);
    const AreaFiles left = sweep.read();
    const std::string& message = result.error.message();
    EXPECT_EQ(result.outcome, PurgeOutcome::failed);
    EXPECT_EQ(result.error.errorNumber(), EIO) << message;
    EXPECT_NE(message.find("could not all be taken back"), std::string::npos) << message;
    EXPECT_TRUE(sweep.strangers().empty());
    if (failing <= 1) {
      // The latest step stays: the purged files stand, and the old copies beside them.
      EXPECT_EQ(result.reason, PurgeReason::durabilityUnknown) << message;
      EXPECT_EQ(result.report, purged.report);
      EXPECT_EQ(left.history, state.purged.history);
      EXPECT_EQ(left.index, state.purged.index);
      EXPECT_EQ(left.dosIndex, state.purged.dosIndex);
      EXPECT_NE(message.find("durability not known"), std::string::npos) << message;
      const std::string& standing = purged.report.historyRewritten ? paths.history : paths.index;
      EXPECT_NE(message.find("the new " + standing), std::string::npos) << message;
      if (exchanges && purged.report.historyRewritten) {
        EXPECT_TRUE(left.temporaryHistory.has_value());
        EXPECT_NE(message.find("the old copies stand at " + paths.temporaryHistory),
                  std::string::npos)
            << message;
      }
    } else {
      EXPECT_EQ(result.reason, PurgeReason::ioError) << message;
      EXPECT_EQ(result.report.packsKept, 0u);
      EXPECT_EQ(result.report.bytesKept, 0u);
      EXPECT_TRUE(holdsTheHistory(state, left));
      EXPECT_NE(left.history, state.purged.history);
    }
    const PurgeResult again = sweep.purge();
    EXPECT_NE(again.outcome, PurgeOutcome::failed) << again.error.message();
    EXPECT_EQ(sweep.read(), state.purged);
    EXPECT_TRUE(sweep.strangers().empty());
  }
}

TEST(PurgeDoubleFaultTest, AFailedDirectorySyncAndAFailedTakeBackTellWhatStands) {
  for (const SweepState& state : everySweepState()) {
    SCOPED_TRACE(state.name);
    expectADoubleFaultTellsWhatStands(state, true);
  }
}

// Where the file system cannot exchange names, the rename that put the new history in place
// cannot be taken back: a failed directory sync leaves the purged files standing.
TEST(PurgeDoubleFaultTest, AFailedDirectorySyncAfterTheReplacingRenameTellsWhatStands) {
  for (const SweepState& state : sweepStates()) {
    SCOPED_TRACE(state.name);
    expectADoubleFaultTellsWhatStands(state, false);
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
