/*
 * Forks a child that runs the work until the crash point and reports back only through its exit
 * status, since a test failure recorded in the child would never reach the parent. Calls pass from
 * the optional wrapper through the optional power-loss host down to the fault host, whose hook
 * triggers the crash. The parent waits for the child and accepts a single status as a staged
 * crash.
 */
#include "dupes/purge_crash_staging.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>

#include "dupes/purge_sweep_states.h"
#include "platform/posix_host.h"
#include "support/power_loss_host.h"

namespace histsweep::testing {
namespace {

// How the child ends.
constexpr int kEndedAtTheCrash = 70;
// The work returned without crashing, so the point was never reached; the parent's failure message
// shows this as "exit status 71".
constexpr int kRanToTheEnd = 71;
constexpr int kSupportFailed = 72;

[[noreturn]] void workUntilTheCrash(const std::string& directory, Crash crash,
                                    const CrashPoint& point, const WrapHost& wrap,
                                    const CrashWork& work) {
  try {
    FaultHost faults(posixHost());
    faults.setNow(kSweepNow);
    std::optional<PowerLossHost> power;
    if (crash == Crash::powerFails) power.emplace(faults, directory);
    // Ends with _exit so that no destructor or exit handler inherited from the test process runs
    // after the crash.
    const auto crashNow = [&power] {
      if (power) power->simulatePowerLoss();
      ::_exit(kEndedAtTheCrash);
    };
    faults.setBeforeCall([&](HostCall, int number) {
      // An empty beforeCall equals no number, which leaves the crash to the work's own crashNow.
      if (number == point.beforeCall) crashNow();
    });
    Host& below = power ? static_cast<Host&>(*power) : faults;
    std::unique_ptr<Host> wrapped = wrap ? wrap(below) : nullptr;
    work(wrapped ? *wrapped : below, crashNow);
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

}  // namespace

void PrintTo(Crash crash, std::ostream* out) {
  *out << (crash == Crash::processEnds ? "the process ends" : "the power fails");
}

const char* crashName(Crash crash) {
  return crash == Crash::processEnds ? "ProcessEnds" : "PowerFails";
}

// Three calls give four points: numbers 1 to 3, then one without a number.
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

bool stageCrash(const std::string& directory, Crash crash, const CrashPoint& point,
                const WrapHost& wrap, const CrashWork& work) {
  const pid_t child = ::fork();
  if (child == 0) workUntilTheCrash(directory, crash, point, wrap, work);
  int status = 0;
  // A failed fork short-circuits here, so waitpid is never called with -1, which would wait for
  // any child.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != kEndedAtTheCrash) {
    ADD_FAILURE() << "the crash " << point.description << " could not be staged: "
                  << (child < 0 ? "no child process" : describe(status));
    return false;
  }
  return true;
}

}  // namespace histsweep::testing
