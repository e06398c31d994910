// A dry run a sysop can trust: on the same files, --dry-run and then the real run give the same
// outcome, the same reason, the same exit status and the same kind of message, for every cause
// that makes a purge refuse and for each user the cause can occur for (root, and "nobody"); and
// the dry run changes nothing. Real files, the built program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "cli/purge_case.h"
#include "cli/report_fields.h"
#include "support/history_builder.h"
#include "support/inode_flags.h"
#include "support/reachable_dir.h"
#include "support/sparse_file.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kRoot = 0;
const std::string kArea = "net.chat";
const std::string kHistory = "dupes/net.chat.dup";
const std::string kIndex = "dupes/net.chat.dup.index";
const std::string kTemporaryHistory = "dupes/net.chat.dup.tmp";
const std::string kTemporaryIndex = "dupes/net.chat.dup.index.tmp";

// The fields of the report line of the one area.
std::map<std::string, std::string> reportOf(const std::string& out) {
  return reportFields(out)[kArea];
}

// Every name below `directory` with its bytes, owner, group and mode.
std::map<std::string, std::string> snapshot(const std::string& directory) {
  std::map<std::string, std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    std::string state = std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + " " +
                        std::to_string(info.st_mode) + " ";
    if (S_ISREG(info.st_mode)) state += readWholeFile(entry.path().string());
    names[fs::relative(entry.path(), directory).string()] = state;
  }
  return names;
}

// The files of one case: an area whose history has a pack to drop and one to keep, in a dupe
// directory of nobody's where everything is nobody's (owner and group 65534, mode 0644), which
// each case then changes.
struct Scene {
  Scene() : now(static_cast<std::uint32_t>(std::time(nullptr))), old(oldThenYoung(now)) {
    dir.write("config", kConfigHead + areaLine("Net.Chat"));
    dir.makeDirectory("dupes");
    dir.write(kHistory, old.history());
    dir.write(kIndex, old.index());
    for (const std::string& name : {std::string("dupes"), kHistory, kIndex}) {
      own(name, kNobody, kNobody, name == "dupes" ? 0755 : 0644);
    }
  }
  // Flags set by a case would keep the scratch directory from being removed.
  ~Scene() {
    for (const std::string& name : flagged) {
      changeFlag(dir.file(name), FS_IMMUTABLE_FL | FS_APPEND_FL, false);
    }
  }

  void own(const std::string& name, std::uint32_t owner, std::uint32_t group, mode_t mode) {
    const std::string path = dir.file(name);
    if (::lchown(path.c_str(), owner, group) != 0 || ::chmod(path.c_str(), mode) != 0) {
      ADD_FAILURE() << "cannot give " << path << " its owner and mode";
    }
  }
  // A history whose every pack is young, with its index: a purge has nothing to drop.
  void keepEveryPack() {
    HistoryBuilder young;
    young.packOfSize(now - kDay, 2);
    dir.write(kHistory, young.history());
    dir.write(kIndex, young.index());
  }
  // Sets an inode flag; says why the case cannot run when the file system refuses it.
  void flag(const std::string& name, int bit) {
    if (!changeFlag(dir.file(name), bit, true)) {
      skipped = "this file system has no immutable or append-only flag";
      return;
    }
    flagged.push_back(name);
  }

  ReachableDir dir;
  std::uint32_t now;
  HistoryBuilder old;
  std::vector<std::string> flagged;
  std::optional<std::string> skipped;
};

// A file capability of version 2 that allows CAP_NET_BIND_SERVICE, as setcap writes it.
std::string fileCapability() {
  std::string bytes(20, '\0');
  bytes[3] = 0x02;      // VFS_CAP_REVISION_2, little-endian
  bytes[4 + 1] = 0x04;  // bit 10 of the permitted set
  return bytes;
}

struct Expected {
  const char* outcome;  // nullptr: the cause cannot occur for this user
  const char* reason;
};
constexpr Expected kNotForThisUser{nullptr, nullptr};
constexpr Expected kPurged{"purge", "none"};
constexpr Expected kPermission{"fail", "permission"};

struct PredictionCase {
  const char* name;
  std::function<void(Scene&)> setUp;
  Expected asRoot;
  Expected asNobody;
};

void PrintTo(const PredictionCase& prediction, std::ostream* out) { *out << prediction.name; }

