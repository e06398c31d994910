/*
 * Checks the power loss model against real files: each case of a table runs its steps through the
 * host, simulates a power loss and compares the directory with the files expected. The cases are
 * data and lambdas run by one parameterised test, with a fault host between the model and the real
 * host to make a chosen sync fail. Two separate tests cover refused relative paths and following a
 * file through renames.
 */
#include "support/power_loss_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

using Files = std::map<std::string, std::string>;

// Every regular file directly inside `directory`, with its contents.
Files filesIn(const std::string& directory) {
  Files files;
  // Subdirectories are neither entered nor listed, so a case may make one without changing the
  // comparison.
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.is_regular_file()) {
      files[entry.path().filename().string()] = readWholeFile(entry.path().string());
    }
  }
  return files;
}

// EXPECT rather than ASSERT: a failed step is reported and the remaining steps still run.
void expectOk(const Status& status) { EXPECT_TRUE(status.isOk()) << status.message(); }

// Writes `contents` at the start of `path`, syncs when asked, and closes the file.
void writeFile(Host& host, const std::string& path, const std::string& contents, bool sync) {
  std::unique_ptr<File> file;
  Status status = host.openFile(path, FileMode::truncate, &file);
  expectOk(status);
  if (!status.isOk()) return;
  expectOk(file->writeAt(0, contents.data(), contents.size()));
  if (sync) expectOk(file->sync());
  expectOk(file->close());
}

// The modelled directory "area" in a scratch directory, named as the purge names it.
struct Scratch {
  std::string root;       // the scratch directory, holding "area"
  std::string directory;  // "area", with its trailing backslash
  std::string file(const std::string& name) const { return directory + name; }
};

using Steps = std::function<void(Host&, const Scratch&)>;

// Replaces the durable file "a" by a synced new file "b", then syncs the directory under the
// name `spelling` gives: "b" survives exactly when that name reaches the directory.
Steps replacedAndSyncedAs(std::string (*spelling)(const Scratch&)) {
  // `spelling` is called only after the changes and just before the sync, so that it may also
  // create the link or directory it names. When the sync does not count, the durable names stay as
  // at the start and "a" returns with its old contents.
  return [spelling](Host& host, const Scratch& dir) {
    writeFile(host, dir.file("b"), "new", true);
    expectOk(host.removeFile(dir.file("a")));
    expectOk(host.syncDirectory(spelling(dir)));
  };
}

// Opens `path` through `host` and makes every file on its file system durable.
Status syncFileSystemOf(Host& host, const std::string& path) {
  std::unique_ptr<Directory> directory;
  Status status = host.openDirectory(path, &directory);
  return status.isOk() ? directory->syncFileSystem() : status;
}

// Which call the fault host is to refuse, counted from 1: nth 2 lets the first such call through.
struct InjectedFailure {
  HostCall call;
  int nth;  // fails with EIO
};

// The `before` files exist when the host is made and so count as synced, contents and names alike.
struct PowerLossCase {
  const char* name;
  Files before;  // the directory when the host is created
  std::optional<InjectedFailure> failing;
  Steps steps;
  Files after;  // the directory after simulatePowerLoss()
};

