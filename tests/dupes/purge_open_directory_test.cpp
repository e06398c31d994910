// A purge reaches every name in the dupe directory through the directory it opened: a neighbour
// who can write the directory's parent and swaps the directory, or the parent, for a link to
// another directory while purges run changes nothing outside the directory opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "dupes/purge.h"
#include "dupes/purge_sweep_states.h"
#include "platform/host_path.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

namespace fs = std::filesystem;

// Everything a directory's files are: the names, and of each its contents, inode, owner, group,
// mode and change time.
struct FileState {
  std::string contents;
  ino_t inode;
  uid_t owner;
  gid_t group;
  mode_t mode;
  std::int64_t changed;
  bool operator==(const FileState&) const = default;
};
std::map<std::string, FileState> filesOf(const std::string& directory) {
  std::map<std::string, FileState> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    struct stat info;
    if (::lstat(entry.path().c_str(), &info) != 0) ADD_FAILURE() << entry.path();
    files[entry.path().filename().string()] =
        FileState{readWholeFile(entry.path().string()),
                  info.st_ino,
                  info.st_uid,
                  info.st_gid,
                  info.st_mode,
                  std::int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec};
  }
  return files;
}

void writeNew(const std::string& path, const std::string& contents) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(descriptor, 0) << path;
  ASSERT_EQ(::write(descriptor, contents.data(), contents.size()),
            static_cast<ssize_t>(contents.size()));
  ::close(descriptor);
}

// The area's four files as leaf names, with their contents in `files`.
void putFiles(const std::string& directory, const SweepArea& area, const AreaFiles& files) {
  for (const auto& entry : fs::directory_iterator(directory)) fs::remove_all(entry.path());
  const SweepArea::Paths paths = area.paths();
  const std::pair<const std::string*, const std::optional<std::string>*> named[] = {
      {&paths.history, &files.history},
      {&paths.index, &files.index},
      {&paths.temporaryHistory, &files.temporaryHistory},
      {&paths.temporaryIndex, &files.temporaryIndex}};
  for (const auto& [path, contents] : named) {
    if (!*contents) continue;
    writeNew(directory + "/" + fs::path(*path).filename().string(), **contents);
  }
}

AreaFiles readFiles(const std::string& directory, const SweepArea& area) {
  const SweepArea::Paths paths = area.paths();
  auto contents = [&](const std::string& path) -> std::optional<std::string> {
    const std::string at = directory + "/" + fs::path(path).filename().string();
    if (!pathExists(at)) return std::nullopt;
    return readWholeFile(at);
  };
  return AreaFiles{contents(paths.history), contents(paths.index), contents(paths.temporaryHistory),
                   contents(paths.temporaryIndex)};
}

// The files of another directory that the neighbour wants root to write: a history and an
// index of the area's names, and a file of another name, all root's alone.
void putRootOnlyFiles(const std::string& directory, const SweepArea& area) {
  const SweepState& state = sweepStateNamed("EveryPackOld");
  putFiles(directory, area, state.before);
  writeNew(directory + "/other", "root's own");
  fs::permissions(directory, fs::perms::owner_all);
}

enum class Swapped { directory, parent };

struct RaceCase {
  const char* name;
  Swapped swapped;
};
void PrintTo(const RaceCase& race, std::ostream* out) { *out << race.name; }

class PurgeRaceTest : public ::testing::TestWithParam<RaceCase> {};

