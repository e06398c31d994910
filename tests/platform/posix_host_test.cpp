/*
 * Exercises the POSIX host on real files, directories, links, locks and process limits. The usual
 * path is to prepare a scratch directory, act through the host or through a File or Directory it
 * opened, and then check both the returned status and what the file system holds afterwards. Tests
 * of an opened directory first swap its path for a link, so that a call which resolves the path
 * again is noticed. Resource limits are changed in a child process, and decisions that depend only
 * on numbers, such as the file system type or the limit to ask for, are checked as plain
 * functions.
 */
#include "platform/posix_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/lock_holder.h"
#include "support/ownership.h"
#include "support/reachable_dir.h"
#include "support/sparse_file.h"
#include "support/temp_dir.h"

namespace histsweep {
namespace {

using std::chrono::milliseconds;
using testing::lockFree;
using testing::LockHolder;
using testing::pathExists;
using testing::readWholeFile;
using testing::TempDir;

// GoogleTest builds a new fixture object for each test, so a test gets its own TempDir, while host
// refers to whatever posixHost() returns.
class PosixHostTest : public ::testing::Test {
 protected:
  Host& host = posixHost();
  TempDir dir;
};

TEST_F(PosixHostTest, ReadsDosTextDroppingCarriageReturnsAndEndingAtControlZ) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Both rules can act on one text: of ab, CR, cd, CR, 0x1A, CR, ef the returns are dropped and
  // reading stops at the 0x1A, which is left out too, so abcd remains. A file that begins with
  // 0x1A reads as empty, and that is a success.
  const Case cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb", "ab"},  // a lone carriage return is dropped too
      {"a\r\r\nb", "a\nb"},
      {"\r", ""},
      {"\r\rx\r\ry\r", "xy"},  // runs of them, first and last
      {"ab\rcd\r\x1A\ref", "abcd"},
      {"one\ntwo\x1Ahidden\nlines", "one\ntwo"},
      {"\x1A", ""},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},  // kept for the reader
      {"", ""},
  };
  for (const Case& c : cases) {
    dir.write("text", c.bytes);
    std::string text;
    FileId id;
    ASSERT_TRUE(host.readTextFile(dir.file("text"), &text, &id).isOk());
    EXPECT_EQ(text, c.text) << "bytes: " << c.bytes;
  }
}

TEST_F(PosixHostTest, ReadsLongTextAcrossChunks) {
  // The file comes to about 589 kB. Each line carries its own number, so a chunk that is lost,
  // repeated or out of order changes the text, and so does a carriage return missed where two
  // chunks meet.
  std::string bytes;
  std::string expected;
  for (int i = 0; i < 50000; ++i) {
    bytes += "line " + std::to_string(i) + "\r\n";
    expected += "line " + std::to_string(i) + "\n";
  }
  dir.write("long", bytes);
  std::string text;
  FileId id;
  ASSERT_TRUE(host.readTextFile(dir.file("long"), &text, &id).isOk());
  EXPECT_EQ(text, expected);
}

TEST_F(PosixHostTest, TextFilesOfTheSameFileShareTheirIdentity) {
  dir.write("sub/a", "x");
  std::string text;
  FileId first;
  FileId second;
  FileId other;
  ASSERT_TRUE(host.readTextFile(dir.file("sub/a"), &text, &first).isOk());
  // The second path spells the same file differently, so the identity has to come from the file
  // and not from the text of its path.
  ASSERT_TRUE(host.readTextFile(dir.file("sub/../sub/./a"), &text, &second).isOk());
  // Written while sub/a still exists, so the file system cannot give b the inode number of the
  // first file.
  dir.write("b", "y");
  ASSERT_TRUE(host.readTextFile(dir.file("b"), &text, &other).isOk());
  EXPECT_EQ(first, second);
  EXPECT_FALSE(first == other);
}

TEST_F(PosixHostTest, RefusesDirectoriesAsTextAndForReading) {
  dir.makeDirectory("d");
  std::string text;
  FileId id;
  // Opening a directory for reading succeeds on POSIX systems, so a successful open does not yet
  // show that the path holds text. Both calls have to report EISDIR themselves.
  Status read = host.readTextFile(dir.file("d"), &text, &id);
  EXPECT_EQ(read.errorNumber(), EISDIR);
  EXPECT_EQ(host.canOpenForReading(dir.file("d")).errorNumber(), EISDIR);
}

TEST_F(PosixHostTest, OpensAFifoForReadingWithoutWaitingForAWriter) {
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A blocking open of a FIFO for reading waits until some process opens it for writing. None does
  // here, so such an open would hang the test instead of failing it.
  EXPECT_TRUE(host.canOpenForReading(fifo).isOk());
}

TEST_F(PosixHostTest, FailuresNameTheFileAndCarryTheSystemError) {
  std::string text;
  FileId id;
  Status missing = host.readTextFile(dir.file("nothing"), &text, &id);
  EXPECT_TRUE(missing.isNotFound());
  EXPECT_EQ(missing.errorNumber(), ENOENT);
  // The message holds the path as well as the system's description of the error, so that it can be
  // understood without knowing which call was made.
  EXPECT_NE(missing.message().find(dir.file("nothing")), std::string::npos);
  EXPECT_NE(missing.message().find("No such file or directory"), std::string::npos);

  Status rename = host.renameFile(dir.file("nothing"), dir.file("other"));
  EXPECT_EQ(rename.errorNumber(), ENOENT);
  EXPECT_EQ(host.removeFile(dir.file("nothing")).errorNumber(), ENOENT);
  std::uint64_t size = 0;
  EXPECT_EQ(host.fileSize(dir.file("nothing"), &size).errorNumber(), ENOENT);
  EXPECT_EQ(host.listDirectory(dir.file("nothing"), nullptr).errorNumber(), ENOENT);
  EXPECT_EQ(host.syncDirectory(dir.file("nothing")).errorNumber(), ENOENT);
}

