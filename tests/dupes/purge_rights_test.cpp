// What a dry run predicts of the rights the new files need, and what the purge then meets, where
// the two are easy to get wrong: the new history takes the old one's group, which an unprivileged
// user may give when it is any of the user's groups, a supplementary one included; and a POSIX
// ACL on a file of another owner is set only by a holder of CAP_FOWNER, whatever CAP_CHOWN lets
// the user give the file. Through the fault host's rights, and on real files in a child process
// that runs with supplementary groups, or as root without CAP_FOWNER.
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dupes/purge.h"
#include "dupes/purge_sweep_states.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/ownership.h"

namespace histsweep::testing {
namespace {

constexpr gid_t kFidoGroup = 4242;  // a supplementary group of the child's
constexpr gid_t kStrangers = 4243;  // a group it is not in
constexpr std::uint32_t kRoot = 0;

// An ACL that lets one more user read and write the file.
const std::string kAcl = aclBytes({{kAclUserObject, kRead | kWrite},
                                   {kAclNamedUser, kRead | kWrite, kNobody - 1},
                                   {kAclGroupObject, kRead},
                                   {kAclMask, kRead | kWrite},
                                   {kAclOthers, 0}});

// Gives the area's history and index `owner`, `group` and `permissions`.
void ownFiles(const SweepArea& sweep, std::uint32_t owner, std::uint32_t group,
              mode_t permissions) {
  for (const std::string& path : {sweep.paths().history, sweep.paths().index}) {
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0) << path << ": " << std::strerror(errno);
    ASSERT_EQ(::chmod(path.c_str(), permissions), 0) << path << ": " << std::strerror(errno);
  }
}

// Sets kAcl on the area's history and index; false where the file system keeps no ACLs.
bool setAcls(const SweepArea& sweep) {
  for (const std::string& path : {sweep.paths().history, sweep.paths().index}) {
    if (::setxattr(path.c_str(), "system.posix_acl_access", kAcl.data(), kAcl.size(), 0) != 0) {
      return false;
    }
  }
  return true;
}

// Whether `result` is the failure `expected` foretells: none, purged; else failed for want of
// permission, its message holding `expected`.
::testing::AssertionResult meets(const PurgeResult& result,
                                 const std::optional<std::string>& expected) {
  if (!expected) {
    if (result.outcome == PurgeOutcome::purged) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not purged: " << result.error.message();
  }
  if (result.outcome != PurgeOutcome::failed || result.reason != PurgeReason::permission) {
    return ::testing::AssertionFailure()
           << "did not fail for want of permission: " << result.error.message();
  }
  if (result.error.message().find(*expected) == std::string::npos) {
    return ::testing::AssertionFailure() << "failed with " << result.error.message();
  }
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------
// Through the fault host: root's process, asking the rules with the rights given.

UserRights rootWithout() {
  UserRights rights;
  rights.user = kRoot;
  rights.groups = {kRoot};
  return rights;
}

struct GivenRightsCase {
  const char* name;
  std::uint32_t owner, group;  // of the old files
  bool acl;                    // they carry kAcl
  UserRights (*rights)();
  const char* refused;  // a part of the dry run's failure; none: it predicts the purge
};
void PrintTo(const GivenRightsCase& c, std::ostream* out) { *out << c.name; }

const GivenRightsCase kGivenRightsCases[] = {
    {"ASupplementaryGroup", kRoot, kFidoGroup, false,
     [] {
       UserRights rights = rootWithout();
       rights.changesOwners = false;
       rights.groups = {kRoot, 8, kFidoGroup};
       return rights;
     },
     nullptr},
    {"TheFirstSupplementaryGroup", kRoot, kFidoGroup, false,
     [] {
       UserRights rights = rootWithout();
       rights.changesOwners = false;
       rights.groups = {kRoot, kFidoGroup, 8};
       return rights;
     },
     nullptr},
    {"AGroupItIsNotIn", kRoot, kStrangers, false,
     [] {
       UserRights rights = rootWithout();
       rights.changesOwners = false;
       rights.groups = {kRoot, 8, kFidoGroup};
       return rights;
     },
     "keeping the owner 0 and group 4243 on a new "},
    {"AnAclOfAnotherOwnerWithCapChownAlone", kNobody, kNobody, true,
     [] {
       UserRights rights = rootWithout();
       rights.ownsEveryFile = false;
       return rights;
     },
     "keeping the extended attribute system.posix_acl_access on a new "},
    {"AnAclOfAnotherOwnerWithCapFowner", kNobody, kNobody, true, rootWithout, nullptr},
    {"AnAclOfItsOwnWithCapChownAlone", kRoot, kRoot, true,
     [] {
       UserRights rights = rootWithout();
       rights.ownsEveryFile = false;
       return rights;
     },
     nullptr},
};

class PredictedGroupAndAclTest : public ::testing::TestWithParam<GivenRightsCase> {};

TEST_P(PredictedGroupAndAclTest, TheDryRunAppliesTheRulesToTheRightsGiven) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files other owners and groups needs root";
  const GivenRightsCase& c = GetParam();
  const SweepState& state = sweepStateNamed("SomePacksOld");
  SweepArea sweep;
  sweep.put(state.before);
  ownFiles(sweep, c.owner, c.group, 0640);
  if (c.acl && !setAcls(sweep)) GTEST_SKIP() << "the file system here keeps no POSIX ACLs";
  FaultHost host(posixHost());
  host.setNow(kSweepNow);
  host.setUserRights(c.rights());
  const PurgeResult dryRun = sweep.purgeThrough(host, PurgeMode::dryRun, std::nullopt);
  EXPECT_TRUE(meets(dryRun, c.refused ? std::optional<std::string>(c.refused) : std::nullopt));
  EXPECT_EQ(sweep.read(), state.before);
  EXPECT_TRUE(sweep.strangers().empty());
}

INSTANTIATE_TEST_SUITE_P(Rights, PredictedGroupAndAclTest, ::testing::ValuesIn(kGivenRightsCases),
                         [](const ::testing::TestParamInfo<GivenRightsCase>& param) {
                           return std::string(param.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// On real files, in a child process that becomes the user of the case.

// The child's exit status when it cannot become the user of the case.
constexpr int kCannotBecome = 99;

// Runs `work` in a child once `become` succeeded; gives its exit status, kCannotBecome when
// `become` failed, -1 when the child did not end normally.
int runInChild(const std::function<bool()>& become, const std::function<int()>& work) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (!become()) ::_exit(kCannotBecome);
    ::_exit(work());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Becomes nobody in the group nogroup with `supplementary` as its other groups.
bool becomeNobodyIn(const std::vector<gid_t>& supplementary) {
  return ::setgroups(supplementary.size(), supplementary.data()) == 0 && ::setgid(kNobody) == 0 &&
         ::setuid(kNobody) == 0;
}

// Gives up CAP_FOWNER, keeping every other capability (CAP_CHOWN among them).
bool dropCapFowner() {
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  header.pid = 0;
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  const std::uint32_t fowner = std::uint32_t{1} << CAP_FOWNER;
  const std::uint32_t chown = std::uint32_t{1} << CAP_CHOWN;
  if ((data[0].effective & chown) == 0) return false;
  data[0].effective &= ~fowner;
  data[0].permitted &= ~fowner;
  data[0].inheritable &= ~fowner;
  return ::syscall(SYS_capset, &header, data) == 0;
}

// The dry run, then the purge, each as the child sees it: 0 when both meet `expected`, 1 when
// the dry run does not, 2 when the purge does not (each says on standard error what it gave).
int dryRunThenPurge(const SweepArea& sweep, const std::optional<std::string>& expected) {
  const PurgeResult dryRun = sweep.purge(nullptr, PurgeMode::dryRun);
  if (const ::testing::AssertionResult met = meets(dryRun, expected); !met) {
    std::fprintf(stderr, "dry run: %s\n", met.message());
    return 1;
  }
  const PurgeResult purge = sweep.purge();
  if (const ::testing::AssertionResult met = meets(purge, expected); !met) {
    std::fprintf(stderr, "purge: %s\n", met.message());
    return 2;
  }
  return 0;
}

struct GroupCase {
  const char* name;
  gid_t group;  // of the old files
  const char* refused;
};
void PrintTo(const GroupCase& c, std::ostream* out) { *out << c.name; }

class PurgeBySupplementaryGroupTest : public ::testing::TestWithParam<GroupCase> {};

// Nobody, in nogroup and the supplementary groups mail (8) and kFidoGroup, purges its own files
// in its own dupe directory: the new files are made in nogroup and given the old ones' group.
TEST_P(PurgeBySupplementaryGroupTest, TheDryRunPredictsWhatThePurgeMeets) {
  if (::geteuid() != 0) GTEST_SKIP() << "becoming nobody with supplementary groups needs root";
  const GroupCase& c = GetParam();
  const SweepState& state = sweepStateNamed("SomePacksOld");
  SweepArea sweep{ScratchReach::everyone};
  sweep.put(state.before);
  ASSERT_EQ(::chown(sweep.directory().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(sweep.directory().c_str(), 0755), 0);
  ownFiles(sweep, kNobody, c.group, 0664);
  const FileAttributes history = attributesOf(sweep.paths().history);
  const std::optional<std::string> refused =
      c.refused ? std::optional<std::string>(c.refused) : std::nullopt;

  const int status = runInChild(
      [] {
        return becomeNobodyIn({8, kFidoGroup});
      },
      [&] { return dryRunThenPurge(sweep, refused); });
  ASSERT_EQ(status, 0) << "1: the dry run's prediction, 2: the purge, 99: cannot become nobody";
  EXPECT_EQ(sweep.read(), refused ? state.before : state.purged);
  EXPECT_EQ(attributesOf(sweep.paths().history), history);
  EXPECT_TRUE(sweep.strangers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rights, PurgeBySupplementaryGroupTest,
    ::testing::Values(GroupCase{"TheLastSupplementaryGroup", kFidoGroup, nullptr},
                      GroupCase{"AnotherSupplementaryGroup", 8, nullptr},
                      GroupCase{"AGroupItIsNotIn", kStrangers,
                                "keeping the owner 65534 and group 4243 on "}),
    [](const ::testing::TestParamInfo<GroupCase>& param) { return std::string(param.param.name); });

// Root without CAP_FOWNER may give the new files to nobody (CAP_CHOWN) but may not then set the
// ACL of what is nobody's file: the dry run names the ACL, as the purge's failure does.
TEST(PurgeWithoutCapFownerTest, AnAclOfAnotherOwnersHistoryIsPredictedRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to nobody needs root";
  const SweepState& state = sweepStateNamed("SomePacksOld");
  SweepArea sweep;
  sweep.put(state.before);
  ownFiles(sweep, kNobody, kNobody, 0640);
  if (!setAcls(sweep)) GTEST_SKIP() << "the file system here keeps no POSIX ACLs";
  const FileAttributes history = attributesOf(sweep.paths().history);

  const int status = runInChild(dropCapFowner, [&] {
    return dryRunThenPurge(sweep, "keeping the extended attribute system.posix_acl_access on ");
  });
  if (status == kCannotBecome) GTEST_SKIP() << "cannot give up CAP_FOWNER and keep CAP_CHOWN here";
  ASSERT_EQ(status, 0) << "1: the dry run's prediction, 2: the purge";
  EXPECT_EQ(sweep.read(), state.before);
  EXPECT_EQ(attributesOf(sweep.paths().history), history);
  EXPECT_TRUE(sweep.strangers().empty());

  // With CAP_FOWNER the same purge keeps the ACL.
  const int withFowner =
      runInChild([] { return true; }, [&] { return dryRunThenPurge(sweep, std::nullopt); });
  ASSERT_EQ(withFowner, 0) << "1: the dry run's prediction, 2: the purge";
  EXPECT_EQ(sweep.read(), state.purged);
  EXPECT_EQ(attributesOf(sweep.paths().history), history);
}

}  // namespace
}  // namespace histsweep::testing