const PowerLossCase kCases[] = {
    // A name made, moved, exchanged or removed comes back as the last directory sync saw it.
    {"SyncedThenRenamedWithoutDirectorySyncComesBackUnderItsOldName",
     {{"a", "old"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       // The sync stores "new contents" for the file's identity; the rename is not recorded, so
       // the durable name "a" still leads to that file.
       writeFile(host, dir.file("a"), "new contents", true);
       expectOk(host.renameFile(dir.file("a"), dir.file("b")));
     },
     {{"a", "new contents"}}},
    {"RenameOverAFileWithoutDirectorySyncIsUndone",
     {{"a", "moved"}, {"b", "replaced"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       // Both names are durable from the start, and so are both contents; the file replaced comes
       // back although no real name leads to it any more.
       expectOk(host.renameFile(dir.file("a"), dir.file("b")));
     },
     {{"a", "moved"}, {"b", "replaced"}}},
    {"RenameOverAFileFollowedByDirectorySyncSurvives",
     {{"a", "old"}, {"a.tmp", "new"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       // "a.tmp" was there when the host was made, so its contents need no sync of their own; only
       // the directory sync is needed to make the new name last.
       expectOk(host.renameFile(dir.file("a.tmp"), dir.file("a")));
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"a", "new"}}},
    {"NewFileWithoutDirectorySyncIsGone",
     {{"a", "kept"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) { writeFile(host, dir.file("b"), "synced", true); },
     {{"a", "kept"}}},
    {"ExchangeFollowedByDirectorySyncSurvives",
     {{"a", "old"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       // A file made by a step needs both syncs: its own for the contents, and the directory's,
       // after the exchange, for the names.
       writeFile(host, dir.file("a.tmp"), "new", true);
       expectOk(host.exchangeFiles(dir.file("a.tmp"), dir.file("a")));
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"a", "new"}, {"a.tmp", "old"}}},
    {"ExchangeWithoutDirectorySyncIsUndone",
     {{"a", "old"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       writeFile(host, dir.file("a.tmp"), "new", true);
       // This sync fixes "a" as the old file and "a.tmp" as the new one; the exchange after it is
       // forgotten.
       expectOk(host.syncDirectory(dir.directory));
       expectOk(host.exchangeFiles(dir.file("a.tmp"), dir.file("a")));
     },
     {{"a", "old"}, {"a.tmp", "new"}}},
    {"RemovalWithoutDirectorySyncIsUndone",
     {{"a", "old"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) { expectOk(host.removeFile(dir.file("a"))); },
     {{"a", "old"}}},
    {"RemovalFollowedByDirectorySyncSurvives",
     {{"a", "old"}, {"b", "other"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       expectOk(host.removeFile(dir.file("a")));
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"b", "other"}}},
    {"NewFileUnderARemovedNameWithoutDirectorySyncLeavesTheOldFile",
     {{"a", "old"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       expectOk(host.removeFile(dir.file("a")));
       // The new "a" has an inode of its own, as the host keeps the removed file open. Its synced
       // contents belong to a file that no durable name leads to.
       writeFile(host, dir.file("a"), "new", true);
     },
     {{"a", "old"}}},
    {"FailedDirectorySyncLeavesTheLastOneThatWorked",
     {{"a", "old"}},
     InjectedFailure{HostCall::syncDirectory, 2},
     [](Host& host, const Scratch& dir) {
       // The first sync records "b"; the second fails, so the move to "c" is lost and "b" comes
       // back, not "a".
       expectOk(host.renameFile(dir.file("a"), dir.file("b")));
       expectOk(host.syncDirectory(dir.directory));
       expectOk(host.renameFile(dir.file("b"), dir.file("c")));
       EXPECT_FALSE(host.syncDirectory(dir.directory).isOk());
     },
     {{"b", "old"}}},

    // Any path that reaches the directory syncs it; a path to another directory does not.
    {"SyncWithoutTheTrailingSeparatorCounts",
     {{"a", "old"}},
     std::nullopt,
     replacedAndSyncedAs([](const Scratch& dir) { return dir.root + "/area"; }),
     {{"b", "new"}}},
    {"SyncWithForwardSlashesAndDotsCounts",
     {{"a", "old"}},
     std::nullopt,
     replacedAndSyncedAs([](const Scratch& dir) { return dir.root + "//area/./"; }),
     {{"b", "new"}}},
    {"SyncThroughTheParentAndBackCounts",
     {{"a", "old"}},
     std::nullopt,
     replacedAndSyncedAs([](const Scratch& dir) { return dir.directory + "..\\area\\"; }),
     {{"b", "new"}}},
    {"SyncThroughASymbolicLinkCounts",
     {{"a", "old"}},
     std::nullopt,
     replacedAndSyncedAs([](const Scratch& dir) {
       // Looking up the link reaches the directory itself, with the same device and inode.
       std::filesystem::create_directory_symlink(dir.root + "/area", dir.root + "/link");
       return dir.root + "/link\\";
     }),
     {{"b", "new"}}},
    {"SyncOfTheParentDoesNotCount",
     {{"a", "old"}},
     std::nullopt,
     replacedAndSyncedAs([](const Scratch& dir) { return dir.directory + "..\\"; }),
     {{"a", "old"}}},
    {"SyncOfASubdirectoryDoesNotCount",
     {{"a", "old"}},
     std::nullopt,
     replacedAndSyncedAs([](const Scratch& dir) {
       // The subdirectory has an inode of its own, so its sync leaves the durable names of "area"
       // alone.
       std::filesystem::create_directory(dir.root + "/area/sub");
       return dir.file("sub\\");
     }),
     {{"a", "old"}}},
    {"SyncOfASiblingDoesNotCount",
     {{"a", "old"}},
     std::nullopt,
     replacedAndSyncedAs([](const Scratch& dir) {
       // Beside "area" on the same file system, but a directory sync covers just the directory it
       // names.
       std::filesystem::create_directory(dir.root + "/other");
       return dir.root + "/other\\";
     }),
     {{"a", "old"}}},

    // A file's contents survive as of its last sync that worked.
    {"UnsyncedWriteIsLostEvenAfterADirectorySync",
     {{"a", "old"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       // The directory sync meets a file it already follows and keeps its durable contents, "old",
       // although the real file holds "new" by then.
       writeFile(host, dir.file("a"), "new", false);
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"a", "old"}}},
    {"WriteAfterTheLastSyncIsLost",
     {},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       std::unique_ptr<File> file;
       expectOk(host.openFile(dir.file("a"), FileMode::truncate, &file));
       expectOk(file->writeAt(0, "first", 5));
       expectOk(file->sync());
       expectOk(file->append("second", 6));
       expectOk(file->close());
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"a", "first"}}},
    {"FailedFileSyncLeavesTheLastOneThatWorked",
     {},
     InjectedFailure{HostCall::fileSync, 2},
     [](Host& host, const Scratch& dir) {
       std::unique_ptr<File> file;
       expectOk(host.openFile(dir.file("a"), FileMode::truncate, &file));
       expectOk(file->writeAt(0, "first", 5));
       expectOk(file->sync());
       expectOk(file->append("second", 6));
       EXPECT_FALSE(file->sync().isOk());
       expectOk(file->close());
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"a", "first"}}},
    {"NewFileNeverSyncedSurvivesEmpty",
     {},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       // Opening the file follows it with empty durable contents, and the directory sync makes
       // only its name last.
       writeFile(host, dir.file("b"), "unsynced", false);
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"b", ""}}},
    // A file opened on the host below, as one opened before the host was made: its sync is
    // not seen.
    {"SyncOfAFileOpenedPastTheHostIsNotSeen",
     {{"a", "old"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       writeFile(posixHost(), dir.file("a"), "new", true);
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"a", "old"}}},
    {"CopiedAndSyncedFileSurvives",
     {{"a", "abcdef"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       std::unique_ptr<File> from;
       std::unique_ptr<File> to;
       expectOk(host.openFile(dir.file("a"), FileMode::read, &from));
       expectOk(host.openFile(dir.file("b"), FileMode::truncate, &to));
       // Takes 3 bytes from offset 2 of "abcdef", which are "cde", and puts them at offset 0.
       expectOk(from->copyTo(*to, 2, 0, 3));
       expectOk(to->sync());
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"a", "abcdef"}, {"b", "cde"}}},

    // A sync of the file system keeps what every followed file holds, and names nothing.
    {"FileSystemSyncKeepsTheContentsOfFilesWhoseNamesAreDurable",
     {{"a", "old"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       writeFile(host, dir.file("a"), "new", false);
       writeFile(host, dir.file("b"), "made", false);
       // After this sync "b" is a durable name with empty contents; the file system sync then
       // supplies "made", and "new" for "a".
       expectOk(host.syncDirectory(dir.directory));
       expectOk(syncFileSystemOf(host, dir.directory));
     },
     {{"a", "new"}, {"b", "made"}}},
    {"FileSystemSyncThenRenameAndDirectorySyncSurvives",
     {{"a", "old"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       writeFile(host, dir.file("a.tmp"), "new", false);
       // The contents are stored under the file's identity, so they go with it through the rename
       // to "a".
       expectOk(syncFileSystemOf(host, dir.directory));
       expectOk(host.renameFile(dir.file("a.tmp"), dir.file("a")));
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"a", "new"}}},
    {"FileSystemSyncMakesNoNameDurable",
     {{"a", "old"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       writeFile(host, dir.file("b"), "made", false);
       // "made" is now durable, but no durable name leads to it, so "b" does not come back.
       expectOk(syncFileSystemOf(host, dir.directory));
     },
     {{"a", "old"}}},
    {"RenameAfterTheFileSystemSyncWithoutDirectorySyncIsUndone",
     {{"a", "old"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       writeFile(host, dir.file("a.tmp"), "new", false);
       expectOk(syncFileSystemOf(host, dir.directory));
       // The durable "a" is still the old file, and "a.tmp" was never a durable name, so the new
       // contents are lost with it.
       expectOk(host.renameFile(dir.file("a.tmp"), dir.file("a")));
     },
     {{"a", "old"}}},
    {"WriteAfterTheFileSystemSyncIsLost",
     {},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       std::unique_ptr<File> file;
       expectOk(host.openFile(dir.file("a"), FileMode::truncate, &file));
       expectOk(file->writeAt(0, "first", 5));
       // Reads the file while it is still open, when it holds "first"; the append that follows is
       // not part of the copy.
       expectOk(syncFileSystemOf(host, dir.directory));
       expectOk(file->append("second", 6));
       expectOk(file->close());
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"a", "first"}}},
    {"FailedFileSystemSyncMakesNothingDurable",
     {{"a", "old"}},
     InjectedFailure{HostCall::syncFileSystem, 1},
     [](Host& host, const Scratch& dir) {
       writeFile(host, dir.file("a"), "new", false);
       // The error of the host below comes back unchanged. The directory sync after it renews the
       // name but not the contents.
       EXPECT_EQ(syncFileSystemOf(host, dir.directory).errorNumber(), EIO);
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"a", "old"}}},
    {"FileSystemSyncThroughAnotherDirectoryOfTheFileSystemCounts",
     {{"a", "old"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       std::filesystem::create_directory(dir.root + "/other");
       writeFile(host, dir.file("a"), "new", false);
       // Files are chosen by device, not by directory, and "other" lies beside "area" in the same
       // scratch directory.
       expectOk(syncFileSystemOf(host, dir.root + "/other\\"));
     },
     {{"a", "new"}}},
    // The host below reaches the same files: a file the host follows, whoever wrote it, is kept
    // by a sync of its file system; one it has never seen gains nothing by it.
    {"FileSystemSyncKeepsAFollowedFileWrittenOnTheHostBelow",
     {{"a", "old"}},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       // The host follows "a" from its start, and its own descriptor shows what anyone has written
       // to that file.
       writeFile(posixHost(), dir.file("a"), "new", false);
       expectOk(syncFileSystemOf(host, dir.directory));
     },
     {{"a", "new"}}},
    {"FileSystemSyncGivesNothingToAFileMadeOnTheHostBelow",
     {},
     std::nullopt,
     [](Host& host, const Scratch& dir) {
       writeFile(posixHost(), dir.file("b"), "made", false);
       // At this point "b" is not followed, so nothing is stored for it; the directory sync is the
       // first to meet it and gives it empty contents.
       expectOk(syncFileSystemOf(host, dir.directory));
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"b", ""}}},
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the case.
void PrintTo(const PowerLossCase& test, std::ostream* out) { *out << test.name; }

class PowerLossHostTest : public ::testing::TestWithParam<PowerLossCase> {};

TEST_P(PowerLossHostTest, DirectoryComesBackInItsDurableState) {
  const PowerLossCase& test = GetParam();
  TempDir temp;
  // Made even when `before` is empty, because the host looks the directory up when it is
  // constructed.
  temp.makeDirectory("area");
  for (const auto& [name, contents] : test.before) temp.write("area/" + name, contents);
  const Scratch scratch{temp.path(), temp.file("area") + "\\"};

  FaultHost faults(posixHost());
  // Set before the host is made; that adds no calls to the count, as the host reads the directory
  // with system calls of its own.
  if (test.failing) faults.failCall(test.failing->call, test.failing->nth, EIO);
  PowerLossHost host(faults, scratch.directory);
  test.steps(host, scratch);
  host.simulatePowerLoss();
  EXPECT_EQ(filesIn(temp.file("area")), test.after);

  // What came back counts as durable: a second power loss changes nothing.
  host.simulatePowerLoss();
  EXPECT_EQ(filesIn(temp.file("area")), test.after);
}

// Case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PowerLossHostTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(PowerLossHostRelativePathTest, RefusesPathsThatTheHostBelowMayResolveElsewhere) {
  // Below, the fault host takes relative paths inside the area; this process would take them
  // inside its own working directory.
  TempDir temp;
  temp.write("area/a", "old");
  FaultHost faults(posixHost());
  faults.setWorkingDirectory(temp.file("area"));
  PowerLossHost host(faults, temp.file("area"));
  std::unique_ptr<File> file;
  EXPECT_THROW(host.openFile("a", FileMode::read, &file), std::runtime_error);
  EXPECT_THROW(host.syncDirectory("."), std::runtime_error);
  EXPECT_EQ(faults.totalCalls(), 0) << "a refused call is not passed on";
}

