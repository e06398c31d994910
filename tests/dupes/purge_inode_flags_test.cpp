// The inode flags of a dupe history, its index and the dupe directory: the flags a new file can
// take are kept, those that forbid replacing a file are refused before any work, and a host that
// refuses a step with EPERM fails the area for want of permission. A file system that cannot
// exchange names is purged through the replacing rename.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dupes/purge.h"
#include "dupes/purge_sweep_states.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/inode_flags.h"
#include "support/ownership.h"

namespace histsweep::testing {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Flags a new file can take, on real files, by root and by the owner.

struct KeptFlag {
  const char* letter;  // as chattr names it
  int bit;
};
constexpr KeptFlag kKeptFlags[] = {
    {"d", FS_NODUMP_FL}, {"A", FS_NOATIME_FL}, {"C", FS_NOCOW_FL}, {"c", FS_COMPR_FL}};

// The purge is run by root, or by nobody who owns the files and the directory.
class PurgeInodeFlagsTest : public ::testing::TestWithParam<bool> {};

TEST_P(PurgeInodeFlagsTest, TheNewFilesTakeEveryFlagTheFileSystemGivesANewFile) {
  const bool byTheOwner = GetParam();
  if (byTheOwner && ::geteuid() != 0) GTEST_SKIP() << "becoming nobody needs root";
  const SweepState& state = sweepStateNamed("SomePacksOld");
  SweepArea sweep;
  sweep.put(state.before);
  // The old files take, while they are empty (as C needs), every flag this file system gives
  // a new file, tried one at a time in the order the purge tries them.
  const AreaFiles& before = state.before;
  int given = 0;
  std::string letters;
  for (const auto& [path, bytes] : {std::pair{sweep.paths().history, *before.history},
                                    std::pair{sweep.paths().index, *before.index}}) {
    fs::remove(path);
    std::FILE* made = std::fopen(path.c_str(), "w");
    ASSERT_NE(made, nullptr);
    given = 0;
    letters.clear();
    for (const KeptFlag& flag : kKeptFlags) {
      if (changeFlag(path, flag.bit, true)) {
        given |= flag.bit;
        letters += flag.letter;
      }
    }
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), made), bytes.size());
    ASSERT_EQ(std::fclose(made), 0);
    if (byTheOwner) {
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
  }
  if (given == 0) GTEST_SKIP() << "this file system gives a new file none of the flags dACc";
  ASSERT_EQ(sweep.read(), before);
  if (byTheOwner) {
    ASSERT_EQ(::chown(sweep.directory().c_str(), kNobody, kNobody), 0);
    fs::permissions(fs::path(sweep.directory()).parent_path(), fs::perms::others_exec,
                    fs::perm_options::add);
  }
  ASSERT_EQ(hostFlagsOf(sweep.paths().history) & given, given);
  ASSERT_EQ(hostFlagsOf(sweep.paths().index) & given, given);

  const auto purge = [&] { return sweep.purge().outcome == PurgeOutcome::purged ? 0 : 1; };
  const int status = byTheOwner ? runAsNobody(022, purge) : purge();
  ASSERT_EQ(status, 0) << "1: the purge failed, 99: cannot become nobody";
  EXPECT_EQ(sweep.read(), state.purged);
  ASSERT_TRUE(sweep.read().history != before.history);
  EXPECT_EQ(hostFlagsOf(sweep.paths().history) & given, given) << letters;
  EXPECT_EQ(hostFlagsOf(sweep.paths().index) & given, given) << letters;
}

INSTANTIATE_TEST_SUITE_P(PurgeInodeFlags, PurgeInodeFlagsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "ByTheOwner" : "ByRoot");
                         });

// ---------------------------------------------------------------------------------------------
// Flags a file system refuses on a new file, through a host whose files carry flags in memory.

