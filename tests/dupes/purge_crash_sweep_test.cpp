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
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "dupes/purge.h"
#include "dupes/purge_sweep_states.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/power_loss_host.h"

namespace histsweep::testing {
namespace {

enum class Crash { processEnds, powerFails };

void PrintTo(Crash crash, std::ostream* out) {
  *out << (crash == Crash::processEnds ? "the process ends" : "the power fails");
}

// A moment at which the purge is cut off.
struct CrashPoint {
  std::optional<int> beforeCall;  // the host call's number, from 1; none: after the purge
  std::string description;
};

// Just before each of the calls, in order, then right after the purge has returned.
std::vector<CrashPoint> crashPoints(const std::vector<HostCall>& calls) {
  std::vector<CrashPoint> points;
  const std::string count = std::to_string(calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    points.push_back({static_cast<int>(i + 1), "before call " + std::to_string(i + 1) + " of " +
                                                   count + ", " + hostCallName(calls[i])});
  }
  points.push_back({std::nullopt, "right after the purge has returned"});
  return points;
}

// Gives the host that a purge works through, in front of `host`. None: `host` itself.
using WrapHost = std::function<std::unique_ptr<Host>(Host& host)>;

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

// How the child ends.
constexpr int kEndedAtTheCrash = 70;
constexpr int kRanToTheEnd = 71;
constexpr int kSupportFailed = 72;

// In the child: purges through `wrap` and ends the process at `point`, the power failing first
// when `crash` says so.
[[noreturn]] void purgeUntilTheCrash(const SweepArea& sweep, Crash crash, const CrashPoint& point,
                                     const WrapHost& wrap, LockWait lockWait) {
  try {
    FaultHost faults(posixHost());
    faults.setNow(kSweepNow);
    std::optional<PowerLossHost> power;
    if (crash == Crash::powerFails) power.emplace(faults, sweep.directory());
    const auto crashNow = [&power] {
      if (power) power->simulatePowerLoss();
      ::_exit(kEndedAtTheCrash);
    };
    faults.setBeforeCall([&](HostCall, int number) {
      if (number == point.beforeCall) crashNow();
    });
    const PurgeResult result =
        purgeThrough(power ? static_cast<Host&>(*power) : faults, wrap, sweep, lockWait);
    if (!point.beforeCall && result.outcome == PurgeOutcome::purged) crashNow();
    ::_exit(kRanToTheEnd);
  } catch (const std::exception&) {
    ::_exit(kSupportFailed);
  }
}

std::string describe(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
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
  const pid_t child = ::fork();
  if (child == 0) purgeUntilTheCrash(sweep, crash, point, wrap, lockWait);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != kEndedAtTheCrash) {
    ADD_FAILURE() << "the crash " << point.description << " could not be staged: "
                  << (child < 0 ? "no child process" : describe(status));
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
      return std::get<0>(param.param).name +
             (std::get<1>(param.param) == Crash::processEnds ? "_ProcessEnds" : "_PowerFails") +
             "_" + lockWaitName(std::get<2>(param.param));
    });

// The purge with a fault: once it has renamed or exchanged a file, a directory sync does nothing
// and reports success, so that its exchanges are never made durable.
class DirectorySyncLeftOut final : public HostWrapper {
 public:
  using HostWrapper::HostWrapper;

  Status renameFile(const std::string& from, const std::string& to) override {
    return moved(HostWrapper::renameFile(from, to));
  }
  Status exchangeFiles(const std::string& a, const std::string& b) override {
    return moved(HostWrapper::exchangeFiles(a, b));
  }
  Status syncDirectory(const std::string& path) override {
    return moved_ ? Status::ok() : HostWrapper::syncDirectory(path);
  }

 private:
  Status moved(Status status) {
    moved_ = moved_ || status.isOk();
    return status;
  }
  bool moved_ = false;
};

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
