/*
 * Checks how openLockedHistory opens a history and gets its lock: without a limit it waits as long
 * as needed, with one it gives up in time and reports the file as locked. The first test takes
 * real locks, with a second open of the same file as the rival. The second replaces the file while
 * its lock is awaited, under a clock that moves only in those waits, so openLockedHistory has to
 * open the new file and lock again with the time that is left.
 */
#include "dupes/history_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/lock_wait.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

namespace histsweep {
namespace {

using std::chrono::milliseconds;
using testing::HostCall;
using testing::lockFree;
using testing::LockHolder;
using testing::TempDir;

TEST(HistoryLockTest, WaitsForTheLockOrWaitsAtMostTheLimit) {
  struct Case {
    const char* name;
    HistoryLock lock;
    std::optional<milliseconds> limit;
    std::optional<LockKind> holder;  // the lock another open file description holds
    HostCall call;                   // the one lock call made
    const char* failure;             // with "<path>" for the history's path; null: locked
  };
  const auto exclusive = LockKind::exclusive;
  const auto shared = LockKind::shared;
  const auto writing = HistoryLock::writing;
  const auto reading = HistoryLock::reading;
  // Rows without a limit have no holder that would block them: it lets go only after the call, so
  // the wait would never end. With a limit, both kinds of lock go through fileLockWithin; zero
  // asks without waiting, and the message then names no time.
  const Case cases[] = {
      {"writer waits", writing, std::nullopt, std::nullopt, HostCall::fileLock, nullptr},
      {"reader waits", reading, std::nullopt, std::nullopt, HostCall::fileLockShared, nullptr},
      {"reader waits beside a reader", reading, std::nullopt, shared, HostCall::fileLockShared,
       nullptr},
      {"writer, free", writing, milliseconds(0), std::nullopt, HostCall::fileLockWithin, nullptr},
      {"reader beside a reader", reading, milliseconds(0), shared, HostCall::fileLockWithin,
       nullptr},
      {"writer beside a reader", writing, milliseconds(0), shared, HostCall::fileLockWithin,
       "another process holds the lock of <path>"},
      {"writer beside a writer", writing, milliseconds(50), exclusive, HostCall::fileLockWithin,
       "waited 0.05 seconds for the lock of <path>, which another process holds"},
      {"reader beside a writer", reading, milliseconds(50), exclusive, HostCall::fileLockWithin,
       "waited 0.05 seconds for the lock of <path>, which another process holds"},
  };
  TempDir dir;
  dir.write("net.chat.dup", "history");
  const std::string path = dir.file("net.chat.dup");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Destroyed at the end of each round, so the next case starts with the file unlocked.
    std::optional<LockHolder> holder;
    if (c.holder) holder.emplace(path, *c.holder);
    testing::FaultHost host(posixHost());
    std::unique_ptr<File> file;
    const Status status =
        openLockedHistory(host, path, FileMode::readNoFollow, &file, c.lock, c.limit);
    for (HostCall call : {HostCall::fileLock, HostCall::fileLockShared, HostCall::fileLockWithin}) {
      EXPECT_EQ(host.calls(call), call == c.call ? 1 : 0) << testing::hostCallName(call);
    }
    if (c.failure == nullptr) {
      ASSERT_TRUE(status.isOk()) << status.message();
      ASSERT_NE(file, nullptr);
      // The holder must let go first, or its own shared lock would make the LOCK_EX probe fail.
      // What is left is the lock of `file`: a reader's lets another reader in, a writer's does
      // not.
      holder.reset();
      EXPECT_FALSE(lockFree(path, LOCK_EX));
      EXPECT_EQ(lockFree(path, LOCK_SH), c.lock == reading);
      continue;
    }
    EXPECT_TRUE(status.isLocked()) << status.message();
    std::string expected = c.failure;
    expected.replace(expected.find("<path>"), 6, path);
    EXPECT_EQ(status.message(), expected);
    EXPECT_EQ(file, nullptr);
  }
}

// A history that another writer keeps replacing while its lock is awaited. Every bounded lock
// of it waits `wait`, or what is left of its limit when that is less, on a clock that only these
// waits move; it then has the lock, but meanwhile a new file has taken the name. A lock given
// no time at all finds the lock held by another.
class ReplacedWhileAwaited final : public HostWrapper {
 public:
  ReplacedWhileAwaited(Host& target, const TempDir& dir, milliseconds wait)
      : HostWrapper(target), dir_(dir), wait_(wait) {}

