/*
 * Checks the fault host that other tests rely on: it counts the calls made through it, fails a
 * chosen one with a given error number, and passes the rest to the host below. Files and
 * directories opened through it report to the same counters. Failures are set before the call they
 * are to hit, and a failed call counts as well. The clock, environment, working directory and
 * limit of open files can be replaced by set values.
 */
#include "support/fault_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "platform/posix_host.h"
#include "support/sparse_file.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

// The failure hits one call and is then spent: the third call succeeds again. The count is 3, as
// the failed call is included.
TEST(FaultHostTest, FailsTheNthCallOfAKindAndPassesTheOthersOn) {
  TempDir dir;
  dir.write("file", "x");
  FaultHost host(posixHost());
  host.failCall(HostCall::canOpenForReading, 2, EACCES);
  EXPECT_TRUE(host.canOpenForReading(dir.file("file")).isOk());
  Status second = host.canOpenForReading(dir.file("file"));
  EXPECT_EQ(second.errorNumber(), EACCES);
  EXPECT_TRUE(host.canOpenForReading(dir.file("file")).isOk());
  EXPECT_EQ(host.calls(HostCall::canOpenForReading), 3);
}

// Calls on the host and on the file it opened share one numbering, so number 3 is the sync. The
// file stays usable after the injected failure and can still be closed.
TEST(FaultHostTest, FailsTheNthCallOverAllKindsIncludingFileCalls) {
  TempDir dir;
  FaultHost host(posixHost());
  host.failAnyCall(3, ENOSPC);
  std::unique_ptr<File> file;
  ASSERT_TRUE(host.openFile(dir.file("f"), FileMode::truncate, &file).isOk());  // 1
  ASSERT_TRUE(file->writeAt(0, "ab", 2).isOk());                                // 2
  EXPECT_EQ(file->sync().errorNumber(), ENOSPC);                                // 3
  EXPECT_TRUE(file->close().isOk());                                            // 4
  EXPECT_EQ(host.totalCalls(), 4);
}

// Exclusive and shared bounded locks count as the same kind. If they also counted as plain locks,
// a test that fails the nth plain lock would hit the wrong call.
TEST(FaultHostTest, CountsAndFailsTheBoundedLockAsAKindOfItsOwn) {
  TempDir dir;
  dir.write("history", "x");
  FaultHost host(posixHost());
  host.failCall(HostCall::fileLockWithin, 1, EIO);
  std::unique_ptr<File> file;
  ASSERT_TRUE(host.openFile(dir.file("history"), FileMode::read, &file).isOk());
  const Status failed = file->lockWithin(LockKind::exclusive, std::chrono::milliseconds(0));
  EXPECT_EQ(failed.errorNumber(), EIO);
  EXPECT_EQ(failed.context(), "injected fileLockWithin " + dir.file("history"));
  EXPECT_TRUE(file->lockWithin(LockKind::shared, std::chrono::milliseconds(0)).isOk());
  EXPECT_EQ(host.calls(HostCall::fileLockWithin), 2);
  EXPECT_EQ(host.calls(HostCall::fileLock), 0);
  EXPECT_EQ(host.calls(HostCall::fileLockShared), 0);
}

TEST(FaultHostTest, CountsAndFailsTheSearchForAHoleAsAKindOfItsOwn) {
  TempDir dir;
  // Data fills the first 4096 bytes, and the rest up to 1 MiB is left unwritten.
  ASSERT_TRUE(writeSparseFile(dir.file("history"), {{0, std::string(4096, 'x')}}, 1 << 20));
  FaultHost host(posixHost());
  host.failCall(HostCall::fileFindHole, 1, EIO);
  std::unique_ptr<File> file;
  ASSERT_TRUE(host.openFile(dir.file("history"), FileMode::read, &file).isOk());
  std::uint64_t hole = 0;
  const Status failed = file->findHole(0, &hole);
  EXPECT_EQ(failed.errorNumber(), EIO);
  EXPECT_EQ(failed.context(), "injected fileFindHole " + dir.file("history"));
  // The next is passed on to the file below, holes and all.
  ASSERT_TRUE(file->findHole(0, &hole).isOk());
  // Only a file system that really leaves the gap out can report a hole before the end. Elsewhere
  // the end of the file may be the answer, so the upper bound is checked only here.
  if (takesLessRoomThanItsSize(dir.file("history"))) {
    EXPECT_LT(hole, std::uint64_t{1} << 20);
  }
  EXPECT_GE(hole, 4096u);
  EXPECT_EQ(host.calls(HostCall::fileFindHole), 2);
  EXPECT_EQ(host.calls(HostCall::fileSize), 0);
}

