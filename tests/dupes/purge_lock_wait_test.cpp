// A purge and a dry run that wait at most a limit for the history's lock, on real files, over
// every starting state of the purge's sweeps. Another open file description holds the lock, as
// a tosser that hangs while it writes would. Kept past the limit, the lock fails the purge with
// the kind locked and nothing changed but the leftovers tidied before the wait; let go of in
// time, it lets the purge through as if it had been free.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "dupes/purge.h"
#include "dupes/purge_sweep_states.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/lock_holder.h"

namespace histsweep::testing {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kShortWait{50};
// Far beyond the holder's 30 ms, so that a busy machine does not fail the test.
constexpr std::chrono::seconds kLongWait{20};

const char* modeName(PurgeMode mode) { return mode == PurgeMode::purge ? "Purge" : "DryRun"; }

// The file whose lock the purge of `state` takes: the history, or, where it stands only under
// its temporary name, the file there, which a purge puts back under the history's name first.
std::string lockedFile(const SweepArea& sweep, const SweepState& state) {
  return state.before.history ? sweep.paths().history : sweep.paths().temporaryHistory;
}

// What a purge of `state` has changed when it gives up waiting for the lock: a history that
// stood only under its temporary name is back under its own. A dry run changes nothing.
AreaFiles tidiedBeforeTheWait(const SweepState& state, PurgeMode mode) {
  AreaFiles files = state.before;
  if (mode == PurgeMode::purge && !files.history && files.temporaryHistory) {
    files.history = std::move(files.temporaryHistory);
    files.temporaryHistory.reset();
  }
  return files;
}

using LockWaitCase = std::tuple<SweepState, PurgeMode>;

class PurgeLockWaitTest : public ::testing::TestWithParam<LockWaitCase> {};

TEST_P(PurgeLockWaitTest, ALockKeptPastTheLimitFailsThePurgeWithNothingChanged) {
  const auto& [state, mode] = GetParam();
  SweepArea sweep;
  sweep.put(state.before);
  {
    LockHolder holder(lockedFile(sweep, state), LockKind::exclusive);
    ASSERT_TRUE(holder.holds());
    const PurgeResult result = sweep.purge(nullptr, mode, kShortWait);
    EXPECT_EQ(result.outcome, PurgeOutcome::failed);
    EXPECT_TRUE(result.error.isLocked()) << result.error.message();
    // The purge locks the history under its own name, the dry run where it finds it.
    const std::string named =
        mode == PurgeMode::purge ? sweep.paths().history : lockedFile(sweep, state);
    EXPECT_EQ(result.error.message(),
              "waited 0.05 seconds for the lock of " + named + ", which another process holds");
    EXPECT_EQ(result.report.packsKept + result.report.packsDropped, 0u);
    EXPECT_FALSE(result.report.historyRewritten);
    EXPECT_EQ(sweep.read(), tidiedBeforeTheWait(state, mode));
    EXPECT_TRUE(sweep.strangers().empty());
  }
  // Once the holder has let go, the purge ends as it would have without the wait.
  const PurgeResult again = sweep.purge(nullptr, PurgeMode::purge, kShortWait);
  EXPECT_EQ(again.outcome, PurgeOutcome::purged) << again.error.message();
  EXPECT_EQ(sweep.read(), state.purged);
  EXPECT_TRUE(sweep.strangers().empty());
}

TEST_P(PurgeLockWaitTest, ALockLetGoOfDuringTheWaitLetsThePurgeThrough) {
  const auto& [state, mode] = GetParam();
  SweepArea sweep;
  sweep.put(state.before);
  const PurgeResult unhindered = sweep.purge(nullptr, PurgeMode::dryRun);
  ASSERT_EQ(unhindered.outcome, PurgeOutcome::purged) << unhindered.error.message();

  LockHolder holder(lockedFile(sweep, state), LockKind::exclusive);
  ASSERT_TRUE(holder.holds());
  FaultHost host(posixHost());
  host.setNow(kSweepNow);
  host.setBeforeCall([&holder](HostCall call, int) {
    if (call == HostCall::fileLockWithin) holder.releaseAfter(milliseconds(30));
  });
  const PurgeResult result =
      purgeArea(host, sweep.config(), sweep.area(), PurgeOptions{mode, std::nullopt, kLongWait});
  ASSERT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
  EXPECT_EQ(result.report, unhindered.report);
  EXPECT_EQ(host.calls(HostCall::fileLockWithin), 1);
  EXPECT_EQ(sweep.read(), mode == PurgeMode::purge ? state.purged : state.before);
  EXPECT_TRUE(sweep.strangers().empty());
}

INSTANTIATE_TEST_SUITE_P(States, PurgeLockWaitTest,
                         ::testing::Combine(::testing::ValuesIn(sweepStates()),
                                            ::testing::Values(PurgeMode::purge, PurgeMode::dryRun)),
                         [](const ::testing::TestParamInfo<LockWaitCase>& param) {
                           return std::get<0>(param.param).name + "_" +
                                  modeName(std::get<1>(param.param));
                         });

TEST(PurgeLockWaitReaderTest, AReaderKeepsOutThePurgeButNotTheDryRun) {
  const SweepState state = sweepStates().front();
  SweepArea sweep;
  sweep.put(state.before);
  {
    LockHolder reader(sweep.paths().history, LockKind::shared);
    ASSERT_TRUE(reader.holds());
    const PurgeResult dryRun = sweep.purge(nullptr, PurgeMode::dryRun, milliseconds(0));
    EXPECT_EQ(dryRun.outcome, PurgeOutcome::purged) << dryRun.error.message();
    const PurgeResult purge = sweep.purge(nullptr, PurgeMode::purge, kShortWait);
    EXPECT_EQ(purge.outcome, PurgeOutcome::failed);
    EXPECT_TRUE(purge.error.isLocked()) << purge.error.message();
    EXPECT_EQ(sweep.read(), state.before);
  }
  EXPECT_EQ(sweep.purge(nullptr, PurgeMode::purge, milliseconds(0)).outcome, PurgeOutcome::purged);
  EXPECT_EQ(sweep.read(), state.purged);
}

TEST(PurgeLockWaitLinkTest, BeforeItWaitsAPurgeRemovesOnlyALinkAtATemporaryName) {
  const SweepState state = sweepStates().front();
  ASSERT_FALSE(state.leftovers);
  SweepArea sweep;
  sweep.put(state.before);
  std::filesystem::create_symlink(sweep.paths().history, sweep.paths().temporaryHistory);
  LockHolder holder(sweep.paths().history, LockKind::exclusive);
  ASSERT_TRUE(holder.holds());

  const PurgeResult dryRun = sweep.purge(nullptr, PurgeMode::dryRun, milliseconds(0));
  EXPECT_TRUE(dryRun.error.isLocked()) << dryRun.error.message();
  EXPECT_TRUE(std::filesystem::is_symlink(sweep.paths().temporaryHistory));

  const PurgeResult purge = sweep.purge(nullptr, PurgeMode::purge, milliseconds(0));
  EXPECT_TRUE(purge.error.isLocked()) << purge.error.message();
  EXPECT_EQ(purge.error.message(), "another process holds the lock of " + sweep.paths().history);
  EXPECT_FALSE(std::filesystem::is_symlink(sweep.paths().temporaryHistory));
  EXPECT_EQ(sweep.read(), state.before);
}

}  // namespace
}  // namespace histsweep::testing
