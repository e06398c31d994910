// Ends a purge abruptly at every moment in turn, in a child process: just before each of its host
// calls, and right after it has returned success. In the first variant the process ends there;
// in the second the machine loses its power, and only what was synced, file and directory,
// survives.
// Before a call, the history holds exactly its old or its new packs (or still stands only under
// its temporary name); after the purge has returned, exactly the history and index it reported.
// Either way the next purge ends exactly as a purge without a crash, with an index of the
// packs' true positions and no temporary file.
//
// The check of one crash point takes the host the purge works through, and the sweep is shown
// to fail a purge that leaves out the directory sync after its exchanges.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "dupes/purge.h"
#include "dupes/purge_crash_staging.h"
#include "dupes/purge_sweep_states.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"

namespace histsweep::testing {
namespace {

PurgeResult purgeThrough(Host& host, const WrapHost& wrap, const SweepArea& sweep,
                         LockWait lockWait) {
  std::unique_ptr<Host> wrapped = wrap ? wrap(host) : nullptr;
  return sweep.purgeThrough(wrapped ? *wrapped : host, PurgeMode::purge, lockWaitLimit(lockWait));
}

// Purges `state` through `wrap` without a crash; *calls receives the kind of every host call.
::testing::AssertionResult purgesWithoutACrash(const SweepArea& sweep, const SweepState& state,
                                               const WrapHost& wrap, std::vector<HostCall>* calls,
                                               LockWait lockWait = LockWait::unbounded) {
  sweep.put(state.before);
  FaultHost host(posixHost());
  host.setNow(kSweepNow);
  calls->clear();
  host.setBeforeCall([calls](HostCall kind, int) { calls->push_back(kind); });
  const PurgeResult result = purgeThrough(host, wrap, sweep, lockWait);
  if (result.outcome != PurgeOutcome::purged) {
    return ::testing::AssertionFailure()
           << "the purge gave " << ::testing::PrintToString(result.outcome) << ": "
           << result.error.message();
  }
  const AreaFiles left = sweep.read();
  if (left != state.purged) {
    return ::testing::AssertionFailure() << "the purge left" << ::testing::PrintToString(left);
  }
  return ::testing::AssertionSuccess();
}

// Whether a purge of `state` through `wrap`, cut off by `crash` at `point`, leaves the history
// as it must be at that moment, and the next purge then ends exactly as a purge without a
// crash. A crash that cannot be staged is a fault of the test, whatever the caller expects, and
// fails the test besides.
::testing::AssertionResult recoversFromTheCrash(const SweepArea& sweep, const SweepState& state,
                                                Crash crash, const CrashPoint& point,
                                                const WrapHost& wrap = nullptr,
                                                LockWait lockWait = LockWait::unbounded) {
  sweep.put(state.before);
  const CrashWork work = [&](Host& host, const std::function<void()>& crashNow) {
    const PurgeResult result = sweep.purgeThrough(host, PurgeMode::purge, lockWaitLimit(lockWait));
    if (!point.beforeCall && result.outcome == PurgeOutcome::purged) crashNow();
  };
  if (!stageCrash(sweep.directory(), crash, point, wrap, work)) {
    return ::testing::AssertionFailure() << "not staged";
  }

  const AreaFiles atTheCrash = sweep.read();
  ::testing::AssertionResult held = ::testing::AssertionSuccess();
  if (point.beforeCall) {
    held = holdsTheHistory(state, atTheCrash);
  } else if (crash == Crash::powerFails) {
    held = holdsThePurgedHistory(state, atTheCrash);
  } else if (atTheCrash != state.purged) {
    held = ::testing::AssertionFailure()
           << "the purge left" << ::testing::PrintToString(atTheCrash);
  }
  if (!held) return held;

  const PurgeResult again = sweep.purge();
  if (again.outcome == PurgeOutcome::failed) {
    return ::testing::AssertionFailure() << "the next purge failed: " << again.error.message();
  }
  const AreaFiles after = sweep.read();
  if (after != state.purged) {
    return ::testing::AssertionFailure()
           << "the next purge left" << ::testing::PrintToString(after)
           << "\nat the crash:" << ::testing::PrintToString(atTheCrash);
  }
  const std::vector<std::string> strangers = sweep.strangers();
  if (!strangers.empty()) {
    return ::testing::AssertionFailure()
           << "the next purge left " << ::testing::PrintToString(strangers);
  }
  return ::testing::AssertionSuccess();
}

using CrashSweepCase = std::tuple<SweepState, Crash, LockWait>;

class PurgeCrashSweepTest : public ::testing::TestWithParam<CrashSweepCase> {};

TEST_P(PurgeCrashSweepTest, TheNextPurgeEndsAsAPurgeWithoutACrash) {
  const auto& [state, crash, lockWait] = GetParam();
  SweepArea sweep;
  sweep.setShared(state.shared);
  std::vector<HostCall> calls;
  ASSERT_TRUE(purgesWithoutACrash(sweep, state, nullptr, &calls, lockWait));
  for (const CrashPoint& point : crashPoints(calls)) {
    EXPECT_TRUE(recoversFromTheCrash(sweep, state, crash, point, nullptr, lockWait))
        << point.description;
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, PurgeCrashSweepTest,
    ::testing::Combine(::testing::ValuesIn(everySweepState()),
                       ::testing::Values(Crash::processEnds, Crash::powerFails),
                       ::testing::Values(LockWait::unbounded, LockWait::bounded)),
    [](const ::testing::TestParamInfo<CrashSweepCase>& param) {
      return std::get<0>(param.param).name + "_" + crashName(std::get<1>(param.param)) + "_" +
             lockWaitName(std::get<2>(param.param));
    });

TEST(PurgeCrashSweepFaultTest, FailsAPurgeThatLeavesOutTheDirectorySyncAfterItsExchanges) {
  const WrapHost leaveOutTheSync = [](Host& host) {
    return std::make_unique<DirectorySyncLeftOut>(host);
  };
  SweepArea sweep;
  for (const SweepState& state : everySweepState()) {
    sweep.setShared(state.shared);
    std::vector<HostCall> calls;
    ASSERT_TRUE(purgesWithoutACrash(sweep, state, leaveOutTheSync, &calls)) << state.name;
    for (const CrashPoint& point : crashPoints(calls)) {
      if (!recoversFromTheCrash(sweep, state, Crash::powerFails, point, leaveOutTheSync)) return;
    }
  }
  ADD_FAILURE() << "the power-loss sweep passes a purge whose exchanges are never made durable";
}

}  // namespace
}  // namespace histsweep::testing