const PredictionCase kCases[] = {
    // The dupe directory.
    {"DirectoryNobodyMayNotWrite", [](Scene& s) { s.own("dupes", kRoot, kRoot, 0555); }, kPurged,
     kPermission},
    {"NothingToDropInADirectoryNobodyMayNotWrite",
     [](Scene& s) {
       HistoryBuilder young;
       young.packOfSize(s.now - kDay, 2);
       s.dir.write(kHistory, young.history());
       s.dir.write(kIndex, young.index());
       s.own("dupes", kRoot, kRoot, 0555);
     },
     kPurged, kPurged},
    {"LinkToTidyAtATemporaryNameInADirectoryNobodyMayNotWrite",
     [](Scene& s) {
       fs::create_symlink("net.chat.dup", s.dir.file("dupes/net.chat.dup.tmp"));
       s.own("dupes", kRoot, kRoot, 0555);
     },
     kPurged, kPermission},
    {"HistoryOnlyUnderItsTemporaryNameInADirectoryNobodyMayNotWrite",
     [](Scene& s) {
       fs::rename(s.dir.file(kHistory), s.dir.file("dupes/net.chat.dup.tmp"));
       s.own("dupes", kRoot, kRoot, 0555);
     },
     kPurged, kPermission},
    {"ImmutableDupeDirectory", [](Scene& s) { s.flag("dupes", FS_IMMUTABLE_FL); }, kPermission,
     kPermission},
    // What a new file must keep of the old one.
    {"HistoryOfAnotherOwner", [](Scene& s) { s.own(kHistory, kRoot, kNobody, 0644); }, kPurged,
     kPermission},
    {"IndexOfAnotherOwner", [](Scene& s) { s.own(kIndex, kRoot, kRoot, 0644); }, kPurged,
     kPermission},
    {"HistoryOfAGroupNobodyIsNotIn", [](Scene& s) { s.own(kHistory, kNobody, kRoot, 0644); },
     kPurged, kPermission},
    {"GroupThatTheSetGroupIdDirectoryGives",
     [](Scene& s) {
       s.own("dupes", kNobody, kRoot, 02755);
       s.own(kHistory, kNobody, kRoot, 0644);
       s.own(kIndex, kNobody, kRoot, 0644);
     },
     kPurged, kPurged},
    {"SetGroupIdBitOfAGroupNobodyIsNotIn",
     [](Scene& s) {
       s.own("dupes", kNobody, kRoot, 02755);
       s.own(kHistory, kNobody, kRoot, 02644);
       s.own(kIndex, kNobody, kRoot, 0644);
     },
     kPurged, kPermission},
    // Root keeps a set-group-ID bit of a group it is not in; nobody is in nogroup.
    {"SetGroupIdBitOfNobodysGroup", [](Scene& s) { s.own(kHistory, kNobody, kNobody, 02644); },
     kPurged, kPurged},
    {"SetUserIdBitOfTheOwner", [](Scene& s) { s.own(kHistory, kNobody, kNobody, 04644); }, kPurged,
     kPurged},
    {"FileCapability",
     [](Scene& s) {
       const std::string value = fileCapability();
       if (::setxattr(s.dir.file(kHistory).c_str(), "security.capability", value.data(),
                      value.size(), 0) != 0) {
         s.skipped = "this file system keeps no file capabilities";
       }
     },
     kPurged, kPermission},
    {"ImmutableHistory", [](Scene& s) { s.flag(kHistory, FS_IMMUTABLE_FL); }, kPermission,
     kPermission},
    {"AppendOnlyIndex", [](Scene& s) { s.flag(kIndex, FS_APPEND_FL); }, kPermission, kPermission},
    // The leftovers of an interrupted purge, which the purge removes or puts back.
    {"ImmutableLeftoverBesideAHistoryWithNothingToDrop",
     [](Scene& s) {
       s.keepEveryPack();
       s.dir.write(kTemporaryHistory, "half");
       s.flag(kTemporaryHistory, FS_IMMUTABLE_FL);
     },
     kPermission, kPermission},
    {"ImmutableLeftoverBesideAHistoryWithAPackToDrop",
     [](Scene& s) {
       s.dir.write(kTemporaryHistory, "half");
       s.flag(kTemporaryHistory, FS_IMMUTABLE_FL);
     },
     kPermission, kPermission},
    {"HistoryOnlyUnderAnImmutableTemporaryName",
     [](Scene& s) {
       fs::rename(s.dir.file(kHistory), s.dir.file(kTemporaryHistory));
       s.flag(kTemporaryHistory, FS_IMMUTABLE_FL);
     },
     kPermission, kPermission},
    {"AppendOnlyLeftoverBesideTheIndex",
     [](Scene& s) {
       s.dir.write(kTemporaryIndex, "half");
       s.flag(kTemporaryIndex, FS_APPEND_FL);
     },
     kPermission, kPermission},
    {"AppendOnlyDirectoryHoldingALeftoverIndexCopy",
     [](Scene& s) {
       s.keepEveryPack();
       s.dir.write(kTemporaryIndex, "half");
       s.own(kTemporaryIndex, kNobody, kNobody, 0644);
       s.flag("dupes", FS_APPEND_FL);
     },
     kPermission, kPermission},
    {"AppendOnlyDirectoryHoldingTheIndexOnlyUnderItsTemporaryName",
     [](Scene& s) {
       s.keepEveryPack();
       fs::rename(s.dir.file(kIndex), s.dir.file(kTemporaryIndex));
       s.flag("dupes", FS_APPEND_FL);
     },
     kPermission, kPermission},
    {"AppendOnlyDirectoryHoldingALinkAtATemporaryName",
     [](Scene& s) {
       fs::create_symlink("net.chat.dup", s.dir.file(kTemporaryHistory));
       s.flag("dupes", FS_APPEND_FL);
     },
     kPermission, kPermission},
    // In a directory with the sticky bit only the owner of a name (or of the directory) may
    // remove it; root may remove any.
    {"LeftoverOfAnotherUserInAStickyDirectory",
     [](Scene& s) {
       s.own("dupes", kRoot, kRoot, 01777);
       s.dir.write(kTemporaryHistory, "half");
       s.own(kTemporaryHistory, kRoot, kRoot, 0644);
     },
     kPurged, kPermission},
    {"LeftoverOfAnotherUserInAStickyDirectoryWithNothingToDrop",
     [](Scene& s) {
       s.keepEveryPack();
       s.own("dupes", kRoot, kRoot, 01777);
       s.dir.write(kTemporaryIndex, "half");
       s.own(kTemporaryIndex, kRoot, kRoot, 0644);
     },
     kPurged, kPermission},
    // What the purge refuses before it writes.
    {"HistoryIsASymbolicLink",
     [](Scene& s) {
       fs::rename(s.dir.file(kHistory), s.dir.file("dupes/elsewhere.dup"));
       fs::create_symlink("elsewhere.dup", s.dir.file(kHistory));
     },
     {"fail", "symbolic-link"},
     {"fail", "symbolic-link"}},
    {"HistoryNotUnderstood",
     [](Scene& s) { s.dir.write(kHistory, std::string("\x05\x00\x00\x02", 4)); },
     {"fail", "not-understood"},
     {"fail", "not-understood"}},
    {"HistoryWithAHole",
     [](Scene& s) {
       const std::string history = s.old.history();
       const std::uint64_t far = history.size() + (std::uint64_t{1} << 20);
       writeSparseFile(s.dir.file(kHistory), {{0, history}, {far, "x"}}, far + 1);
       if (!takesLessRoomThanItsSize(s.dir.file(kHistory))) {
         s.skipped = "this file system has no holes";
       }
     },
     {"fail", "not-understood"},
     {"fail", "not-understood"}},
};