// Where a file's first hole begins: the end when it has none, else somewhere in the range the
// file system left unallocated (a file system rounds a hole's edges to its blocks).
TEST_F(PosixHostTest, FindsTheFirstHoleOfASparseFile) {
  constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;
  const std::string block(4096, 'd');
  struct Case {
    const char* what;
    std::vector<testing::FilePiece> pieces;
    std::uint64_t size;
    std::uint64_t from;         // where the search begins
    std::uint64_t holeAtLeast;  // the hole found begins in [holeAtLeast, holeAtMost]
    std::uint64_t holeAtMost;
  };
  // With data in the first 4096 bytes and again from 1 MiB on, a hole may be found anywhere from
  // 4096 to 1 MiB - 1, since larger blocks move its start. A search from the end or beyond answers
  // with the size, so 9000 in a file of 4096 bytes gives 4096, where lseek with SEEK_HOLE would
  // fail with ENXIO.
  const Case cases[] = {
      {"no hole", {{0, block + block}}, 8192, 0, 8192, 8192},
      {"empty", {}, 0, 0, 0, 0},
      {"a hole in the middle",
       {{0, block}, {kMebibyte, block}},
       kMebibyte + 4096,
       0,
       4096,
       kMebibyte - 1},
      {"from the data after the hole",
       {{0, block}, {kMebibyte, block}},
       kMebibyte + 4096,
       kMebibyte,
       kMebibyte + 4096,
       kMebibyte + 4096},
      {"a hole at the end", {{0, block}}, kMebibyte, 0, 4096, kMebibyte - 1},
      {"all hole", {}, kMebibyte, 0, 0, 0},
      {"from the end", {{0, block}}, 4096, 4096, 4096, 4096},
      {"from past the end", {{0, block}}, 4096, 9000, 4096, 4096},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("sparse");
    ASSERT_TRUE(testing::writeSparseFile(path, c.pieces, c.size));
    // Only a case that expects a hole before the end needs the file system to leave one. The case
    // without a hole has holeAtMost equal to its size, 8192, so it runs on every file system.
    const bool sparse = c.holeAtMost < c.size && c.from < c.size;
    if (sparse && !testing::takesLessRoomThanItsSize(path)) {
      GTEST_SKIP() << "the file system here allocates the holes of a file: " << c.what;
    }
    std::unique_ptr<File> file;
    ASSERT_TRUE(host.openFile(path, FileMode::read, &file).isOk());
    // Lies outside the range of each case, so a call that reports success without setting hole
    // fails the checks below.
    std::uint64_t hole = 1234;
    const Status found = file->findHole(c.from, &hole);
    ASSERT_TRUE(found.isOk()) << c.what << ": " << found.message();
    EXPECT_GE(hole, c.holeAtLeast) << c.what;
    EXPECT_LE(hole, c.holeAtMost) << c.what;
  }
}

TEST_F(PosixHostTest, AFailedSearchForAHoleNamesTheFile) {
  dir.write("file", "data");
  std::unique_ptr<File> file;
  ASSERT_TRUE(host.openFile(dir.file("file"), FileMode::read, &file).isOk());
  // A closed descriptor makes the search fail on whatever file system the test runs. The File
  // still knows its path after close, which the message needs.
  ASSERT_TRUE(file->close().isOk());
  std::uint64_t hole = 0;
  const Status closed = file->findHole(0, &hole);
  EXPECT_EQ(closed.errorNumber(), EBADF);
  EXPECT_NE(closed.message().find(dir.file("file")), std::string::npos) << closed.message();
}

TEST_F(PosixHostTest, MapsBackslashesToSlashes) {
  dir.write("sub/file", "contents");
  // To the system a backslash is an ordinary character in a name, so this path leads to the file
  // only if the host turns it into slashes first.
  const std::string written = dir.path() + "\\sub\\file";
  EXPECT_TRUE(host.canOpenForReading(written).isOk());
  EntryKind kind = EntryKind::none;
  ASSERT_TRUE(host.entryKind(dir.path() + "\\sub\\", &kind).isOk());
  EXPECT_EQ(kind, EntryKind::directory);
  // The list may be null when the caller only wants to know whether the directory can be listed.
  // The trailing backslash is accepted here as in the look-up above.
  EXPECT_TRUE(host.listDirectory(dir.path() + "\\sub\\", nullptr).isOk());
}

TEST_F(PosixHostTest, TellsWhatAPathNames) {
  dir.write("file", "");
  dir.makeDirectory("directory");
  struct Case {
    std::string path;
    EntryKind kind;
  };
  // A path below a regular file fails in the system with ENOTDIR and a missing one with ENOENT.
  // Both count as nothing being there, which is an answer and not a failure.
  const Case cases[] = {
      {dir.file("file"), EntryKind::file},
      {dir.file("directory"), EntryKind::directory},
      {dir.file("missing"), EntryKind::none},
      {dir.file("file/below"), EntryKind::none},
  };
  for (const Case& c : cases) {
    // Starts as file, so that the cases expecting none or directory pass only if the call sets the
    // kind.
    EntryKind kind = EntryKind::file;
    ASSERT_TRUE(host.entryKind(c.path, &kind).isOk()) << c.path;
    EXPECT_EQ(kind, c.kind) << c.path;
  }
}