TEST(PowerLossHostFileIdentityTest, FollowsAFileAcrossRenamesAndRemovalsByIdentity) {
  // The file synced under one name and renamed twice keeps its synced contents; a new file
  // given the first name after the last directory sync is not confused with it.
  TempDir temp;
  temp.write("area/a", "original");
  const Scratch scratch{temp.path(), temp.file("area") + "\\"};
  PowerLossHost host(posixHost(), scratch.directory);

  writeFile(host, scratch.file("a"), "synced", true);
  expectOk(host.renameFile(scratch.file("a"), scratch.file("b")));
  expectOk(host.syncDirectory(scratch.directory));
  expectOk(host.renameFile(scratch.file("b"), scratch.file("c")));
  // Its contents are synced but its name is not, and the first file, held open, keeps its inode,
  // so the two cannot share an identity.
  writeFile(host, scratch.file("a"), "impostor", true);
  // Asked before the loss, the model already gives the answer the real directory shows afterwards.
  // The extra parentheses keep the macro from splitting the braces at the comma.
  EXPECT_EQ(host.durableState(), (Files{{"b", "synced"}}));

  host.simulatePowerLoss();
  EXPECT_EQ(filesIn(temp.file("area")), (Files{{"b", "synced"}}));
}

}  // namespace
}  // namespace histsweep::testing