// Files and directories both have inode flags; asking a directory must leave the count for files
// at 0.
TEST(FaultHostTest, CountsAndFailsTheFlagsOfAnOpenDirectoryAsAKindOfItsOwn) {
  TempDir dir;
  FaultHost host(posixHost());
  host.failCall(HostCall::directoryInodeFlags, 1, EIO);
  std::unique_ptr<Directory> directory;
  ASSERT_TRUE(host.openDirectory(dir.path(), &directory).isOk());
  std::uint32_t flags = 0;
  const Status failed = directory->inodeFlags(&flags);
  EXPECT_EQ(failed.errorNumber(), EIO);
  EXPECT_EQ(failed.context(), "injected directoryInodeFlags " + dir.path());
  EXPECT_TRUE(directory->inodeFlags(&flags).isOk());
  EXPECT_EQ(host.calls(HostCall::directoryInodeFlags), 2);
  EXPECT_EQ(host.calls(HostCall::fileInodeFlags), 0);
}

TEST(FaultHostTest, CountsAndFailsTheSyncOfAFileSystemAsAKindOfItsOwn) {
  TempDir dir;
  FaultHost host(posixHost());
  host.failCall(HostCall::syncFileSystem, 1, EIO);
  std::unique_ptr<Directory> directory;
  ASSERT_TRUE(host.openDirectory(dir.path(), &directory).isOk());
  const Status failed = directory->syncFileSystem();
  EXPECT_EQ(failed.errorNumber(), EIO);
  EXPECT_EQ(failed.context(), "injected syncFileSystem " + dir.path());
  // The next is passed on to the directory below, and answers as it does.
  std::unique_ptr<Directory> below;
  // Opened without the fault host, for comparison. The messages are compared instead of expecting
  // success, so the test holds whatever the file system answers.
  ASSERT_TRUE(posixHost().openDirectory(dir.path(), &below).isOk());
  EXPECT_EQ(directory->syncFileSystem().message(), below->syncFileSystem().message());
  EXPECT_EQ(host.calls(HostCall::syncFileSystem), 2);
  EXPECT_EQ(host.calls(HostCall::syncDirectory), 0);
}

// A host below that tells how often it was asked to raise its limit of open files.
class CountingLimitHost : public HostWrapper {
 public:
  CountingLimitHost() : HostWrapper(posixHost()) {}
  // A fixed answer, so the test can tell a value passed on from a faked one and leaves the limit
  // of the process alone.
  std::uint64_t raiseOpenFileLimit() override {
    ++raised;
    return 2048;
  }
  int raised = 0;
};

// Until a limit is set the call goes to the host below, which answers 2048. After that, 64 is
// answered without asking it.
TEST(FaultHostTest, FakesTheLimitOfOpenFilesWithoutRaisingAny) {
  CountingLimitHost below;
  FaultHost host(below);
  EXPECT_EQ(host.raiseOpenFileLimit(), 2048u);
  EXPECT_EQ(below.raised, 1);
  host.setOpenFileLimit(64);
  EXPECT_EQ(host.raiseOpenFileLimit(), 64u);
  EXPECT_EQ(below.raised, 1) << "a faked limit raises nothing below";
}

TEST(FaultHostTest, FakesClockEnvironmentAndWorkingDirectory) {
  TempDir dir;
  dir.write("here", "x");
  FaultHost host(posixHost());
  host.setNow(12345);
  // nullopt makes the variable unset, even where the real environment has it.
  host.setEnvironment("HOME", std::nullopt);
  host.setEnvironment("NODESETUP", "set");
  host.setWorkingDirectory(dir.path());
  EXPECT_EQ(host.now(), 12345);
  EXPECT_EQ(host.environment("HOME"), std::nullopt);
  EXPECT_EQ(host.environment("NODESETUP"), "set");
  EXPECT_TRUE(host.canOpenForReading("here").isOk());
  // Only relative names are taken from the set directory; an absolute one is looked up as it
  // stands.
  EXPECT_FALSE(host.canOpenForReading("/here").isOk());
}

TEST(FaultHostTest, RunsTheHookBeforeEveryCall) {
  FaultHost host(posixHost());
  std::vector<int> seen;
  // Numbers start at 1. The hook holds `seen` by reference, so the vector must live as long as
  // calls are made.
  host.setBeforeCall([&](HostCall, int number) { seen.push_back(number); });
  EntryKind kind;
  host.entryKind("/", &kind);
  host.entryKind("/", &kind);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace histsweep::testing
