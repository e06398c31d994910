/*
 * Checks what a caller learns when another process keeps a file locked: the status and its
 * wording, how that status differs from other failures, and the moment at which waiting ends. The
 * tests call lockHeldElsewhere(), lockDeadline() and the Status factories with fixed durations, so
 * no lock is taken and no time passes.
 */
#include "platform/lock_wait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace histsweep {
namespace {

using std::chrono::milliseconds;

TEST(LockWaitTest, SaysWhoseLockItWasAndHowLongItWaited) {
  struct Case {
    milliseconds waited;
    const char* path;
    const char* message;
  };
  // Only exactly 1000 ms gives "second"; fractions lose their trailing zeros, so 90'010 ms reads
  // 90.01. Zero and negative waits leave the waiting out, and backslashes in a path come out as
  // slashes.
  const Case cases[] = {
      {milliseconds(60'000), "dupes\\net.chat.dup",
       "waited 60 seconds for the lock of dupes/net.chat.dup, which another process holds"},
      {milliseconds(1'000), "/var/spool/dupes/net.chat.dup",
       "waited 1 second for the lock of /var/spool/dupes/net.chat.dup, which another process "
       "holds"},
      {milliseconds(2'000), "a", "waited 2 seconds for the lock of a, which another process holds"},
      {milliseconds(1'500), "a",
       "waited 1.5 seconds for the lock of a, which another process holds"},
      {milliseconds(90'010), "a",
       "waited 90.01 seconds for the lock of a, which another process holds"},
      {milliseconds(250), "a",
       "waited 0.25 seconds for the lock of a, which another process holds"},
      {milliseconds(1), "a", "waited 0.001 seconds for the lock of a, which another process holds"},
      {milliseconds(3'600'007), "a",
       "waited 3600.007 seconds for the lock of a, which another process holds"},
      {milliseconds(0), "dupes\\net.chat.dup",
       "another process holds the lock of dupes/net.chat.dup"},
      {milliseconds(-5), "a", "another process holds the lock of a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waited.count());
    const Status status = lockHeldElsewhere(c.path, c.waited);
    EXPECT_TRUE(status.isLocked());
    EXPECT_EQ(status.kind(), Status::Kind::locked);
    EXPECT_FALSE(status.isOk());
    EXPECT_FALSE(status.isNotFound());
    EXPECT_EQ(status.errorNumber(), 0);
    EXPECT_EQ(status.message(), c.message);
  }
}

TEST(LockWaitTest, OnlyALockedStatusIsLocked) {
  EXPECT_FALSE(Status::ok().isLocked());
  // The kind decides, not the number: EAGAIN is what a refused lock attempt reports, yet as a
  // system error it is no locked status.
  EXPECT_FALSE(Status::systemError("locking a", EAGAIN).isLocked());
  EXPECT_FALSE(Status::refused(Status::Kind::permission, "a").isLocked());
  EXPECT_TRUE(Status::locked("the lock of a").isLocked());
  EXPECT_EQ(Status::locked("the lock of a").message(), "the lock of a");
}

TEST(LockWaitTest, TheDeadlineIsTheLimitFromTheStartAndNeverOverflows) {
  using Clock = std::chrono::steady_clock;
  // A start past the clock's zero matters for the last case, where the limit alone still fits the
  // clock and only adding the start overflows.
  const Clock::time_point start = Clock::time_point(std::chrono::hours(1000));
  struct Case {
    milliseconds limit;
    Clock::time_point deadline;
  };
  // A hundred years is 876,000 hours, about 3.15e18 ns, which a 64-bit nanosecond clock still
  // holds; the two limits after it must stop at the clock's maximum instead of wrapping into the
  // past.
  const Case cases[] = {
      {milliseconds(0), start},
      {milliseconds(-20), start},
      {milliseconds(1), start + milliseconds(1)},
      {std::chrono::seconds(60), start + std::chrono::seconds(60)},
      {std::chrono::hours(24 * 365 * 100), start + std::chrono::hours(24 * 365 * 100)},
      {milliseconds::max(), Clock::time_point::max()},
      {std::chrono::duration_cast<milliseconds>(Clock::duration::max()), Clock::time_point::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit.count());
    EXPECT_EQ(lockDeadline(start, c.limit), c.deadline);
  }
}

}  // namespace
}  // namespace histsweep