// Keeps each file's InodeFlag bits by identity; refuses setting any of `refused` with
// `errorNumber`, as a file system that cannot give them does.
class FlagHost : public HostWrapper {
 public:
  FlagHost(Host& target, std::uint32_t refused, int errorNumber)
      : HostWrapper(target), refused_(refused), errorNumber_(errorNumber) {}

  Status openFile(const std::string& path, FileMode mode, std::unique_ptr<File>* file) override {
    Status status = HostWrapper::openFile(path, mode, file);
    if (status.isOk()) *file = std::make_unique<FlagFile>(*this, std::move(*file), path);
    return status;
  }
  std::uint32_t& flagsOf(const FileId& id) { return flags_[{id.device, id.inode}]; }

 private:
  class FlagFile final : public FileWrapper {
   public:
    FlagFile(FlagHost& host, std::unique_ptr<File> target, std::string path)
        : FileWrapper(std::move(target)), host_(host), path_(std::move(path)) {}
    Status inodeFlags(std::uint32_t* flags) override {
      FileId id;
      Status status = identity(&id);
      if (status.isOk()) *flags = host_.flagsOf(id);
      return status;
    }
    Status setInodeFlags(std::uint32_t flags) override {
      FileId id;
      Status status = identity(&id);
      if (!status.isOk()) return status;
      if ((flags & host_.refused_ & ~host_.flagsOf(id)) != 0) {
        return Status::systemError("setting the inode flags of " + path_, host_.errorNumber_);
      }
      host_.flagsOf(id) = flags;
      return status;
    }

   private:
    FlagHost& host_;
    std::string path_;
  };

  const std::uint32_t refused_;
  const int errorNumber_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t> flags_;
};

constexpr std::uint32_t kEveryKeptFlag =
    kInodeNoDump | kInodeNoAccessTime | kInodeNoCopyOnWrite | kInodeCompressed;

struct RefusedCase {
  const char* name;
  std::uint32_t refused;
  int errorNumber;
  bool fails;  // the refusal is a failure of the host, not a flag passed over
};
void PrintTo(const RefusedCase& refused, std::ostream* out) { *out << refused.name; }

class PurgeRefusedFlagsTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PurgeRefusedFlagsTest, ARefusedFlagIsPassedOverAndTheOthersKept) {
  const RefusedCase& refused = GetParam();
  const SweepState& state = sweepStateNamed("SomePacksOld");
  SweepArea sweep;
  sweep.put(state.before);
  FlagHost host(posixHost(), refused.refused, refused.errorNumber);
  FileId history;
  FileId index;
  ASSERT_TRUE(host.fileIdentity(sweep.paths().history, &history).isOk());
  ASSERT_TRUE(host.fileIdentity(sweep.paths().index, &index).isOk());
  // The old history carries every flag a new file may take, and one the purge does not know.
  constexpr std::uint32_t kUnknown = 1u << 30;
  host.flagsOf(history) = kEveryKeptFlag | kUnknown;
  host.flagsOf(index) = kInodeNoDump;

  FaultHost clock(host);
  clock.setNow(kSweepNow);
  const PurgeResult result = purgeArea(clock, sweep.config(), sweep.area());
  if (refused.fails) {
    EXPECT_EQ(result.outcome, PurgeOutcome::failed);
    EXPECT_EQ(result.error.errorNumber(), refused.errorNumber) << result.error.message();
    EXPECT_EQ(sweep.read(), state.before);
    EXPECT_TRUE(sweep.strangers().empty());
    return;
  }
  ASSERT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
  EXPECT_EQ(sweep.read(), state.purged);
  ASSERT_TRUE(host.fileIdentity(sweep.paths().history, &history).isOk());
  ASSERT_TRUE(host.fileIdentity(sweep.paths().index, &index).isOk());
  EXPECT_EQ(host.flagsOf(history), kEveryKeptFlag & ~refused.refused);
  EXPECT_EQ(host.flagsOf(index), kInodeNoDump & ~refused.refused);
}

