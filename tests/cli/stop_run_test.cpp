// Whole-program runs that a stop signal cuts short: SIGTERM (a service manager's stop, kill's
// default), SIGINT (Ctrl-C) and SIGHUP. The run is held mid-walk by a history whose lock another
// process holds; the signal ends the wait at once, what was done stands and is in the log, the
// rest is left as it was, and a rerun does exactly what an uninterrupted run would have done.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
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
using Clock = std::chrono::steady_clock;

constexpr int kAreas = 40;
constexpr int kHeld = 12;  // the history whose lock another process holds

std::string name(int i) { return "area." + std::to_string(i); }

// Waits until the file at `path` holds `text`, for at most a minute; whether it came.
bool waitForText(const std::string& path, const std::string& text) {
  const Clock::time_point deadline = Clock::now() + std::chrono::minutes(1);
  while (Clock::now() < deadline) {
    if (fs::exists(path) && readWholeFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The names of the areas in a run's standard output, in the order printed.
std::vector<std::string> areaNames(const std::string& out) {
  std::vector<std::string> names;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("area.")) names.push_back(line);
  }
  return names;
}

class StopRunTest : public ::testing::Test {
 protected:
  StopRunTest() : now(static_cast<std::uint32_t>(std::time(nullptr))), old(oldThenYoung(now)) {}

  // Forty areas, each with a history that has a pack to drop.
  void writeAreas(const TempDir& dir) const {
    dir.makeDirectory("dupes");
    std::string config = kConfigHead;
    for (int i = 0; i < kAreas; ++i) {
      config += areaLine(name(i));
      dir.write("dupes/" + name(i) + ".dup", old.history());
      dir.write("dupes/" + name(i) + ".dup.index", old.index());
    }
    dir.write("config", config);
  }

  ProgramRun run(const TempDir& dir, const std::vector<std::string>& arguments,
                 const Launch& launch = {}) const {
    return runProgram(HISTSWEEP_BINARY, arguments, dir.path(), baseEnvironment(), launch);
  }

  // Every history of `dir` is the old one or the purged one, with no temporary file beside it;
  // the purged ones are exactly those of `purged`.
  void expectOldOrPurged(const TempDir& dir, const std::vector<bool>& purged,
                         const std::string& shown) const {
    const auto [purgedHistory, purgedIndex] = keptPacks(old, {1});
    for (int i = 0; i < kAreas; ++i) {
      const std::string history = dir.file("dupes/" + name(i) + ".dup");
      EXPECT_EQ(readWholeFile(history), purged[i] ? purgedHistory : old.history())
          << name(i) << ", " << shown;
      EXPECT_EQ(readWholeFile(history + ".index"), purged[i] ? purgedIndex : old.index())
          << name(i) << ", " << shown;
    }
    for (const auto& entry : fs::directory_iterator(dir.file("dupes"))) {
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path() << ", " << shown;
    }
  }

  std::uint32_t now;
  HistoryBuilder old;
};

// Under `ulimit -n 64` a batch holds a handful of histories, so the walk is provably mid-way
// when it reaches the held history: the areas before it are done and in the log, those of
// later batches not begun. The signal comes once the log shows the area before the held one.
TEST_F(StopRunTest, AStopSignalEndsTheWalkAtASafePointAndSaysWhatItDid) {
  struct Case {
    int signal;
    const char* name;
    const char* mode;
  };
  const Case cases[] = {
      {SIGTERM, "SIGTERM", "--verbose"},
      {SIGINT, "SIGINT", "--verbose"},
      {SIGHUP, "SIGHUP", "--verbose"},
      {SIGTERM, "SIGTERM", "--dry-run"},
  };
  for (const Case& c : cases) {
    const std::string shown = std::string(c.name) + " " + c.mode;
    const bool dryRun = std::string(c.mode) == "--dry-run";
    TempDir dir;
    writeAreas(dir);
    auto tosser = std::make_unique<LockHolder>(dir.file("dupes/" + name(kHeld) + ".dup"),
                                               LockKind::exclusive);
    ASSERT_TRUE(tosser->holds());

    Launch launch;
    launch.openFileLimit = 64;
    launch.openFileLimitIsHard = true;
    Clock::time_point signalled;
    bool midWalk = false;
    launch.whileRunning = [&](int pid, const std::string& out) {
      midWalk = waitForText(out, name(kHeld - 1) + "\n  dry-run=");
      signalled = Clock::now();
      ::kill(pid, c.signal);
    };
    const ProgramRun stopped = run(dir, {c.mode, "--lock-timeout", "600"}, launch);
    ASSERT_TRUE(midWalk) << shown << "\n" << stopped.standardOutput << stopped.standardError;
    // The lock wait of 600 seconds ended at once.
    EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(60)) << shown;
    EXPECT_EQ(stopped.status, 128 + c.signal) << shown << "\n" << stopped.standardError;

    // The log: the areas reached, in order, the held one stopped and every other done.
    const std::vector<std::string> reached = areaNames(stopped.standardOutput);
    ASSERT_GT(reached.size(), static_cast<std::size_t>(kHeld)) << shown;
    ASSERT_LT(reached.size(), static_cast<std::size_t>(kAreas)) << shown;
    auto fields = reportFields(stopped.standardOutput);
    std::vector<bool> purged(kAreas, false);
    for (std::size_t i = 0; i < reached.size(); ++i) {
      EXPECT_EQ(reached[i], name(static_cast<int>(i))) << shown;
      const bool held = static_cast<int>(i) == kHeld;
      EXPECT_EQ(fields[reached[i]]["outcome"], held ? "skip" : "purge") << reached[i] << shown;
      EXPECT_EQ(fields[reached[i]]["reason"], held ? "stopped" : "none") << reached[i] << shown;
      purged[i] = !held && !dryRun;
    }
    const std::size_t notReached = kAreas - reached.size();
    EXPECT_EQ(fields["totals:"]["areas"], std::to_string(reached.size())) << shown;
    EXPECT_EQ(fields["totals:"]["not-reached"], std::to_string(notReached)) << shown;
    EXPECT_TRUE(stopped.standardOutput.ends_with(
        " config=config not-reached=" + std::to_string(notReached) + "\n"))
        << shown;
    EXPECT_EQ(stopped.standardError,
              std::string("Stopped by ") + c.name + ": " + std::to_string(reached.size()) +
                  " of 40 areas with dupe checking reached; the " + std::to_string(notReached) +
                  " not reached are left as they are for the next run\n")
        << shown;
    expectOldOrPurged(dir, purged, shown);

    // With the tosser gone, the next run does what an uninterrupted one does.
    tosser.reset();
    TempDir uninterrupted;
    writeAreas(uninterrupted);
    const ProgramRun whole = run(uninterrupted, {});
    const ProgramRun rerun = run(dir, {});
    EXPECT_EQ(rerun.status, 0) << shown << "\n" << rerun.standardError;
    EXPECT_EQ(rerun.standardOutput, whole.standardOutput) << shown;
    EXPECT_EQ(filesBelow(dir.path()), filesBelow(uninterrupted.path())) << shown;
    expectOldOrPurged(dir, std::vector<bool>(kAreas, true), shown);
  }
}