// The part of a failure's message that says why: what follows its last ": ".
std::string why(const std::string& standardError) {
  const std::size_t colon = standardError.rfind(": ");
  return colon == std::string::npos ? standardError : standardError.substr(colon + 2);
}

// Runs the dry run and then the real run, as the user `unprivileged` says, and checks that both
// give what the case expects of that user.
void expectTheDryRunPredicts(const PredictionCase& prediction, bool unprivileged) {
  const Expected expected = unprivileged ? prediction.asNobody : prediction.asRoot;
  SCOPED_TRACE(std::string(prediction.name) + (unprivileged ? " as nobody" : " as root"));
  Scene scene;
  prediction.setUp(scene);
  if (scene.skipped) {
    std::cout << prediction.name << " not run: " << *scene.skipped << "\n";
    return;
  }
  const auto before = snapshot(scene.dir.file("dupes"));
  Launch launch;
  launch.unprivileged = unprivileged;
  const auto run = [&](const char* option) {
    return runProgram(HISTSWEEP_BINARY, {option}, scene.dir.path(), baseEnvironment(), launch);
  };

  const ProgramRun dryRun = run("--dry-run");
  ASSERT_NE(dryRun.status, kCannotDropPrivileges);
  EXPECT_EQ(snapshot(scene.dir.file("dupes")), before) << "the dry run changed the files";
  const ProgramRun purge = run("--verbose");
  auto predicted = reportOf(dryRun.standardOutput);
  auto done = reportOf(purge.standardOutput);

  EXPECT_EQ(predicted["outcome"], expected.outcome)
      << dryRun.standardOutput << dryRun.standardError;
  EXPECT_EQ(predicted["reason"], expected.reason) << dryRun.standardError;
  EXPECT_EQ(done["outcome"], expected.outcome) << purge.standardError;
  EXPECT_EQ(done["reason"], expected.reason) << purge.standardError;
  const int status = std::string(expected.outcome) == "fail" ? 1 : 0;
  EXPECT_EQ(dryRun.status, status);
  EXPECT_EQ(purge.status, status);
  const std::string failure = "Could not purge the dupe history of " + kArea + ": ";
  if (status == 0) {
    EXPECT_EQ(dryRun.standardError, "");
    EXPECT_EQ(purge.standardError, "");
  } else {
    EXPECT_TRUE(dryRun.standardError.starts_with(failure)) << dryRun.standardError;
    EXPECT_TRUE(purge.standardError.starts_with(failure)) << purge.standardError;
    EXPECT_EQ(why(dryRun.standardError), why(purge.standardError))
        << dryRun.standardError << purge.standardError;
    // A failure that put nothing in place counts nothing.
    for (const char* count : {"kept-packs", "kept-bytes", "dropped-packs", "dropped-bytes"}) {
      EXPECT_EQ(predicted[count], "0") << count;
      EXPECT_EQ(done[count], "0") << count;
    }
    EXPECT_EQ(snapshot(scene.dir.file("dupes")), before) << "a failed purge changed the files";
  }
}

