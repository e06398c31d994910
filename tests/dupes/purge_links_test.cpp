// A purge over a dupe directory that others can write, on real files: links and other names
// planted at the temporary names before the purge and before each of its steps, histories that
// are links, and the owner, group, permissions and attributes that the new files keep.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dupes/purge.h"
#include "dupes/purge_sweep_states.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/ownership.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

namespace fs = std::filesystem;

const std::string kVictimBytes = "a file the purge must never write";

bool isLink(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// What a neighbour who may write the dupe directory points links at: a file of root's outside
// it, and a name outside it that must never come to exist.
struct Outside {
  Outside() {
    dir.write("victim", kVictimBytes);
    fs::permissions(victim(), fs::perms::owner_read | fs::perms::owner_write);
  }
  std::string victim() const { return dir.file("victim"); }
  std::string neverCreated() const { return dir.file("never-created"); }
  ::testing::AssertionResult untouched() const {
    if (readWholeFile(victim()) != kVictimBytes) {
      return ::testing::AssertionFailure() << "the victim was written";
    }
    if (pathExists(neverCreated()) || isLink(neverCreated())) {
      return ::testing::AssertionFailure() << "a file was created where a dangling link pointed";
    }
    return ::testing::AssertionSuccess();
  }
  TempDir dir;
};

enum class Planted { linkToAFile, danglingLink, fifo, directory };

void plant(Planted what, const std::string& path, const Outside& outside) {
  int result = 0;
  switch (what) {
    case Planted::linkToAFile:
      result = ::symlink(outside.victim().c_str(), path.c_str());
      break;
    case Planted::danglingLink:
      result = ::symlink(outside.neverCreated().c_str(), path.c_str());
      break;
    case Planted::fifo:
      result = ::mkfifo(path.c_str(), 0666);
      break;
    case Planted::directory:
      result = ::mkdir(path.c_str(), 0777);
      break;
  }
  if (result != 0) throw std::runtime_error("cannot plant at " + path);
}

// ---------------------------------------------------------------------------------------------
// Names planted before the purge.

struct PlantedCase {
  const char* name;
  Planted what;
  bool atTheIndex;  // at the temporary index name; otherwise at the temporary history name
};

void PrintTo(const PlantedCase& planted, std::ostream* out) { *out << planted.name; }

class PurgeLinksPlantedTest : public ::testing::TestWithParam<PlantedCase> {};

// A link, a FIFO or another name that is not a directory is removed as a name and the purge
// goes on; a dry run passes it by and leaves it; nothing outside is ever written or created.
TEST_P(PurgeLinksPlantedTest, IsRemovedAsANameAndNeverFollowed) {
  const PlantedCase& planted = GetParam();
  const SweepState& state = sweepStateNamed("SomePacksOld");
  Outside outside;
  SweepArea sweep;
  sweep.put(state.before);
  const std::string at =
      planted.atTheIndex ? sweep.paths().temporaryIndex : sweep.paths().temporaryHistory;
  plant(planted.what, at, outside);

  const PurgeResult dryRun = sweep.purge(nullptr, PurgeMode::dryRun);
  EXPECT_EQ(dryRun.outcome, PurgeOutcome::purged) << dryRun.error.message();
  EXPECT_FALSE(dryRun.report.recovered);
  NameInfo info;
  ASSERT_TRUE(posixHost().lookUpName(at, &info).isOk());
  EXPECT_NE(info.kind, NameKind::none) << "the dry run removed it";

  const PurgeResult result = sweep.purge();
  EXPECT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
  EXPECT_EQ(dryRun.report, result.report);
  EXPECT_FALSE(pathExists(at) || isLink(at));
  EXPECT_EQ(sweep.read(), state.purged);
  EXPECT_TRUE(sweep.strangers().empty());
  EXPECT_TRUE(outside.untouched());
}

INSTANTIATE_TEST_SUITE_P(
    PurgeLinks, PurgeLinksPlantedTest,
    ::testing::Values(PlantedCase{"LinkAtTheHistory", Planted::linkToAFile, false},
                      PlantedCase{"LinkAtTheIndex", Planted::linkToAFile, true},
                      PlantedCase{"DanglingLinkAtTheHistory", Planted::danglingLink, false},
                      PlantedCase{"DanglingLinkAtTheIndex", Planted::danglingLink, true},
                      PlantedCase{"FifoAtTheHistory", Planted::fifo, false},
                      PlantedCase{"FifoAtTheIndex", Planted::fifo, true}),
    [](const ::testing::TestParamInfo<PlantedCase>& param) {
      return std::string(param.param.name);
    });

class PurgeLinksTest : public ::testing::Test {
 protected:
  const SweepState& state = sweepStateNamed("SomePacksOld");
  Outside outside;
  SweepArea sweep;
};

// A directory at a temporary name is nothing the purge may remove: the area fails, untouched,
// in the purge and in the dry run alike.
TEST_F(PurgeLinksTest, ADirectoryAtATemporaryNameFailsTheArea) {
  for (bool atTheIndex : {false, true}) {
    SCOPED_TRACE(atTheIndex ? "at the temporary index" : "at the temporary history");
    sweep.put(state.before);
    const std::string at =
        atTheIndex ? sweep.paths().temporaryIndex : sweep.paths().temporaryHistory;
    plant(Planted::directory, at, outside);
    for (PurgeMode mode : {PurgeMode::dryRun, PurgeMode::purge}) {
      const PurgeResult result = sweep.purge(nullptr, mode);
      EXPECT_EQ(result.outcome, PurgeOutcome::failed);
      EXPECT_EQ(result.error.message(),
                at + " is a directory, where the purge keeps a temporary file");
    }
    EXPECT_TRUE(fs::is_directory(at));
    fs::remove(at);
    EXPECT_EQ(sweep.read(), state.before);
    EXPECT_TRUE(sweep.strangers().empty());
  }
}

// The second index of a shared history is looked at as the first is: a link planted at its
// temporary name is removed as a name and never followed, and the index itself as a link is
// left as it is and fails the area.
TEST_F(PurgeLinksTest, TheSecondIndexOfASharedHistoryIsLookedAtAsTheFirst) {
  const SweepState& shared = sweepStateNamed("SharedSomePacksOld");
  sweep.setShared(true);
  const std::string index = sweep.directory() + "/fido.sweep.idx";
  const std::string temporary = index + ".tmp";

  sweep.put(shared.before);
  plant(Planted::linkToAFile, temporary, outside);
  const PurgeResult purged = sweep.purge();
  EXPECT_EQ(purged.outcome, PurgeOutcome::purged) << purged.error.message();
  EXPECT_FALSE(isLink(temporary));
  EXPECT_EQ(sweep.read(), shared.purged);
  EXPECT_TRUE(outside.untouched());

  sweep.put(shared.before);
  const std::string kept = outside.dir.file("kept-elsewhere");
  fs::rename(index, kept);
  fs::create_symlink(kept, index);
  const std::string bytes = readWholeFile(kept);
  for (PurgeMode mode : {PurgeMode::dryRun, PurgeMode::purge}) {
    const PurgeResult result = sweep.purge(nullptr, mode);
    EXPECT_EQ(result.outcome, PurgeOutcome::failed);
    EXPECT_EQ(result.reason, PurgeReason::symbolicLink);
  }
  EXPECT_TRUE(isLink(index));
  EXPECT_EQ(readWholeFile(kept), bytes);
  fs::remove(index);
  EXPECT_TRUE(outside.untouched());
}

// A history or an index kept elsewhere through a link stays a link to an unchanged file.
TEST_F(PurgeLinksTest, AHistoryOrAnIndexThatIsALinkIsLeftAsItIs) {
  for (bool index : {false, true}) {
    SCOPED_TRACE(index ? "the index" : "the history");
    sweep.put(state.before);
    const std::string name = index ? sweep.paths().index : sweep.paths().history;
    const std::string kept = outside.dir.file("kept-elsewhere");
    fs::rename(name, kept);
    fs::create_symlink(kept, name);
    const std::string bytes = readWholeFile(kept);
    for (PurgeMode mode : {PurgeMode::dryRun, PurgeMode::purge}) {
      const PurgeResult result = sweep.purge(nullptr, mode);
      EXPECT_EQ(result.outcome, PurgeOutcome::failed);
      EXPECT_EQ(result.error.message(),
                name +
                    " is a symbolic link: histSweep replaces the files of a dupe history and "
                    "would break it (a link of the whole dupe directory works)");
    }
    EXPECT_TRUE(isLink(name));
    EXPECT_EQ(readWholeFile(kept), bytes);
    EXPECT_EQ(sweep.read(), state.before);
    EXPECT_TRUE(sweep.strangers().empty());
    fs::remove(name);
  }
}

TEST_F(PurgeLinksTest, ADupeDirectoryThatIsALinkWorks) {
  sweep.put(state.before);
  const std::string link = outside.dir.file("dupes-link");
  fs::create_directory_symlink(sweep.directory(), link);
  Config config;
  config.dupeHistoryDir = link + "\\";
  FaultHost host(posixHost());
  host.setNow(kSweepNow);
  const PurgeResult result = purgeArea(host, config, sweep.area());
  EXPECT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
  EXPECT_TRUE(isLink(link));
  EXPECT_EQ(sweep.read(), state.purged);
}

// ---------------------------------------------------------------------------------------------
// Names planted before each step of the purge, as a neighbour racing it would.

enum class Planting {
  atFreeNames,  // a link wherever a temporary name is free
  everywhere,   // and in place of whatever regular file stands at a temporary name
};

using RaceCase = std::tuple<SweepState, Planting>;

class PurgeLinksRaceTest : public ::testing::TestWithParam<RaceCase> {};

TEST_P(PurgeLinksRaceTest, NoStepFollowsInstallsOrWritesThroughAPlantedLink) {
  const auto& [state, planting] = GetParam();
  SweepArea sweep;
  sweep.put(state.before);
  std::vector<HostCall> calls;
  ASSERT_EQ(sweep.purge(&calls).outcome, PurgeOutcome::purged);
  const SweepArea::Paths paths = sweep.paths();

  for (int plantAt = 1; plantAt <= static_cast<int>(calls.size()); ++plantAt) {
    SCOPED_TRACE(::testing::Message() << "planted before call " << plantAt << " of " << calls.size()
                                      << ", " << hostCallName(calls[plantAt - 1]));
    Outside outside;
    sweep.put(state.before);
    // A neighbour who swaps a temporary name between the purge's look at it and the step that
    // moves it gets the link moved in; the purge's look right after the step finds it and takes
    // the step back. At no other moment may the history or the index be a link.
    std::vector<std::pair<std::string, std::string>> taken;  // where to, and from where
    bool linkInPlace = false;
    bool takingBack = false;  // the purge found a link it moved in, and takes the step back
    HostCall previous = HostCall::openFile;
    FaultHost host(posixHost());
    host.setNow(kSweepNow);
    host.setBeforeCall([&](HostCall call, int number) {
      const bool moved = previous == HostCall::exchangeFiles || previous == HostCall::renameFile;
      previous = call;
      if (isLink(paths.history) || isLink(paths.index)) {
        const bool takesBack =
            takingBack && (call == HostCall::exchangeFiles || call == HostCall::renameFile);
        takingBack = moved && call == HostCall::lookUpName;
        linkInPlace |= !takingBack && !takesBack;
      }
      if (number != plantAt) return;
      for (const std::string& at : {paths.temporaryHistory, paths.temporaryIndex}) {
        const bool free = !pathExists(at) && !isLink(at);
        if (!free && (planting == Planting::atFreeNames || isLink(at))) continue;
        if (!free) {
          taken.emplace_back(outside.dir.file("taken-" + std::to_string(taken.size())), at);
          fs::rename(at, taken.back().first);
        }
        plant(at == paths.temporaryHistory ? Planted::linkToAFile : Planted::danglingLink, at,
              outside);
      }
    });
    const PurgeResult result = purgeArea(host, sweep.config(), sweep.area());

    EXPECT_TRUE(outside.untouched());
    EXPECT_FALSE(linkInPlace || isLink(paths.history) || isLink(paths.index));
    // The neighbour goes away: its links go, and what it took comes back where it was, unless
    // the purge has put something else there since.
    for (const std::string& at : {paths.temporaryHistory, paths.temporaryIndex}) {
      if (isLink(at)) fs::remove(at);
    }
    for (const auto& [to, from] : taken) {
      if (!pathExists(from)) fs::rename(to, from);
    }
    const AreaFiles files = sweep.read();
    EXPECT_TRUE(holdsTheHistory(state, files));
    if (result.outcome == PurgeOutcome::purged) {
      EXPECT_EQ(files.history, state.purged.history);
      EXPECT_EQ(files.index, state.purged.index);
    }
    const PurgeResult again = sweep.purge();
    EXPECT_NE(again.outcome, PurgeOutcome::failed) << again.error.message();
    EXPECT_EQ(sweep.read(), state.purged);
    EXPECT_TRUE(sweep.strangers().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    PurgeLinks, PurgeLinksRaceTest,
    ::testing::Combine(::testing::ValuesIn(sweepStates()),
                       ::testing::Values(Planting::atFreeNames, Planting::everywhere)),
    [](const ::testing::TestParamInfo<RaceCase>& param) {
      return std::get<0>(param.param).name +
             (std::get<1>(param.param) == Planting::atFreeNames ? "_AtFreeNames" : "_Everywhere");
    });

// ---------------------------------------------------------------------------------------------
// What the new files keep of the old ones.

// Gives `path` to nobody with `permissions` and, where the file system keeps them, a user
// attribute of its own.
void giveToNobody(const std::string& path, mode_t permissions, const std::string& note) {
  if (::chown(path.c_str(), kNobody, kNobody) != 0 || ::chmod(path.c_str(), permissions) != 0) {
    throw std::runtime_error("cannot hand over " + path);
  }
  ::setxattr(path.c_str(), "user.note", note.data(), note.size(), 0);
}

class PurgeAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another owner needs root";
  }
  const SweepState& state = sweepStateNamed("SomePacksOld");
  // Another user must reach the dupe directory through the scratch directory.
  SweepArea sweep{ScratchReach::everyone};
};

TEST_F(PurgeAttributesTest, TheNewHistoryAndIndexKeepTheOldOnesOwnerModeAndAttributes) {
  sweep.put(state.before);
  giveToNobody(sweep.paths().history, 0664, "history");
  giveToNobody(sweep.paths().index, 0640, "index");
  const FileAttributes history = attributesOf(sweep.paths().history);
  const FileAttributes index = attributesOf(sweep.paths().index);

  const mode_t umask = ::umask(077);
  const PurgeResult result = sweep.purge();
  ::umask(umask);
  ASSERT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
  ASSERT_TRUE(result.report.historyRewritten);
  ASSERT_NE(state.purged.index, state.before.index);
  EXPECT_EQ(sweep.read(), state.purged);
  EXPECT_EQ(attributesOf(sweep.paths().history), history);
  EXPECT_EQ(attributesOf(sweep.paths().index), index);
}

TEST_F(PurgeAttributesTest, AnIndexMadeWhereNoneStoodTakesTheHistorys) {
  AreaFiles before = sweepStateNamed("HistoryAndIndexOnlyUnderTemporaryNames").before;
  before.temporaryIndex.reset();
  sweep.put(before);
  giveToNobody(sweep.paths().temporaryHistory, 0660, "history");
  const FileAttributes history = attributesOf(sweep.paths().temporaryHistory);

  const PurgeResult result = sweep.purge();
  ASSERT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
  EXPECT_EQ(sweep.read(), state.purged);
  EXPECT_EQ(attributesOf(sweep.paths().history), history);
  EXPECT_EQ(attributesOf(sweep.paths().index), history);
}

// The tosser runs as the mail system's user with its own umask; a purge by that user keeps the
// permissions that let the tosser's group write.
TEST_F(PurgeAttributesTest, APurgeByTheOwnerUnderAStrictUmaskKeepsThePermissions) {
  sweep.put(state.before);
  ASSERT_EQ(::chown(sweep.directory().c_str(), kNobody, kNobody), 0);
  giveToNobody(sweep.paths().history, 0664, "history");
  giveToNobody(sweep.paths().index, 0664, "index");
  const FileAttributes history = attributesOf(sweep.paths().history);
  const FileAttributes index = attributesOf(sweep.paths().index);
  const int status = runAsNobody(077, [&] {
    const PurgeResult result = sweep.purge();
    return result.outcome == PurgeOutcome::purged ? 0 : 1;
  });
  ASSERT_EQ(status, 0) << "1: the purge failed, 99: cannot become nobody";
  EXPECT_EQ(sweep.read(), state.purged);
  EXPECT_EQ(attributesOf(sweep.paths().history), history);
  EXPECT_EQ(attributesOf(sweep.paths().index), index);
}

// A user who may write the directory but may not give a file to root cannot purge root's
// history: the area fails with the files exactly as they were.
TEST_F(PurgeAttributesTest, WhatCannotBeKeptFailsTheAreaAndChangesNothing) {
  sweep.put(state.before);
  ASSERT_EQ(::chmod(sweep.directory().c_str(), 0777), 0);
  for (const std::string& path : {sweep.paths().history, sweep.paths().index}) {
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  }
  const std::string expected =
      "keeping the owner 0 and group 0 on " + sweep.paths().temporaryHistory;
  const int status = runAsNobody(022, [&] {
    const PurgeResult result = sweep.purge();
    if (result.outcome != PurgeOutcome::failed) return 1;
    return result.error.context() == expected && result.error.errorNumber() == EPERM ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << "1: the purge did not fail, 2: not the expected failure";
  EXPECT_EQ(sweep.read(), state.before);
  EXPECT_TRUE(sweep.strangers().empty());
  EXPECT_EQ(attributesOf(sweep.paths().history).owner, 0u);
}

// ---------------------------------------------------------------------------------------------
// Set-ID bits and file capabilities: the system clears them when a file is written or given
// another owner, and drops a set-group-ID bit that its user may not set, without an error.

// A file capability that lets a program bind low ports: version 2, effective, CAP_NET_BIND_SERVICE
// permitted, little-endian.
const std::string kCapability =
    std::string("\x01\x00\x00\x02", 4) + std::string("\x00\x04\x00\x00", 4) + std::string(12, '\0');

// A group that neither nobody nor root is in.
constexpr gid_t kStrangersGroup = 4242;

struct SetIdCase {
  const char* name;
  mode_t permissions;
  gid_t group;
  bool capability;  // the files carry security.capability
};
void PrintTo(const SetIdCase& setId, std::ostream* out) { *out << setId.name; }

// As root over files that another user owns: the new files keep everything exactly.
class PurgeSetIdByRootTest : public PurgeAttributesTest,
                             public ::testing::WithParamInterface<SetIdCase> {};

TEST_P(PurgeSetIdByRootTest, KeepsTheBitsAndTheCapabilityExactly) {
  const SetIdCase& setId = GetParam();
  sweep.put(state.before);
  for (const std::string& path : {sweep.paths().history, sweep.paths().index}) {
    ASSERT_EQ(::chown(path.c_str(), kNobody, setId.group), 0);
    ASSERT_EQ(::chmod(path.c_str(), setId.permissions), 0);
    if (setId.capability) {
      ASSERT_EQ(::setxattr(path.c_str(), "security.capability", kCapability.data(),
                           kCapability.size(), 0),
                0)
          << path << ": " << std::strerror(errno);
    }
  }
  const FileAttributes history = attributesOf(sweep.paths().history);
  const FileAttributes index = attributesOf(sweep.paths().index);
  ASSERT_EQ(history.permissions, setId.permissions);

  const PurgeResult result = sweep.purge();
  ASSERT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
  EXPECT_EQ(sweep.read(), state.purged);
  EXPECT_EQ(attributesOf(sweep.paths().history), history);
  EXPECT_EQ(attributesOf(sweep.paths().index), index);
}

INSTANTIATE_TEST_SUITE_P(
    PurgeAttributes, PurgeSetIdByRootTest,
    ::testing::Values(SetIdCase{"SetUserId", 04664, kNobody, false},
                      SetIdCase{"SetGroupId", 02775, kNobody, false},
                      SetIdCase{"SetGroupIdOfAStrangersGroup", 02660, kStrangersGroup, false},
                      SetIdCase{"Capability", 0755, kNobody, true}),
    [](const ::testing::TestParamInfo<SetIdCase>& param) { return std::string(param.param.name); });

// As the owner of the files and of the dupe directory: the new files keep the bits exactly, or,
// where the system will not let the owner keep one, the area fails with the files as they were.
struct OwnerCase {
  const char* name;
  mode_t permissions;
  gid_t group;
  mode_t directoryPermissions;  // a set-group-ID directory gives new files its group
  const char* failure;          // a part of the failure's message; none: kept exactly
};
void PrintTo(const OwnerCase& owner, std::ostream* out) { *out << owner.name; }

class PurgeSetIdByTheOwnerTest : public PurgeAttributesTest,
                                 public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(PurgeSetIdByTheOwnerTest, KeepsTheBitsOrFailsTheAreaUntouched) {
  const OwnerCase& owner = GetParam();
  sweep.put(state.before);
  ASSERT_EQ(::chown(sweep.directory().c_str(), kNobody, owner.group), 0);
  ASSERT_EQ(::chmod(sweep.directory().c_str(), owner.directoryPermissions), 0);
  for (const std::string& path : {sweep.paths().history, sweep.paths().index}) {
    ASSERT_EQ(::chown(path.c_str(), kNobody, owner.group), 0);
    ASSERT_EQ(::chmod(path.c_str(), owner.permissions), 0);
  }
  const FileAttributes history = attributesOf(sweep.paths().history);
  const FileAttributes index = attributesOf(sweep.paths().index);
  ASSERT_EQ(history.permissions, owner.permissions);

  const std::string failure = owner.failure != nullptr ? owner.failure : "";
  const int status = runAsNobody(022, [&] {
    const PurgeResult result = sweep.purge();
    if (failure.empty()) return result.outcome == PurgeOutcome::purged ? 0 : 1;
    if (result.outcome != PurgeOutcome::failed) return 1;
    if (result.reason != PurgeReason::permission) return 2;
    return result.error.message().find(failure) != std::string::npos ? 0 : 3;
  });
  ASSERT_EQ(status, 0) << "1: not the outcome expected, 2: not reason permission, 3: not the "
                          "message expected, 99: cannot become nobody";
  EXPECT_EQ(sweep.read(), failure.empty() ? state.purged : state.before);
  EXPECT_TRUE(sweep.strangers().empty());
  EXPECT_EQ(attributesOf(sweep.paths().history), history);
  EXPECT_EQ(attributesOf(sweep.paths().index), index);
}

INSTANTIATE_TEST_SUITE_P(
    PurgeAttributes, PurgeSetIdByTheOwnerTest,
    ::testing::Values(
        OwnerCase{"SetUserAndGroupId", 06755, kNobody, 0755, nullptr},
        // The new file is made in the group of the directory; fchmod drops the bit silently.
        OwnerCase{"SetGroupIdOfAGroupItIsNotIn", 02660, kStrangersGroup, 02775,
                  "the set-group-ID bit of mode 2660 could not be kept (the system gave 0660)"},
        // The new file is made in the owner's group, which it may not give away.
        OwnerCase{"AGroupItIsNotIn", 02660, kStrangersGroup, 0755,
                  "keeping the owner 65534 and group 4242 on"}),
    [](const ::testing::TestParamInfo<OwnerCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace histsweep::testing