INSTANTIATE_TEST_SUITE_P(
    PurgeInodeFlags, PurgeRefusedFlagsTest,
    ::testing::Values(RefusedCase{"NoneRefused", 0, EOPNOTSUPP, false},
                      RefusedCase{"AsTmpfs", kInodeNoCopyOnWrite | kInodeCompressed, EOPNOTSUPP,
                                  false},
                      RefusedCase{"AsExt4", kInodeNoCopyOnWrite, EOPNOTSUPP, false},
                      RefusedCase{"InvalidHere", kInodeCompressed, EINVAL, false},
                      RefusedCase{"NoFlagsAtAll", kEveryKeptFlag, ENOTTY, false},
                      RefusedCase{"AnInputOutputError", kInodeNoAccessTime, EIO, true}),
    [](const ::testing::TestParamInfo<RefusedCase>& param) {
      return std::string(param.param.name);
    });

// ---------------------------------------------------------------------------------------------
// Immutable and append-only: refused before anything is made, by the purge and the dry run,
// where the purge would write.

enum class Where { history, index, directory };

struct UnchangeableCase {
  const char* name;
  Where where;
  int bit;
  const char* message;  // a part of the refusal's message
};
void PrintTo(const UnchangeableCase& unchangeable, std::ostream* out) { *out << unchangeable.name; }

class PurgeUnchangeableTest : public ::testing::TestWithParam<UnchangeableCase> {
 protected:
  void TearDown() override {
    if (!flagged.empty()) changeFlag(flagged, GetParam().bit, false);
  }
  // Gives the file or directory of the case its flag; false where the file system has none.
  bool flag() {
    const UnchangeableCase& unchangeable = GetParam();
    const std::string path = unchangeable.where == Where::history ? sweep.paths().history
                             : unchangeable.where == Where::index ? sweep.paths().index
                                                                  : sweep.directory();
    if (!changeFlag(path, unchangeable.bit, true)) return false;
    flagged = path;
    return true;
  }
  // A member, so that it goes only after TearDown has cleared the flag that would keep its
  // scratch directory from being removed.
  SweepArea sweep;
  std::string flagged;
};

TEST_P(PurgeUnchangeableTest, IsRefusedBeforeAnyWork) {
  const UnchangeableCase& unchangeable = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "chattr +i and +a need root";
  const SweepState& state = sweepStateNamed("SomePacksOld");
  sweep.put(state.before);
  if (!flag()) GTEST_SKIP() << "this file system has no immutable or append-only flag";

  for (const PurgeMode mode : {PurgeMode::dryRun, PurgeMode::purge}) {
    const PurgeResult result = sweep.purge(nullptr, mode);
    EXPECT_EQ(result.outcome, PurgeOutcome::failed);
    EXPECT_EQ(result.reason, PurgeReason::permission);
    EXPECT_NE(result.error.message().find(unchangeable.message), std::string::npos)
        << result.error.message();
    EXPECT_EQ(sweep.read(), state.before);
    EXPECT_TRUE(sweep.strangers().empty());
  }
}