class DryRunPredictionTest : public ::testing::TestWithParam<PredictionCase> {};

TEST_P(DryRunPredictionTest, GivesWhatTheRealRunThenGives) {
  if (::geteuid() != 0) GTEST_SKIP() << "the cases make files of root's and of nobody's";
  for (const bool unprivileged : {false, true}) {
    const PredictionCase& prediction = GetParam();
    if ((unprivileged ? prediction.asNobody : prediction.asRoot).outcome == nullptr) continue;
    expectTheDryRunPredicts(prediction, unprivileged);
  }
}

INSTANTIATE_TEST_SUITE_P(Causes, DryRunPredictionTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PredictionCase>& param) {
                           return std::string(param.param.name);
                         });

// A dupe directory on a file system mounted read-only: the purge fails to make its file with
// EROFS, an error of the system (io-error), and the dry run says so first, for both users.
TEST(DryRunPredictionOnAReadOnlyFileSystem, GivesWhatTheRealRunThenGives) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  for (const bool unprivileged : {false, true}) {
    SCOPED_TRACE(unprivileged ? "as nobody" : "as root");
    Scene scene;
    const std::string dupes = scene.dir.file("dupes");
    const std::string held = scene.dir.file("held");
    fs::rename(dupes, held);
    fs::create_directory(dupes);
    if (::mount("tmpfs", dupes.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    for (const auto& entry : fs::directory_iterator(held)) {
      fs::copy(entry.path(), dupes + "/" + entry.path().filename().string());
    }
    for (const std::string& name : {std::string("dupes"), kHistory, kIndex}) {
      scene.own(name, kNobody, kNobody, name == "dupes" ? 0755 : 0644);
    }
    const auto before = snapshot(dupes);
    ASSERT_EQ(::mount(nullptr, dupes.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    Launch launch;
    launch.unprivileged = unprivileged;
    const ProgramRun dryRun =
        runProgram(HISTSWEEP_BINARY, {"--dry-run"}, scene.dir.path(), baseEnvironment(), launch);
    const ProgramRun purge =
        runProgram(HISTSWEEP_BINARY, {"--verbose"}, scene.dir.path(), baseEnvironment(), launch);
    const auto after = snapshot(dupes);
    ::umount(dupes.c_str());
    for (const ProgramRun* result : {&dryRun, &purge}) {
      EXPECT_EQ(reportOf(result->standardOutput)["outcome"], "fail") << result->standardError;
      EXPECT_EQ(reportOf(result->standardOutput)["reason"], "io-error") << result->standardError;
      EXPECT_EQ(why(result->standardError), "Read-only file system\n") << result->standardError;
      EXPECT_EQ(result->status, 1);
    }
    EXPECT_EQ(after, before);
  }
}

}  // namespace
}  // namespace histsweep::testing