// The neighbour loops: the dupe directory (or its parent) goes aside, a link to the root-only
// directory takes its name, and back, while the purges run through the directory opened before.
TEST_P(PurgeRaceTest, ASwapOfTheDirectoryOrItsParentNeverReachesAnotherDirectory) {
  TempDir scratch;
  SweepArea area;  // its files stand in `real`, reached by the configured path
  scratch.makeDirectory("parent/dupes");
  scratch.makeDirectory("other/dupes");
  const std::string real = scratch.file("parent/dupes");
  const std::string rootOnly = scratch.file("other/dupes");
  putRootOnlyFiles(rootOnly, area);
  const std::map<std::string, FileState> rootOnlyBefore = filesOf(rootOnly);

  // The test reaches the real directory by a name of its own that no swap moves.
  const int held = ::open(real.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string alias = "/proc/self/fd/" + std::to_string(held);

  FaultHost host(posixHost());
  host.setNow(kSweepNow);
  std::unique_ptr<Directory> directory = openDupeDirectory(host, real + "\\");

  const bool parent = GetParam().swapped == Swapped::parent;
  const std::string swappedName = parent ? scratch.file("parent") : real;
  const std::string aside = swappedName + ".aside";
  const std::string linkTarget = parent ? scratch.file("other") : rootOnly;
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  std::thread neighbour([&] {
    while (!stop) {
      if (::rename(swappedName.c_str(), aside.c_str()) != 0) continue;
      if (::symlink(linkTarget.c_str(), swappedName.c_str()) == 0) {
        std::this_thread::yield();
        ::unlink(swappedName.c_str());
      }
      ::rename(aside.c_str(), swappedName.c_str());
      ++swaps;
    }
  });

  const SweepState& state = sweepStateNamed("SomePacksOld");
  int purged = 0;
  for (int run = 0; run < 200; ++run) {
    putFiles(alias, area, state.before);
    const PurgeResult result = purgeArea(host, *directory, area.area());
    const AreaFiles after = readFiles(alias, area);
    if (result.outcome == PurgeOutcome::purged) {
      ++purged;
      EXPECT_EQ(after, state.purged) << "run " << run;
    } else {
      EXPECT_EQ(result.outcome, PurgeOutcome::failed) << result.error.message();
      EXPECT_EQ(after, state.before) << "run " << run << ": " << result.error.message();
    }
  }
  stop = true;
  neighbour.join();
  ::close(held);
  EXPECT_GT(swaps.load(), 0);
  EXPECT_GT(purged, 0);
  EXPECT_EQ(filesOf(rootOnly), rootOnlyBefore);
}

INSTANTIATE_TEST_SUITE_P(Swaps, PurgeRaceTest,
                         ::testing::Values(RaceCase{"TheDirectory", Swapped::directory},
                                           RaceCase{"ItsParent", Swapped::parent}),
                         [](const ::testing::TestParamInfo<RaceCase>& param) {
                           return std::string(param.param.name);
                         });

// Every path call of the host below finds the dupe directory's path elsewhere once the directory
// is open: a purge that still named its files by path would work on the other directory.
class RedirectingHost final : public HostWrapper {
 public:
  RedirectingHost(std::string from, std::string to)
      : HostWrapper(posixHost()), from_(std::move(from)), to_(std::move(to)) {}

  Status openDirectory(const std::string& path, std::unique_ptr<Directory>* directory) override {
    Status status = target().openDirectory(path, directory);
    opened_ = true;
    return status;
  }
  Status lookUpName(const std::string& path, NameInfo* info) override {
    return target().lookUpName(at(path), info);
  }
  Status entryKind(const std::string& path, EntryKind* kind) override {
    return target().entryKind(at(path), kind);
  }
  Status openFile(const std::string& path, FileMode mode, std::unique_ptr<File>* file) override {
    return target().openFile(at(path), mode, file);
  }
  Status fileSize(const std::string& path, std::uint64_t* bytes) override {
    return target().fileSize(at(path), bytes);
  }
  Status fileIdentity(const std::string& path, FileId* id) override {
    return target().fileIdentity(at(path), id);
  }
  Status renameFile(const std::string& from, const std::string& to) override {
    return target().renameFile(at(from), at(to));
  }
  Status exchangeFiles(const std::string& a, const std::string& b) override {
    return target().exchangeFiles(at(a), at(b));
  }
  Status removeFile(const std::string& path) override { return target().removeFile(at(path)); }
  Status syncDirectory(const std::string& path) override {
    return target().syncDirectory(at(path));
  }

 private:
  std::string at(const std::string& path) const {
    const std::string real = hostPath(path);
    if (!opened_ || real.compare(0, from_.size(), from_) != 0) return path;
    return to_ + real.substr(from_.size());
  }

  const std::string from_, to_;
  bool opened_ = false;
};

class PurgeRedirectTest : public ::testing::TestWithParam<SweepState> {};

TEST_P(PurgeRedirectTest, APathResolvedElsewhereAtEachCallChangesNothing) {
  const SweepState& state = GetParam();
  for (PurgeMode mode : {PurgeMode::purge, PurgeMode::dryRun}) {
    SweepArea area;
    area.setShared(state.shared);
    area.put(state.before);
    const PurgeResult expected = area.purge(nullptr, mode);
    const AreaFiles expectedFiles = area.read();

    area.put(state.before);
    TempDir elsewhere;
    putFiles(elsewhere.path(), area, sweepStateNamed("EveryPackYoungIndexWrong").before);
    const std::map<std::string, FileState> elsewhereBefore = filesOf(elsewhere.path());
    RedirectingHost redirecting(area.directory(), elsewhere.path());
    FaultHost host(redirecting);
    host.setNow(kSweepNow);
    const PurgeResult result = area.purgeThrough(host, mode, std::nullopt);
    EXPECT_EQ(result.outcome, expected.outcome);
    EXPECT_EQ(result.reason, expected.reason);
    EXPECT_EQ(result.report, expected.report);
    EXPECT_EQ(result.error.message(), expected.error.message());
    EXPECT_EQ(area.read(), expectedFiles);
    EXPECT_EQ(filesOf(elsewhere.path()), elsewhereBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(States, PurgeRedirectTest, ::testing::ValuesIn(everySweepState()),
                         [](const ::testing::TestParamInfo<SweepState>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace histsweep::testing