TEST_F(PosixHostTest, LooksUpANameWithoutFollowingIt) {
  dir.write("file", "");
  dir.makeDirectory("directory");
  ASSERT_EQ(::symlink(dir.file("file").c_str(), dir.file("link").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    NameKind kind;
  };
  // A dangling link is still a name that exists, so it is a symbolicLink and not none. Code that
  // wants to know whether a name is free depends on this difference.
  const Case cases[] = {
      {dir.file("file"), NameKind::regularFile},  {dir.file("directory"), NameKind::directory},
      {dir.file("link"), NameKind::symbolicLink}, {dir.file("dangling"), NameKind::symbolicLink},
      {dir.file("fifo"), NameKind::other},        {dir.file("missing"), NameKind::none},
      {dir.file("file/below"), NameKind::none},
  };
  for (const Case& c : cases) {
    NameInfo info{NameKind::regularFile, FileId{1, 1}};
    ASSERT_TRUE(host.lookUpName(c.path, &info).isOk()) << c.path;
    EXPECT_EQ(info.kind, c.kind) << c.path;
  }
  // A link is known as itself, not as the file it points to.
  NameInfo link;
  NameInfo file;
  ASSERT_TRUE(host.lookUpName(dir.path() + "\\link", &link).isOk());
  ASSERT_TRUE(host.lookUpName(dir.file("file"), &file).isOk());
  FileId target;
  // fileIdentity follows the link and lookUpName does not. The first therefore gives the identity
  // of the file, and the second that of the link itself, which has an inode of its own.
  ASSERT_TRUE(host.fileIdentity(dir.file("link"), &target).isOk());
  EXPECT_EQ(target, file.id);
  EXPECT_NE(link.id, file.id);
}

TEST_F(PosixHostTest, ReadsWithoutFollowingALinkWhenAsked) {
  dir.write("file", "contents");
  ASSERT_EQ(::symlink(dir.file("file").c_str(), dir.file("link").c_str()), 0);
  std::unique_ptr<File> file;
  EXPECT_TRUE(host.openFile(dir.file("link"), FileMode::read, &file).isOk());
  // The mode refuses only links; a regular file opens as it does with read.
  EXPECT_TRUE(host.openFile(dir.file("file"), FileMode::readNoFollow, &file).isOk());
  const Status refused = host.openFile(dir.path() + "\\link", FileMode::readNoFollow, &file);
  EXPECT_EQ(refused.errorNumber(), ELOOP);
  // Messages name the path as the file system does.
  EXPECT_EQ(refused.context(), "opening " + dir.file("link"));
}

TEST_F(PosixHostTest, CreatesANewFileExclusivelyForItsOwnerAlone) {
  dir.write("victim", "kept");
  ASSERT_EQ(::symlink(dir.file("victim").c_str(), dir.file("link").c_str()), 0);
  // An open that followed this link would find no file and create one at the link's target, under
  // a name nobody asked for. Exclusive creation counts the link itself as existing, so both links
  // give EEXIST and the checks below find the targets untouched.
  ASSERT_EQ(::symlink(dir.file("created").c_str(), dir.file("dangling").c_str()), 0);
  std::unique_ptr<File> file;
  EXPECT_EQ(host.openFile(dir.file("link"), FileMode::createNew, &file).errorNumber(), EEXIST);
  EXPECT_EQ(host.openFile(dir.file("dangling"), FileMode::createNew, &file).errorNumber(), EEXIST);
  EXPECT_EQ(readWholeFile(dir.file("victim")), "kept");
  EXPECT_FALSE(testing::pathExists(dir.file("created")));

  // With the umask cleared, the 0600 seen below can only come from the mode the host asks for. The
  // umask is put back before the first assertion that could leave the test, because it belongs to
  // the whole process.
  const mode_t umask = ::umask(0);
  const Status created = host.openFile(dir.file("new"), FileMode::createNew, &file);
  ::umask(umask);
  ASSERT_TRUE(created.isOk()) << created.message();
  struct stat info;
  ASSERT_EQ(::stat(dir.file("new").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(PosixHostTest, ListsADirectory) {
  dir.write("d/one", "");
  dir.write("d/two", "");
  std::vector<std::string> names;
  ASSERT_TRUE(host.listDirectory(dir.file("d"), &names).isOk());
  // The order in which a directory is read is not defined, so the names are sorted before they are
  // compared. The entries for the directory itself and its parent must not be among them.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));
}

TEST_F(PosixHostTest, BinaryFilesReadAndWriteAtPositions) {
  std::unique_ptr<File> file;
  ASSERT_TRUE(host.openFile(dir.file("bin"), FileMode::truncate, &file).isOk());
  // The literal is split because a hex escape takes in all the hex digits that follow it: unsplit,
  // abc would become part of \x1A. The seven bytes include those that text reading drops or stops
  // at, and here they must be written unchanged.
  ASSERT_TRUE(file->writeAt(0,
                            "\x00\r\n\x1A"
                            "abc",
                            7)
                  .isOk());
  // Replaces the line feed and the 0x1A at offsets 2 and 3. The append then lands at offset 7,
  // behind the c, for a size of 8, and a read from offset 5 gets the last three bytes, bc!, though
  // the buffer has room for 16.
  ASSERT_TRUE(file->writeAt(2, "XY", 2).isOk());
  ASSERT_TRUE(file->append("!", 1).isOk());
  std::uint64_t size = 0;
  ASSERT_TRUE(file->size(&size).isOk());
  EXPECT_EQ(size, 8u);
  char buffer[16];
  std::size_t got = 0;
  ASSERT_TRUE(file->readAt(5, buffer, sizeof buffer, &got).isOk());
  EXPECT_EQ(std::string(buffer, got), "bc!");  // short only at the end of the file
  ASSERT_TRUE(file->sync().isOk());
  ASSERT_TRUE(file->close().isOk());
  EXPECT_EQ(readWholeFile(dir.file("bin")), std::string("\x00\rXYabc!", 8));
}

TEST_F(PosixHostTest, OpenModesKeepCreateOrRefuse) {
  dir.write("old", "kept");
  std::unique_ptr<File> file;
  // That the refused call left the contents alone shows further down, where the appended text
  // follows the old: kept+more.
  EXPECT_EQ(host.openFile(dir.file("old"), FileMode::createNew, &file).errorNumber(), EEXIST);
  EXPECT_TRUE(host.openFile(dir.file("missing"), FileMode::read, &file).isNotFound());
  EXPECT_TRUE(host.openFile(dir.file("missing"), FileMode::readWrite, &file).isNotFound());

  ASSERT_TRUE(host.openFile(dir.file("old"), FileMode::append, &file).isOk());
  ASSERT_TRUE(file->append("+more", 5).isOk());
  // Destroying the File closes it before the contents are read back by path.
  file.reset();
  EXPECT_EQ(readWholeFile(dir.file("old")), "kept+more");

  // Nothing is written after this open, so it is the opening itself that empties the file.
  ASSERT_TRUE(host.openFile(dir.file("old"), FileMode::truncate, &file).isOk());
  file.reset();
  EXPECT_EQ(readWholeFile(dir.file("old")), "");
}

TEST_F(PosixHostTest, RenameReplacesTheTargetInOneStep) {
  dir.write("new", "new contents");
  dir.write("target", "old contents");
  ASSERT_TRUE(host.renameFile(dir.file("new"), dir.file("target")).isOk());
  EXPECT_EQ(readWholeFile(dir.file("target")), "new contents");
  EXPECT_FALSE(testing::pathExists(dir.file("new")));
  // A rename changes the entries of the directory and not the file, so it is the directory that
  // must be synced for the new name to survive a crash.
  ASSERT_TRUE(host.syncDirectory(dir.path()).isOk());
  ASSERT_TRUE(host.removeFile(dir.file("target")).isOk());
  EXPECT_FALSE(testing::pathExists(dir.file("target")));
}

TEST_F(PosixHostTest, ASharedLockAdmitsReadersAndKeepsWritersOut) {
  dir.write("history", "x");
  const std::string path = dir.file("history");
  std::unique_ptr<File> reader;
  ASSERT_TRUE(host.openFile(path, FileMode::read, &reader).isOk());
  ASSERT_TRUE(reader->lockShared().isOk());
  // A flock lock belongs to an open file description, so one taken through a second open competes
  // with the reader's even within the same process.
  EXPECT_TRUE(lockFree(path, LOCK_SH));
  EXPECT_FALSE(lockFree(path, LOCK_EX));
  // Destroying the File closes its descriptor and with it gives up the lock, without a call to
  // unlock.
  reader.reset();
  EXPECT_TRUE(lockFree(path, LOCK_EX));

  std::unique_ptr<File> writer;
  // Opened only for reading: flock grants an exclusive lock on such a descriptor, unlike fcntl
  // record locks, which need write access for one.
  ASSERT_TRUE(host.openFile(path, FileMode::read, &writer).isOk());
  ASSERT_TRUE(writer->lock().isOk());
  EXPECT_FALSE(lockFree(path, LOCK_SH));
}

const char* lockName(LockKind kind) { return kind == LockKind::exclusive ? "exclusive" : "shared"; }

// Whether the lock of `kind` keeps out a lock of `other`.
bool keepsOut(LockKind kind, int other) { return kind == LockKind::exclusive || other == LOCK_EX; }

TEST_F(PosixHostTest, ABoundedLockIsHadAtOnceOrGivenUpWhenTheTimeIsUp) {
  constexpr auto exclusive = LockKind::exclusive;
  constexpr auto shared = LockKind::shared;
  struct Case {
    std::optional<LockKind> holder;  // the lock another open file description holds
    LockKind kind;
    milliseconds limit;
    bool had;
  };
  // A limit of zero still gets a lock that is free or compatible; it only rules out waiting. A
  // negative limit on a held lock gives the same answer as zero. Two shared locks go together, and
  // any pair with an exclusive one does not.
  const Case cases[] = {
      {std::nullopt, exclusive, milliseconds(0), true},
      {std::nullopt, shared, milliseconds(0), true},
      {std::nullopt, exclusive, milliseconds(50), true},
      {shared, shared, milliseconds(0), true},
      {shared, shared, milliseconds(50), true},
      {exclusive, exclusive, milliseconds(0), false},
      {exclusive, shared, milliseconds(0), false},
      {shared, exclusive, milliseconds(0), false},
      {exclusive, exclusive, milliseconds(50), false},
      {exclusive, shared, milliseconds(50), false},
      {shared, exclusive, milliseconds(50), false},
      {exclusive, exclusive, milliseconds(-1), false},
  };
  dir.makeDirectory("dupes");
  const std::string path = dir.file("dupes/net.chat.dup");
  dir.write("dupes/net.chat.dup", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "holder " << (c.holder ? lockName(*c.holder) : "none") << ", "
                 << lockName(c.kind) << " lock within " << c.limit.count() << " ms");
    std::optional<LockHolder> holder;
    if (c.holder) holder.emplace(path, *c.holder);
    std::unique_ptr<File> file;
    ASSERT_TRUE(host.openFile(path, FileMode::read, &file).isOk());
    const Status status = file->lockWithin(c.kind, c.limit);
    // Let go before the checks, so that what lockFree finds below is the lock of file alone and
    // not the holder's.
    holder.reset();
    if (c.had) {
      EXPECT_TRUE(status.isOk()) << status.message();
      // A lock that was had is recognised by what it keeps out: a shared one leaves LOCK_SH free
      // but not LOCK_EX, an exclusive one leaves neither free.
      EXPECT_EQ(lockFree(path, LOCK_SH), !keepsOut(c.kind, LOCK_SH));
      EXPECT_EQ(lockFree(path, LOCK_EX), !keepsOut(c.kind, LOCK_EX));
      continue;
    }
    EXPECT_TRUE(status.isLocked()) << status.message();
    EXPECT_EQ(status.errorNumber(), 0);
    // The text must match exactly, so the time named is the limit, 50 ms as 0.05 seconds, and not
    // the time measured, which would vary from run to run.
    EXPECT_EQ(status.message(),
              c.limit > milliseconds(0)
                  ? "waited 0.05 seconds for the lock of " + path + ", which another process holds"
                  : "another process holds the lock of " + path);
    // The file is still open here, so a lock taken in spite of the failure would be seen.
    EXPECT_TRUE(lockFree(path, LOCK_EX)) << "the lock given up is not held";
  }
}

TEST_F(PosixHostTest, ABoundedLockIsHadWhenTheHolderLetsGoDuringTheWait) {
  const std::string path = dir.file("history");
  dir.write("history", "x");
  for (LockKind kind : {LockKind::exclusive, LockKind::shared}) {
    SCOPED_TRACE(lockName(kind));
    // Held exclusively, so that the shared lock has to wait just as the exclusive one does.
    LockHolder holder(path, LockKind::exclusive);
    ASSERT_TRUE(holder.holds());
    std::unique_ptr<File> file;
    ASSERT_TRUE(host.openFile(path, FileMode::read, &file).isOk());
    holder.releaseAfter(milliseconds(30));
    // The limit is far beyond the holder's 30 ms, so that a busy machine does not fail the test.
    const Status status = file->lockWithin(kind, std::chrono::seconds(20));
    EXPECT_TRUE(status.isOk()) << status.message();
    // Either kind of lock keeps out an exclusive one, so this one check serves both rounds.
    EXPECT_FALSE(lockFree(path, LOCK_EX));
  }
}

TEST_F(PosixHostTest, ABoundedLockOfAClosedFileFailsWithTheSystemError) {
  dir.write("history", "x");
  std::unique_ptr<File> file;
  ASSERT_TRUE(host.openFile(dir.file("history"), FileMode::read, &file).isOk());
  ASSERT_TRUE(file->close().isOk());
  // A system error is passed on as it is and must not be taken for a lock held elsewhere, which
  // would tell the user to look for another process.
  const Status status = file->lockWithin(LockKind::exclusive, milliseconds(50));
  EXPECT_FALSE(status.isLocked());
  EXPECT_EQ(status.errorNumber(), EBADF);
  EXPECT_EQ(status.context(), "locking " + dir.file("history"));
}

// A directory held open, reached through itself after its path has been taken from it.
class PosixDirectoryTest : public PosixHostTest {
 protected:
  void SetUp() override {
    // Both directories hold a file named history with different contents, so a call that reaches
    // the wrong one is recognised by what it reads or changes.
    dir.write("dupes/history", "the history");
    dir.write("elsewhere/history", "root's own");
    // The configured path, written with backslashes as the configuration writes it.
    configured = dir.path() + "\\dupes\\";
    // Has to come before the rename: an open descriptor stays with the directory it was opened on.
    // Afterwards that directory is found as moved, while the configured path leads to elsewhere.
    ASSERT_TRUE(host.openDirectory(configured, &directory).isOk());
    // Whoever can write the parent puts a link to another directory in its place.
    ASSERT_EQ(::rename(dir.file("dupes").c_str(), dir.file("moved").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("dupes").c_str()), 0);
  }
  std::string configured;
  std::unique_ptr<Directory> directory;
};

TEST_F(PosixDirectoryTest, EveryCallReachesTheDirectoryOpenedNotWhatItsPathNamesNow) {
  // The path is kept as it was configured, backslashes included, although it now names something
  // else. It serves to name the directory and not to reach it.
  EXPECT_EQ(directory->path(), configured);
  NameInfo info;
  ASSERT_TRUE(directory->lookUpName("history", &info).isOk());
  EXPECT_EQ(info.kind, NameKind::regularFile);
  struct stat moved;
  ASSERT_EQ(::stat(dir.file("moved/history").c_str(), &moved), 0);
  // The path dir.file("moved/history") leads to the directory that was opened, so equal inode
  // numbers show that the look-up went there and not through the link.
  EXPECT_EQ(info.id.inode, moved.st_ino);

  std::unique_ptr<File> file;
  ASSERT_TRUE(directory->openFile("new", FileMode::createNew, &file).isOk());
  ASSERT_TRUE(file->writeAt(0, "new", 3).isOk());
  ASSERT_TRUE(file->close().isOk());
  EXPECT_TRUE(directory->openFile("new", FileMode::createNew, &file).errorNumber() == EEXIST);
  // The two names swap their files: history now holds the new text and new the old one. The steps
  // after this rename the old file and then remove it, each checked through the moved path.
  ASSERT_TRUE(directory->exchangeFiles("new", "history").isOk());
  EXPECT_EQ(readWholeFile(dir.file("moved/history")), "new");
  ASSERT_TRUE(directory->renameFile("new", "renamed").isOk());
  EXPECT_EQ(readWholeFile(dir.file("moved/renamed")), "the history");
  ASSERT_TRUE(directory->removeFile("renamed").isOk());
  EXPECT_FALSE(pathExists(dir.file("moved/renamed")));
  EXPECT_TRUE(directory->sync().isOk());
  ASSERT_TRUE(directory->openFile("history", FileMode::readNoFollow, &file).isOk());

  // The directory the link leads to must still hold its one file unchanged; a new, renamed or
  // missing name here would mean that a call had gone through the path.
  std::vector<std::string> names;
  ASSERT_TRUE(host.listDirectory(dir.file("elsewhere"), &names).isOk());
  EXPECT_EQ(names, std::vector<std::string>{"history"});
  EXPECT_EQ(readWholeFile(dir.file("elsewhere/history")), "root's own");
}

TEST_F(PosixDirectoryTest, ASymbolicLinkAtANameIsNeverFollowed) {
  // The link lies inside the opened directory and points out of it, so only a call that follows it
  // can touch the other history.
  ASSERT_EQ(::symlink(dir.file("elsewhere/history").c_str(), dir.file("moved/link").c_str()), 0);
  NameInfo info;
  ASSERT_TRUE(directory->lookUpName("link", &info).isOk());
  EXPECT_EQ(info.kind, NameKind::symbolicLink);
  std::unique_ptr<File> file;
  EXPECT_EQ(directory->openFile("link", FileMode::readNoFollow, &file).errorNumber(), ELOOP);
  EXPECT_EQ(directory->openFile("link", FileMode::createNew, &file).errorNumber(), EEXIST);
  // Renaming and removing act on the link itself, so the file it points to keeps its contents.
  ASSERT_TRUE(directory->renameFile("link", "moved-link").isOk());
  ASSERT_TRUE(directory->removeFile("moved-link").isOk());
  EXPECT_EQ(readWholeFile(dir.file("elsewhere/history")), "root's own");
  // A name that holds a separator would be resolved through other directories again.
  EXPECT_EQ(directory->openFile("../elsewhere/history", FileMode::read, &file).errorNumber(),
            EINVAL);
  EXPECT_EQ(directory->removeFile("").errorNumber(), EINVAL);
}

TEST_F(PosixDirectoryTest, FailuresNameTheConfiguredPathJoinedWithTheName) {
  // Messages show the path with slashes and the name joined to it. They keep to the configured
  // path even though the directory now lies under moved, since that is the path a user knows.
  const std::string shown = dir.path() + "/dupes/";
  std::unique_ptr<File> file;
  Status opened = directory->openFile("missing", FileMode::read, &file);
  EXPECT_TRUE(opened.isNotFound());
  EXPECT_EQ(opened.message(), "opening " + shown + "missing: No such file or directory");
  EXPECT_EQ(directory->renameFile("missing", "other").message(),
            "renaming " + shown + "missing to " + shown + "other: No such file or directory");
  EXPECT_EQ(directory->exchangeFiles("missing", "history").message(),
            "exchanging " + shown + "missing and " + shown + "history: No such file or directory");
  EXPECT_EQ(directory->removeFile("missing").message(),
            "removing " + shown + "missing: No such file or directory");
  EXPECT_EQ(directory->openFile("history", FileMode::createNew, &file).message(),
            "opening " + shown + "history: File exists");
  NameInfo info;
  // Finding nothing is an answer of the look-up and not a failure, so a missing name needs no
  // error handling here.
  EXPECT_TRUE(directory->lookUpName("missing", &info).isOk());
  EXPECT_EQ(info.kind, NameKind::none);
}

TEST_F(PosixHostTest, OpensADirectoryThroughALinkAndRefusesWhatIsNone) {
  dir.write("real/history", "x");
  ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("linked").c_str()), 0);
  std::unique_ptr<Directory> directory;
  // A link in the configured path itself is followed. Only the names looked up within an opened
  // directory are held to be links and left alone.
  ASSERT_TRUE(host.openDirectory(dir.file("linked"), &directory).isOk());
  NameInfo info;
  ASSERT_TRUE(directory->lookUpName("history", &info).isOk());
  EXPECT_EQ(info.kind, NameKind::regularFile);

  struct Case {
    std::string path;
    int errorNumber;
  };
  const Case cases[] = {{dir.file("missing"), ENOENT}, {dir.file("real/history"), ENOTDIR}};
  for (const Case& c : cases) {
    Status status = host.openDirectory(c.path, &directory);
    EXPECT_EQ(status.errorNumber(), c.errorNumber) << c.path;
    EXPECT_EQ(status.message().rfind("opening the directory " + c.path + ": ", 0), 0u)
        << status.message();
    // A purge through a directory that could not be opened finds nothing where nothing is,
    // as a look-up by the path does, and fails as the path calls would elsewhere.
    std::unique_ptr<Directory> unopened = unopenedDirectory(c.path + "\\", status);
    ASSERT_TRUE(unopened->lookUpName("history", &info).isOk());
    EXPECT_EQ(info.kind, NameKind::none);
    NameInfo byPath;
    ASSERT_TRUE(host.lookUpName(c.path + "/history", &byPath).isOk());
    EXPECT_EQ(byPath.kind, NameKind::none);
    std::unique_ptr<File> file;
    EXPECT_EQ(unopened->openFile("history", FileMode::read, &file).message(),
              host.openFile(c.path + "\\history", FileMode::read, &file).message());
  }
  // EACCES does not tell whether the name exists, so the look-up has to fail here. Answering none
  // would pass off an unreadable directory as an empty one.
  const Status denied = Status::systemError("opening the directory", EACCES);
  std::unique_ptr<Directory> unopened = unopenedDirectory(dir.path() + "\\d\\", denied);
  EXPECT_EQ(unopened->lookUpName("h", &info).message(),
            "looking up " + dir.path() + "/d/h: Permission denied");
  // Syncing concerns the directory and no name in it, so the message is that of the failed
  // opening, completed with the path.
  EXPECT_EQ(unopened->sync().message(),
            "opening the directory " + dir.path() + "/d/: Permission denied");
}

// run_on_file_systems.sh names the file system it runs the tests on in
// HISTSWEEP_TEST_FILE_SYSTEM; elsewhere the scratch directories lie on the machine's own, which is
// no FUSE file system.
bool scratchIsOnFuse() {
  const char* fileSystem = std::getenv("HISTSWEEP_TEST_FILE_SYSTEM");
  // The test for null comes first, because a std::string must not be built from a null pointer. An
  // unset variable thus means no FUSE.
  return fileSystem != nullptr &&
         (std::string(fileSystem) == "fuse" || std::string(fileSystem) == "fuse-user");
}

TEST_F(PosixHostTest, SyncsTheFileSystemOfADirectoryUnlessItIsFuse) {
  dir.write("dupes/history", "the history");
  const std::string configured = dir.path() + "\\dupes\\";
  std::unique_ptr<Directory> directory;
  ASSERT_TRUE(host.openDirectory(configured, &directory).isOk());
  std::unique_ptr<File> file;
  ASSERT_TRUE(directory->openFile("new", FileMode::createNew, &file).isOk());
  ASSERT_TRUE(file->writeAt(0, "new", 3).isOk());
  // The file is written but neither synced nor closed, so the call is made while there is data it
  // has to cover. On FUSE it must answer EOPNOTSUPP instead of reporting a success that the caller
  // would rely on.
  const Status synced = directory->syncFileSystem();
  if (scratchIsOnFuse()) {
    EXPECT_EQ(synced.errorNumber(), EOPNOTSUPP);
    EXPECT_EQ(synced.message(), "making the files on the file system of " + dir.path() +
                                    "/dupes/: Operation not supported");
  } else {
    EXPECT_TRUE(synced.isOk()) << synced.message();
  }
  EXPECT_EQ(readWholeFile(dir.file("dupes/new")), "new");
}

TEST(PosixHostFileSystemTest, TellsWhereSyncfsMakesFilesDurable) {
  struct Case {
    const char* fileSystem;
    std::uint64_t type;  // statfs's f_type
    bool durable;
  };
  const Case cases[] = {
      {"ext4", 0xEF53, true},
      {"xfs", 0x58465342, true},
      {"btrfs", 0x9123683E, true},
      {"tmpfs", 0x01021994, true},
      {"nfs", 0x6969, true},
      {"overlay", 0x794C7630, true},
      {"fuse, fuseblk", 0x65735546, false},
  };
  for (const Case& c : cases) {
    // The decision rests on the type number alone, so it can be checked here for file systems the
    // machine does not have.
    EXPECT_EQ(syncfsMakesFilesDurable(c.type), c.durable) << c.fileSystem;
  }
}

// Only a user who may search the directory but not read it holds it as a place (root reads every
// directory); syncfs needs a descriptor that reads it, which is opened when it is made durable.
TEST(PosixHostPlaceOnlyDirectoryTest, SyncsTheFileSystemThroughADescriptorThatReadsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  if (scratchIsOnFuse()) GTEST_SKIP() << "FUSE makes no files durable for syncfs";
  testing::ReachableDir dir;
  // The scratch directory is given away so that the other user can create the place in it.
  ASSERT_EQ(::chown(dir.path().c_str(), testing::kNobody, testing::kNobody), 0);
  const std::string place = dir.file("place");
  const int status = testing::runAsNobody(022, [&] {
    // Mode 0300 allows writing and searching but no reading, so the directory can be opened as a
    // place and yet not be read.
    if (::mkdir(place.c_str(), 0300) != 0) return 2;
    std::unique_ptr<Directory> directory;
    if (!posixHost().openDirectory(place, &directory).isOk()) return 3;
    // Opening the place succeeded, so the lack of read permission shows only now, when a
    // descriptor that reads it is needed.
    const Status unreadable = directory->syncFileSystem();
    if (unreadable.message() != "opening the directory " + place + ": Permission denied") return 1;
    if (::chmod(place.c_str(), 0700) != 0) return 2;
    // The same Directory is asked again after the chmod: an earlier refusal must not be
    // remembered.
    return directory->syncFileSystem().isOk() ? 0 : 4;
  });
  EXPECT_EQ(status, 0) << "1: not refused as unreadable, 2: cannot set up, 3: cannot open, 4: not "
                          "synced once readable, 99: cannot become nobody";
}

// The soft and hard limits of open files in a child process that sets them to `soft` and `hard`
// and then raises its soft limit: what raiseOpenFileLimit gave, and the soft limit after it.
// The test's own limits are never touched.
struct RaisedLimit {
  // The value the call returned. The other two are read back with getrlimit afterwards, so a limit
  // that was reported but not set is noticed.
  std::uint64_t given = 0;
  std::uint64_t soft = 0;
  std::uint64_t hard = 0;
};

// Gives nullopt when any step fails, from the pipe to the child's exit status, so a result that is
// present comes from a child that set and read its limits.
std::optional<RaisedLimit> raisedInAChild(rlim_t soft, rlim_t hard) {
  int pipe[2];
  if (::pipe(pipe) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    struct rlimit set {
      soft, hard
    };
    // A hard limit once lowered cannot be raised again without privileges, which is why this
    // happens in a child. It leaves through _exit, so it neither returns into the test runner nor
    // flushes output buffers copied from the parent.
    if (::setrlimit(RLIMIT_NOFILE, &set) != 0) ::_exit(2);
    RaisedLimit raised;
    raised.given = posixHost().raiseOpenFileLimit();
    struct rlimit now;
    if (::getrlimit(RLIMIT_NOFILE, &now) != 0) ::_exit(3);
    raised.soft = now.rlim_cur;
    raised.hard = now.rlim_max;
    // The bytes of the struct can be sent as they are, since both ends are the same program. Three
    // 64-bit numbers fit into the pipe, so the child does not wait for the parent to read.
    const bool written = ::write(pipe[1], &raised, sizeof raised) == sizeof raised;
    ::_exit(written ? 0 : 4);
  }
  ::close(pipe[1]);
  RaisedLimit raised;
  // With the parent's own write end closed above, a child that ends early makes read return 0;
  // were that end still open, read would wait for ever. After a failed fork there is nothing to
  // read.
  const bool read = child > 0 && ::read(pipe[0], &raised, sizeof raised) == sizeof raised;
  ::close(pipe[0]);
  int status = 0;
  // Collects the child even when the read failed, so that no zombie is left behind.
  if (child > 0) ::waitpid(child, &status, 0);
  if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return raised;
}

TEST(PosixHostOpenFileLimitTest, RaisesTheSoftLimitToTheHardOneAndNeverLowersIt) {
  struct rlimit own;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
  // A hard limit a process may keep or lower without privileges.
  const rlim_t hard = std::min<rlim_t>(own.rlim_max, 4096);
  // The cases use soft limits of 64 and 100, which must lie below the hard limit for their names
  // to hold.
  ASSERT_GE(hard, 256u);
  struct Case {
    const char* what;
    rlim_t soft;
    rlim_t hard;
    std::uint64_t raised;  // the soft limit given and set
  };
  const Case cases[] = {
      {"below the hard limit", 64, hard, hard},
      {"one below", hard - 1, hard, hard},
      {"at the hard limit already", hard, hard, hard},
      {"a low hard limit", 100, 100, 100},
  };
  for (const Case& c : cases) {
    const std::optional<RaisedLimit> raised = raisedInAChild(c.soft, c.hard);
    ASSERT_TRUE(raised.has_value()) << c.what << ": the child could not set or read its limits";
    EXPECT_EQ(raised->given, c.raised) << c.what;
    EXPECT_EQ(raised->soft, c.raised) << c.what;
    EXPECT_EQ(raised->hard, c.hard) << c.what << ": the hard limit is kept";
  }
  // The parent's own soft limit must be what it was, which shows that the changes stayed in the
  // children.
  struct rlimit after;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, own.rlim_cur);
}