  Status openFile(const std::string& path, FileMode mode, std::unique_ptr<File>* file) override;
  std::chrono::steady_clock::time_point monotonicNow() override { return now_; }

  // Every limit a bounded lock was given, in order.
  const std::vector<milliseconds>& limits() const { return limits_; }

  // No real lock is taken. The clock moves by the shorter of limit and wait_, so it never passes
  // the limit. After the rename the caller's open file is no longer the one under the name, so the
  // lock it was just given is of no use.
  Status awaited(const std::string& path, milliseconds limit) {
    limits_.push_back(limit);
    // This ends the retries, since each wait uses up part of the limit until nothing is left.
    if (limit <= milliseconds::zero()) return lockHeldElsewhere(path, limit);
    now_ += std::min(limit, wait_);
    dir_.write("replacement", "history");
    std::filesystem::rename(dir_.file("replacement"), path);
    return Status::ok();
  }

 private:
  const TempDir& dir_;
  const milliseconds wait_;
  std::chrono::steady_clock::time_point now_;
  std::vector<milliseconds> limits_;
};

// Leaves the answer of a bounded lock to the host, which must therefore outlive the file.
class AwaitedFile final : public FileWrapper {
 public:
  AwaitedFile(ReplacedWhileAwaited& host, std::unique_ptr<File> target, std::string path)
      : FileWrapper(std::move(target)), host_(host), path_(std::move(path)) {}

  Status lockWithin(LockKind, milliseconds limit) override { return host_.awaited(path_, limit); }

 private:
  ReplacedWhileAwaited& host_;
  std::string path_;
};

// Defined after AwaitedFile because make_unique needs the complete type. A reopened file is
// wrapped too, so its lock is recorded as well.
Status ReplacedWhileAwaited::openFile(const std::string& path, FileMode mode,
                                      std::unique_ptr<File>* file) {
  std::unique_ptr<File> opened;
  Status status = HostWrapper::openFile(path, mode, &opened);
  if (status.isOk()) *file = std::make_unique<AwaitedFile>(*this, std::move(opened), path);
  return status;
}

TEST(HistoryLockTest, TheLimitBoundsTheWholeWaitAcrossReopens) {
  struct Case {
    milliseconds limit;
    milliseconds wait;  // of each lock, while the file under the name is replaced
    std::vector<milliseconds> limits;
    const char* message;  // after the path
  };
  // With a limit of 250 and waits of 100, the locks are given 250, 150 and 50; the third wait
  // lasts only 50, which leaves 0 for a last try that finds the lock held.
  const Case cases[] = {
      {milliseconds(300),
       milliseconds(100),
       {milliseconds(300), milliseconds(200), milliseconds(100), milliseconds(0)},
       "waited 0.3 seconds for the lock of <path>, which another process holds"},
      {milliseconds(250),
       milliseconds(100),
       {milliseconds(250), milliseconds(150), milliseconds(50), milliseconds(0)},
       "waited 0.25 seconds for the lock of <path>, which another process holds"},
      {milliseconds(0),
       milliseconds(100),
       {milliseconds(0)},
       "another process holds the lock of <path>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit.count());
    TempDir dir;
    dir.write("net.chat.dup", "history");
    const std::string path = dir.file("net.chat.dup");
    ReplacedWhileAwaited host(posixHost(), dir, c.wait);
    std::unique_ptr<File> file;
    const Status status =
        openLockedHistory(host, path, FileMode::readNoFollow, &file, HistoryLock::writing, c.limit);
    EXPECT_EQ(host.limits(), c.limits);
    EXPECT_TRUE(status.isLocked()) << status.message();
    std::string expected = c.message;
    expected.replace(expected.find("<path>"), 6, path);
    // The last try was given 0, yet the message has to name the whole limit, as in 0.25 seconds
    // for 250.
    EXPECT_EQ(status.message(), expected);
    EXPECT_EQ(file, nullptr);
  }
}

}  // namespace
}  // namespace histsweep
