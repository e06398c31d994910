#include "support/power_loss_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/posix_host.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

using Files = std::map<std::string, std::string>;

// Every regular file directly inside `directory`, with its contents.
Files filesIn(const std::string& directory) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.is_regular_file()) {
      files[entry.path().filename().string()] = readWholeFile(entry.path().string());
    }
  }
  return files;
}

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

// The modelled directory, as the purge names it: with a trailing backslash.
struct Scratch {
  std::string directory;  // with its trailing backslash
  std::string file(const std::string& name) const { return directory + name; }
};

struct PowerLossCase {
  const char* name;
  Files before;  // the directory when the host is created
  std::function<void(Host&, const Scratch&)> steps;
  Files after;  // the directory after simulatePowerLoss()
};

const PowerLossCase kCases[] = {
    {"SyncedThenRenamedWithoutDirectorySyncComesBackUnderItsOldName",
     {{"a", "old"}},
     [](Host& host, const Scratch& dir) {
       writeFile(host, dir.file("a"), "new contents", true);
       expectOk(host.renameFile(dir.file("a"), dir.file("b")));
     },
     {{"a", "new contents"}}},
    {"UnsyncedWriteIsLostEvenAfterADirectorySync",
     {{"a", "old"}},
     [](Host& host, const Scratch& dir) {
       writeFile(host, dir.file("a"), "new", false);
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"a", "old"}}},
    {"WriteAfterTheLastSyncIsLost",
     {},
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
    {"NewFileWithoutDirectorySyncIsGone",
     {{"a", "kept"}},
     [](Host& host, const Scratch& dir) { writeFile(host, dir.file("b"), "synced", true); },
     {{"a", "kept"}}},
    {"NewFileNeverSyncedSurvivesEmpty",
     {},
     [](Host& host, const Scratch& dir) {
       writeFile(host, dir.file("b"), "unsynced", false);
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"b", ""}}},
    {"ExchangeFollowedByDirectorySyncSurvives",
     {{"a", "old"}},
     [](Host& host, const Scratch& dir) {
       writeFile(host, dir.file("a.tmp"), "new", true);
       expectOk(host.exchangeFiles(dir.file("a.tmp"), dir.file("a")));
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"a", "new"}, {"a.tmp", "old"}}},
    {"ExchangeWithoutDirectorySyncIsUndone",
     {{"a", "old"}},
     [](Host& host, const Scratch& dir) {
       writeFile(host, dir.file("a.tmp"), "new", true);
       expectOk(host.syncDirectory(dir.directory));
       expectOk(host.exchangeFiles(dir.file("a.tmp"), dir.file("a")));
     },
     {{"a", "old"}, {"a.tmp", "new"}}},
    {"RenameOverAFileFollowedByDirectorySyncSurvives",
     {{"a", "old"}, {"a.tmp", "new"}},
     [](Host& host, const Scratch& dir) {
       expectOk(host.renameFile(dir.file("a.tmp"), dir.file("a")));
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"a", "new"}}},
    {"RemovalWithoutDirectorySyncIsUndone",
     {{"a", "old"}},
     [](Host& host, const Scratch& dir) { expectOk(host.removeFile(dir.file("a"))); },
     {{"a", "old"}}},
    {"RemovalFollowedByDirectorySyncSurvives",
     {{"a", "old"}, {"b", "other"}},
     [](Host& host, const Scratch& dir) {
       expectOk(host.removeFile(dir.file("a")));
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"b", "other"}}},
    {"CopiedAndSyncedFileSurvives",
     {{"a", "abcdef"}},
     [](Host& host, const Scratch& dir) {
       std::unique_ptr<File> from;
       std::unique_ptr<File> to;
       expectOk(host.openFile(dir.file("a"), FileMode::read, &from));
       expectOk(host.openFile(dir.file("b"), FileMode::truncate, &to));
       expectOk(from->copyTo(*to, 2, 0, 3));
       expectOk(to->sync());
       expectOk(host.syncDirectory(dir.directory));
     },
     {{"a", "abcdef"}, {"b", "cde"}}},
    {"SyncOfAnotherDirectoryDoesNotCount",
     {{"a", "old"}},
     [](Host& host, const Scratch& dir) {
       writeFile(host, dir.file("b"), "new", true);
       expectOk(host.removeFile(dir.file("a")));
       expectOk(host.syncDirectory(dir.directory + "..\\"));
     },
     {{"a", "old"}}},
};

void PrintTo(const PowerLossCase& test, std::ostream* out) { *out << test.name; }

class PowerLossHostTest : public ::testing::TestWithParam<PowerLossCase> {};

TEST_P(PowerLossHostTest, DirectoryComesBackInItsDurableState) {
  const PowerLossCase& test = GetParam();
  TempDir temp;
  temp.makeDirectory("area");
  for (const auto& [name, contents] : test.before) temp.write("area/" + name, contents);
  const Scratch scratch{temp.file("area") + "\\"};

  PowerLossHost host(posixHost(), scratch.directory);
  test.steps(host, scratch);
  host.simulatePowerLoss();
  EXPECT_EQ(filesIn(temp.file("area")), test.after);

  // What came back counts as durable: a second power loss changes nothing.
  host.simulatePowerLoss();
  EXPECT_EQ(filesIn(temp.file("area")), test.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, PowerLossHostTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(PowerLossHostFileIdentityTest, FollowsAFileAcrossRenamesAndRemovalsByIdentity) {
  // The file synced under one name and renamed twice keeps its synced contents; a new file
  // given the first name after the last directory sync is not confused with it.
  TempDir temp;
  temp.write("area/a", "original");
  const Scratch scratch{temp.file("area") + "\\"};
  PowerLossHost host(posixHost(), scratch.directory);

  writeFile(host, scratch.file("a"), "synced", true);
  expectOk(host.renameFile(scratch.file("a"), scratch.file("b")));
  expectOk(host.syncDirectory(scratch.directory));
  expectOk(host.renameFile(scratch.file("b"), scratch.file("c")));
  writeFile(host, scratch.file("a"), "impostor", true);
  EXPECT_EQ(host.durableState(), (Files{{"b", "synced"}}));

  host.simulatePowerLoss();
  EXPECT_EQ(filesIn(temp.file("area")), (Files{{"b", "synced"}}));
}

}  // namespace
}  // namespace histsweep::testing