TEST(PosixHostOpenFileLimitTest, AsksForTheHardLimitUpToTheCeilingAndNeverLess) {
  constexpr std::uint64_t kNoBound = ~std::uint64_t{0};
  static_assert(RLIM_INFINITY == kNoBound);
  constexpr std::uint64_t kCeiling = kOpenFileLimitCeiling;
  struct Case {
    std::uint64_t soft;
    std::uint64_t hard;
    std::uint64_t asked;
  };
  // The request is the hard limit, cut at the ceiling, but never below the soft limit already in
  // force. So 1024 with no bound asks for the ceiling, while a soft limit of the ceiling plus 5 is
  // kept, since cutting it would lower what the process has.
  const Case cases[] = {
      {1024, 4096, 4096},
      {4096, 4096, 4096},
      {1024, kCeiling, kCeiling},
      {1024, kCeiling + 1, kCeiling},
      {1024, kNoBound, kCeiling},
      {kCeiling + 5, kNoBound, kCeiling + 5},  // already above the ceiling: kept
      {kNoBound, kNoBound, kNoBound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(openFileLimitToAskFor(c.soft, c.hard), c.asked)
        << "soft " << c.soft << ", hard " << c.hard;
  }
}

TEST_F(PosixHostTest, ReadsTheEnvironmentAndTheClock) {
  ::setenv("HISTSWEEP_TEST_VARIABLE", "value", 1);
  EXPECT_EQ(host.environment("HISTSWEEP_TEST_VARIABLE"), "value");
  ::unsetenv("HISTSWEEP_TEST_VARIABLE");
  // An unset variable gives nullopt and not an empty string.
  EXPECT_EQ(host.environment("HISTSWEEP_TEST_VARIABLE"), std::nullopt);

  const std::int64_t now = host.now();
  EXPECT_GT(now, 1700000000);  // after 2023
  const auto earlier = host.monotonicNow();
  // Equality is allowed because two calls close together may read the same tick.
  EXPECT_LE(earlier, host.monotonicNow());
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // The zone is set to UTC above, because otherwise the fields would depend on where the machine
  // stands.
  LocalTime local = host.localTime(1136214245);  // Mon 2006-01-02 15:04:05 UTC
  // The year is given in full and January is 1, unlike struct tm, which counts years from 1900 and
  // months from 0. Monday is weekday 1, as it is there.
  EXPECT_EQ(local.year, 2006);
  EXPECT_EQ(local.month, 1);
  EXPECT_EQ(local.day, 2);
  EXPECT_EQ(local.weekday, 1);
  EXPECT_EQ(local.hour, 15);
  EXPECT_EQ(local.minute, 4);
  EXPECT_EQ(local.second, 5);
}

}  // namespace
}  // namespace histsweep