// A purge that finds nothing to drop and its index right writes nothing, so the flag stands in
// its way nowhere: the area is purged and left exactly as it was.
TEST_P(PurgeUnchangeableTest, LetsAPurgeThatChangesNothingSucceed) {
  if (::geteuid() != 0) GTEST_SKIP() << "chattr +i and +a need root";
  const AreaFiles purged = sweepStateNamed("SomePacksOld").purged;
  sweep.put(purged);
  if (!flag()) GTEST_SKIP() << "this file system has no immutable or append-only flag";

  for (const PurgeMode mode : {PurgeMode::dryRun, PurgeMode::purge}) {
    const PurgeResult result = sweep.purge(nullptr, mode);
    EXPECT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
    EXPECT_EQ(result.reason, PurgeReason::none);
    EXPECT_EQ(result.report.packsDropped, 0u);
    EXPECT_FALSE(result.report.historyRewritten);
    EXPECT_EQ(sweep.read(), purged);
    EXPECT_TRUE(sweep.strangers().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    PurgeInodeFlags, PurgeUnchangeableTest,
    ::testing::Values(
        UnchangeableCase{"ImmutableHistory", Where::history, FS_IMMUTABLE_FL,
                         "fido.sweep.dup is immutable (chattr +i)"},
        UnchangeableCase{"AppendOnlyHistory", Where::history, FS_APPEND_FL,
                         "fido.sweep.dup is append-only (chattr +a)"},
        UnchangeableCase{"ImmutableIndex", Where::index, FS_IMMUTABLE_FL, "is immutable"},
        UnchangeableCase{"AppendOnlyIndex", Where::index, FS_APPEND_FL, "is append-only"},
        UnchangeableCase{"ImmutableDupeDirectory", Where::directory, FS_IMMUTABLE_FL,
                         "the dupe directory"},
        UnchangeableCase{"AppendOnlyDupeDirectory", Where::directory, FS_APPEND_FL,
                         "the dupe directory"}),
    [](const ::testing::TestParamInfo<UnchangeableCase>& param) {
      return std::string(param.param.name);
    });

// ---------------------------------------------------------------------------------------------
// A step the host refuses with EPERM fails the area for want of permission, not as a fault of
// the disk; and a file system that cannot exchange names is purged through the rename.

// Refuses every exchange of names with `errorNumber`, as a file system without it does.
class NoExchangeHost : public FaultHost {
 public:
  NoExchangeHost(Host& target, int errorNumber) : FaultHost(target), errorNumber_(errorNumber) {}
  Status exchangeFiles(const std::string& a, const std::string&) override { return refuse(a); }
  // The dupe directory the purge holds open refuses to exchange too.
  Status openDirectory(const std::string& path, std::unique_ptr<Directory>* directory) override {
    Status status = FaultHost::openDirectory(path, directory);
    if (status.isOk())
      *directory = std::make_unique<NoExchangeDirectory>(*this, std::move(*directory));
    return status;
  }

 private:
  class NoExchangeDirectory final : public DirectoryWrapper {
   public:
    NoExchangeDirectory(NoExchangeHost& host, std::unique_ptr<Directory> target)
        : DirectoryWrapper(std::move(target)), host_(host) {}
    Status exchangeFiles(const std::string& a, const std::string&) override {
      return host_.refuse(directoryEntryPath(path(), a));
    }

   private:
    NoExchangeHost& host_;
  };

  // Counted, and failed as asked, as every call; otherwise refused as this file system does.
  Status refuse(const std::string& a) {
    Status fault = check(HostCall::exchangeFiles, a);
    if (!fault.isOk()) return fault;
    return Status::systemError("exchanging " + a, errorNumber_);
  }

  const int errorNumber_;
};

class PurgeWithoutExchangeTest : public ::testing::TestWithParam<std::tuple<SweepState, int>> {};

TEST_P(PurgeWithoutExchangeTest, PurgesThroughTheReplacingRename) {
  const auto& [state, errorNumber] = GetParam();
  SweepArea sweep;
  sweep.put(state.before);
  NoExchangeHost host(posixHost(), errorNumber);
  host.setNow(kSweepNow);
  const PurgeResult result = purgeArea(host, sweep.config(), sweep.area());
  ASSERT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
  EXPECT_EQ(sweep.read(), state.purged);
  EXPECT_TRUE(sweep.strangers().empty());
}

INSTANTIATE_TEST_SUITE_P(PurgeInodeFlags, PurgeWithoutExchangeTest,
                         ::testing::Combine(::testing::ValuesIn(sweepStates()),
                                            ::testing::Values(EINVAL, EOPNOTSUPP, ENOSYS)),
                         [](const ::testing::TestParamInfo<std::tuple<SweepState, int>>& param) {
                           const int errorNumber = std::get<1>(param.param);
                           return std::get<0>(param.param).name + (errorNumber == EINVAL ? "_EINVAL"
                                                                   : errorNumber == EOPNOTSUPP
                                                                       ? "_EOPNOTSUPP"
                                                                       : "_ENOSYS");
                         });

// On this file system as it is: where it cannot exchange names (libfuse's passthrough example
// refuses every rename flag with EINVAL), the purge replaces through the rename, by root and by
// the files' owner alike. The file-system test sets HISTSWEEP_TEST_NO_EXCHANGE (not empty) on such
// a file system, so that the case is never passed by.
class PurgeOnThisFileSystemTest : public ::testing::TestWithParam<SweepState> {};

// Whether the file system of `directory` exchanges names; a test failure where it was to refuse
// and does not.
bool exchangesNamesIn(const std::string& directory) {
  const std::string a = directory + "/probe-a";
  const std::string b = directory + "/probe-b";
  for (const std::string& path : {a, b}) {
    std::FILE* made = std::fopen(path.c_str(), "w");
    EXPECT_NE(made, nullptr) << path;
    if (made != nullptr) std::fclose(made);
  }
  const bool exchanges =
      ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
  const int refusal = errno;
  fs::remove(a);
  fs::remove(b);
  const char* noExchange = std::getenv("HISTSWEEP_TEST_NO_EXCHANGE");
  if (noExchange != nullptr && *noExchange != '\0') {
    EXPECT_FALSE(exchanges) << "this file system was to refuse exchanging names";
    EXPECT_EQ(refusal, EINVAL);
  }
  return exchanges;
}

// Whether a purge that rewrote the history and made `calls` went through the replacing rename
// where the file system cannot exchange.
bool renamedWhereItCannotExchange(bool exchanges, const PurgeResult& result,
                                  const std::vector<HostCall>& calls) {
  return exchanges || !result.report.historyRewritten ||
         std::find(calls.begin(), calls.end(), HostCall::renameFile) != calls.end();
}

TEST_P(PurgeOnThisFileSystemTest, PurgesWhetherOrNotItExchangesNames) {
  const SweepState& state = GetParam();
  SweepArea sweep;
  const bool exchanges = exchangesNamesIn(sweep.directory());
  sweep.put(state.before);
  std::vector<HostCall> calls;
  const PurgeResult result = sweep.purge(&calls);
  ASSERT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
  EXPECT_EQ(sweep.read(), state.purged);
  EXPECT_TRUE(sweep.strangers().empty());
  EXPECT_TRUE(renamedWhereItCannotExchange(exchanges, result, calls));
}

// By nobody over its own files in its own dupe directory, with a set-group-ID history: on the
// FUSE file system served by an ordinary user it must rename, and keep the mode all the same.
TEST_P(PurgeOnThisFileSystemTest, PurgesByTheOwnerWhetherOrNotItExchangesNames) {
  if (::geteuid() != 0) GTEST_SKIP() << "becoming nobody needs root";
  const SweepState& state = GetParam();
  SweepArea sweep(ScratchReach::everyone);
  const bool exchanges = exchangesNamesIn(sweep.directory());
  sweep.put(state.before);
  ASSERT_EQ(::chown(sweep.directory().c_str(), kNobody, kNobody), 0);
  for (const fs::directory_entry& entry : fs::directory_iterator(sweep.directory())) {
    ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    ASSERT_EQ(::chmod(entry.path().c_str(), 02640), 0) << entry.path();
  }
  // 0: purged, renaming where it must; 1: not purged; 2: exchanged where it cannot.
  const int status = runAsNobody(022, [&] {
    std::vector<HostCall> calls;
    const PurgeResult result = sweep.purge(&calls);
    if (result.outcome != PurgeOutcome::purged) {
      std::fprintf(stderr, "%s\n", result.error.message().c_str());
      return 1;
    }
    return renamedWhereItCannotExchange(exchanges, result, calls) ? 0 : 2;
  });
  ASSERT_EQ(status, 0) << "1: the purge failed, 2: it did not rename, 99: cannot become nobody";
  EXPECT_EQ(sweep.read(), state.purged);
  EXPECT_TRUE(sweep.strangers().empty());
  for (const std::string& path : {sweep.paths().history, sweep.paths().index}) {
    if (!fs::exists(path)) continue;
    const FileAttributes kept = attributesOf(path);
    EXPECT_EQ(kept.owner, kNobody) << path;
    EXPECT_EQ(kept.group, kNobody) << path;
    EXPECT_EQ(kept.permissions, 02640u) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(PurgeInodeFlags, PurgeOnThisFileSystemTest,
                         ::testing::ValuesIn(sweepStates()),
                         [](const ::testing::TestParamInfo<SweepState>& param) {
                           return param.param.name;
                         });

struct RefusedStepCase {
  const char* name;
  HostCall call;    // the step refused with EPERM
  bool noExchange;  // exchanges fail with EINVAL, so the commit renames
  bool realFiles;   // the index is made immutable just before the step, instead of a fault
};
void PrintTo(const RefusedStepCase& refused, std::ostream* out) { *out << refused.name; }

class PurgeRefusedStepTest : public ::testing::TestWithParam<RefusedStepCase> {
 protected:
  void TearDown() override {
    if (!flagged.empty()) changeFlag(flagged, FS_IMMUTABLE_FL, false);
  }
  std::string flagged;
};

TEST_P(PurgeRefusedStepTest, FailsForWantOfPermission) {
  const RefusedStepCase& refused = GetParam();
  if (refused.realFiles && ::geteuid() != 0) GTEST_SKIP() << "chattr +i needs root";
  const SweepState& state = sweepStateNamed("SomePacksOld");
  SweepArea sweep;
  sweep.put(state.before);
  // As root over another user's files, so that the new files are given an owner.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(sweep.paths().history.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(sweep.paths().index.c_str(), kNobody, kNobody), 0);
  }
  NoExchangeHost noExchange(posixHost(), EINVAL);
  FaultHost passing(posixHost());
  FaultHost& host = refused.noExchange ? noExchange : passing;
  host.setNow(kSweepNow);
  bool made = false;  // outlives the hook, which runs until the purge returns
  if (refused.realFiles) {
    host.setBeforeCall([&](HostCall call, int) {
      if (call != refused.call || made) return;
      made = true;
      if (changeFlag(sweep.paths().index, FS_IMMUTABLE_FL, true)) flagged = sweep.paths().index;
    });
  } else {
    host.failCall(refused.call, 1, EPERM);
  }
  const PurgeResult result = purgeArea(host, sweep.config(), sweep.area());
  if (refused.realFiles && flagged.empty()) {
    GTEST_SKIP() << "this file system has no immutable flag";
  }
  EXPECT_EQ(result.outcome, PurgeOutcome::failed);
  EXPECT_EQ(result.error.errorNumber(), EPERM) << result.error.message();
  EXPECT_EQ(result.reason, PurgeReason::permission);
  if (!flagged.empty()) changeFlag(flagged, FS_IMMUTABLE_FL, false);
  flagged.clear();
  EXPECT_EQ(sweep.read(), state.before);
  EXPECT_TRUE(sweep.strangers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    PurgeInodeFlags, PurgeRefusedStepTest,
    ::testing::Values(
        RefusedStepCase{"Exchange", HostCall::exchangeFiles, false, false},
        RefusedStepCase{"Rename", HostCall::renameFile, true, false},
        RefusedStepCase{"OwnerAndAttributes", HostCall::fileSetAttributes, false, false},
        RefusedStepCase{"ExchangeOfAnImmutableIndex", HostCall::exchangeFiles, false, true},
        RefusedStepCase{"RenameOverAnImmutableIndex", HostCall::renameFile, true, true}),
    [](const ::testing::TestParamInfo<RefusedStepCase>& param) {
      return std::string(param.param.name);
    });

}  // namespace
}  // namespace histsweep::testing
