// Ends a purge abruptly just before each of its host calls in turn, in a child process, and
// checks that the next purge recovers: the history holds exactly its old or its new packs at
// the crash (or still stands only under its temporary name), and after the next purge exactly the
// packs a purge without a crash keeps, with an index of their true positions and no temporary file.
// In the second variant the machine loses its power at the crash: only what was synced, file and
// directory, survives.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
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

// How the child ends.
constexpr int kEndedAtTheCall = 70;
constexpr int kRanToTheEnd = 71;
constexpr int kSupportFailed = 72;

// In the child: purges, ending the process just before host call `crashAt`.
[[noreturn]] void purgeUntilTheCrash(const SweepArea& sweep, int crashAt, Crash crash) {
  try {
    FaultHost faults(posixHost());
    faults.setNow(kSweepNow);
    std::optional<PowerLossHost> power;
    if (crash == Crash::powerFails) power.emplace(faults, sweep.directory());
    faults.setBeforeCall([&](HostCall, int number) {
      if (number != crashAt) return;
      if (power) power->simulatePowerLoss();
      ::_exit(kEndedAtTheCall);
    });
    Host& host = power ? static_cast<Host&>(*power) : faults;
    purgeArea(host, sweep.config(), sweep.area());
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

using CrashSweepCase = std::tuple<SweepState, Crash>;

class PurgeCrashSweepTest : public ::testing::TestWithParam<CrashSweepCase> {};

TEST_P(PurgeCrashSweepTest, TheNextPurgeEndsAsAPurgeWithoutACrash) {
  const auto& [state, crash] = GetParam();
  SweepArea sweep;
  sweep.put(state.before);
  std::vector<HostCall> calls;
  const PurgeResult reference = sweep.purge(&calls);
  ASSERT_EQ(reference.outcome, PurgeOutcome::purged) << reference.error.message();
  ASSERT_EQ(sweep.read(), state.purged);
  const int callCount = static_cast<int>(calls.size());

  for (int crashAt = 1; crashAt <= callCount; ++crashAt) {
    SCOPED_TRACE(::testing::Message() << "crash before call " << crashAt << " of " << callCount
                                      << ", " << hostCallName(calls[crashAt - 1]));
    sweep.put(state.before);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) purgeUntilTheCrash(sweep, crashAt, crash);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kEndedAtTheCall) << describe(status);

    const AreaFiles atTheCrash = sweep.read();
    EXPECT_TRUE(holdsTheHistory(state, atTheCrash));

    const PurgeResult again = sweep.purge();
    EXPECT_NE(again.outcome, PurgeOutcome::failed) << again.error.message();
    EXPECT_EQ(sweep.read(), state.purged)
        << "at the crash:" << ::testing::PrintToString(atTheCrash);
    EXPECT_TRUE(sweep.strangers().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(States, PurgeCrashSweepTest,
                         ::testing::Combine(::testing::ValuesIn(sweepStates()),
                                            ::testing::Values(Crash::processEnds,
                                                              Crash::powerFails)),
                         [](const ::testing::TestParamInfo<CrashSweepCase>& param) {
                           return std::get<0>(param.param).name +
                                  (std::get<1>(param.param) == Crash::processEnds ? "_ProcessEnds"
                                                                                  : "_PowerFails");
                         });

}  // namespace
}  // namespace histsweep::testing