// A stop signal that the run was started with ignored (nohup leaves SIGHUP so) stays ignored:
// the run waits on for the lock and ends as it would have.
TEST_F(StopRunTest, AStopSignalStartedIgnoredStaysIgnored) {
  TempDir dir;
  writeAreas(dir);
  LockHolder tosser(dir.file("dupes/" + name(kHeld) + ".dup"), LockKind::exclusive);
  ASSERT_TRUE(tosser.holds());
  Launch launch;
  launch.openFileLimit = 64;
  launch.openFileLimitIsHard = true;
  launch.ignoredSignals = {SIGHUP};
  launch.whileRunning = [&](int pid, const std::string& out) {
    ASSERT_TRUE(waitForText(out, name(kHeld - 1) + "\n  dry-run="));
    ::kill(pid, SIGHUP);
    tosser.releaseAfter(std::chrono::milliseconds(300));
  };
  const ProgramRun result = run(dir, {"--verbose", "--lock-timeout", "600"}, launch);
  EXPECT_EQ(result.status, 0) << result.standardError;
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(reportFields(result.standardOutput)["totals:"]["purged"], "40");
  expectOldOrPurged(dir, std::vector<bool>(kAreas, true), "SIGHUP ignored");
}

// Where the run cannot reach a safe point soon (its configuration is a pipe whose writer
// waits), the first signal is noted and a second ends the process at once, as an uncaught one
// does: nothing was touched, and no stop line is printed.
TEST_F(StopRunTest, ASecondSignalEndsTheRunAtOnce) {
  TempDir dir;
  writeAreas(dir);
  fs::remove(dir.file("config"));
  ASSERT_EQ(::mkfifo(dir.file("config").c_str(), 0600), 0);
  // A writer that stays until the run is over, so that the run's read waits after the head.
  const int writer = ::open(dir.file("config").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string head = kConfigHead;
  ASSERT_EQ(::write(writer, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  Launch launch;
  bool stillRunning = false;
  launch.whileRunning = [&](int pid, const std::string& out) {
    ASSERT_TRUE(waitForText(out, kBanner));  // the banner is flushed before the load begins
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    siginfo_t info{};
    stillRunning =
        ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == 0;
    ::kill(pid, SIGTERM);
  };
  const ProgramRun result = run(dir, {"--verbose"}, launch);
  ::close(writer);
  EXPECT_TRUE(stillRunning);
  EXPECT_EQ(result.status, 128 + SIGTERM);
  EXPECT_EQ(result.standardError, "");
  expectOldOrPurged(dir, std::vector<bool>(kAreas, false), "second signal");
}

}  // namespace
}  // namespace histsweep::testing
