// What a dry run predicts, through the fault host: it asks the dupe directory whether names may
// change exactly when the purge would change them, and fails as the purge would; and it applies
// the system's rules for keeping owner, group, mode and set-group-ID bit to the rights of the
// user it runs as.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "dupes/purge.h"
#include "dupes/purge_sweep_states.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"

namespace histsweep::testing {
namespace {

// Whether the purge made, renamed or removed a name.
bool changedNames(const std::vector<HostCall>& calls) {
  // One recorded call of these three kinds is enough, and calls of other kinds count for nothing,
  // so a purge that only looks gives false.
  return std::any_of(calls.begin(), calls.end(), [](HostCall call) {
    return call == HostCall::renameFile || call == HostCall::exchangeFiles ||
           call == HostCall::removeFile;
  });
}

// The parameter is one of the states of everySweepState(), with or without a shared history.
class DirectoryRefusalTest : public ::testing::TestWithParam<SweepState> {};

// Runs the dry run first, with the question about the directory refused, and then the real purge
// on the same files without a fault. The calls that the purge made decide what the dry run should
// have said.
TEST_P(DirectoryRefusalTest, FailsTheDryRunExactlyWhereThePurgeChangesNames) {
  const SweepState& state = GetParam();
  struct Refusal {
    int errorNumber;
    PurgeReason reason;
  };
  // EACCES and EPERM share a reason, so the error number is checked as well as the reason below.
  const Refusal refusals[] = {{EACCES, PurgeReason::permission},
                              {EPERM, PurgeReason::permission},
                              {EROFS, PurgeReason::ioError}};
  SweepArea sweep;
  // Must come before the purges: purgeThrough() chooses by it between one area and two areas that
  // share a history.
  sweep.setShared(state.shared);
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.errorNumber);
    // The real purge of the round before has changed the files, so each refusal starts from fresh
    // ones.
    sweep.put(state.before);
    FaultHost host(posixHost());
    host.setNow(kSweepNow);
    host.failCall(HostCall::directoryMayChangeNames, 1, refusal.errorNumber);
    const PurgeResult dryRun = sweep.purgeThrough(host, PurgeMode::dryRun, std::nullopt);
    // The dry run must leave the files as they were, leftovers under temporary names included; the
    // purge below also relies on it.
    EXPECT_EQ(sweep.read(), state.before);

    std::vector<HostCall> calls;
    // purge() makes a host of its own, so the refusal set above does not reach it.
    const PurgeResult purge = sweep.purge(&calls);
    // Where no name changes, the question must not come up at all. The refusal then never takes
    // effect, and both runs must report the same outcome and reason.
    if (!changedNames(calls)) {
      EXPECT_EQ(host.calls(HostCall::directoryMayChangeNames), 0);
      EXPECT_EQ(dryRun.outcome, purge.outcome);
      EXPECT_EQ(dryRun.reason, purge.reason);
      continue;
    }
    // One question covers the whole purge, even for a shared history where two indexes change.
    EXPECT_EQ(host.calls(HostCall::directoryMayChangeNames), 1);
    EXPECT_EQ(dryRun.outcome, PurgeOutcome::failed);
    EXPECT_EQ(dryRun.reason, refusal.reason) << dryRun.error.message();
    EXPECT_EQ(dryRun.error.errorNumber(), refusal.errorNumber);
  }
}

INSTANTIATE_TEST_SUITE_P(States, DirectoryRefusalTest, ::testing::ValuesIn(everySweepState()),
                         [](const ::testing::TestParamInfo<SweepState>& param) {
                           // Becomes part of the test's name, so state names must be unique and
                           // hold only characters that GoogleTest accepts there.
                           return param.param.name;
                         });

// The rights of a user that may do nothing but what every user may: its own effective user and
// group, no capability.
UserRights plainUser() {
  // The files that put() writes belong to the effective user, so this user owns the history until
  // a case alters `user`.
  UserRights rights;
  rights.user = static_cast<std::uint32_t>(::geteuid());
  // Supplementary groups are left out, so a case that replaces this one entry takes away every
  // group the user has.
  rights.groups = {static_cast<std::uint32_t>(::getegid())};
  // Cleared even when the tests run as root, so that a case depends on the rights it names and not
  // on who runs it.
  rights.changesOwners = rights.keepsSetIds = rights.ownsEveryFile = false;
  rights.setsFileCapabilities = false;
  return rights;
}

struct RightsCase {
  const char* name;
  mode_t historyMode;
  // A function and not a value, so the process's IDs are read when the test runs. The lambdas
  // below capture nothing and therefore convert to it.
  UserRights (*rights)();
  bool purged;
  const char* message;  // a part of the failure's message
};

void PrintTo(const RightsCase& rights, std::ostream* out) { *out << rights.name; }

// Each refused case is followed by the same case with one capability added, which alone must turn
// the refusal into a purge.
const RightsCase kRightsCases[] = {
    {"OwnFilesInItsOwnGroup", 0644, plainUser, true, ""},
    {"SetGroupIdBitOfItsOwnGroup", 02644, plainUser, true, ""},
    {"SetGroupIdBitOutsideItsGroups", 02644,
     [] {
       // The group moves by one, for example from 1000 to 1001, while the history keeps its real
       // group. The user is then outside that group, and the bit 02000 would be lost.
       UserRights rights = plainUser();
       rights.groups = {rights.groups.front() + 1};
       return rights;
     },
     false, "the set-group-ID bit of mode 2644 could not be kept"},
    {"SetGroupIdBitOutsideItsGroupsWithCapFsetid", 02644,
     [] {
       UserRights rights = plainUser();
       rights.groups = {rights.groups.front() + 1};
       rights.keepsSetIds = true;
       return rights;
     },
     true, ""},
    {"ModeOfAFileOfAnotherOwner", 0644,
     [] {
       // Only the claimed user changes; the files on disk still belong to the real one.
       UserRights rights = plainUser();
       ++rights.user;
       return rights;
     },
     false, "keeping the permissions 0644 on a new "},
    {"ModeOfAFileOfAnotherOwnerWithCapFowner", 0644,
     [] {
       UserRights rights = plainUser();
       ++rights.user;
       rights.ownsEveryFile = true;
       return rights;
     },
     true, ""},
};

class PredictedRightsTest : public ::testing::TestWithParam<RightsCase> {};

TEST_P(PredictedRightsTest, RefusesWhatTheSystemWouldRefuseTheNewFile) {
  const RightsCase& c = GetParam();
  SweepArea sweep;
  // This state drops two of five packs, so the purge has a new history to write and rights to
  // carry over to it.
  const SweepState& state = sweepStateNamed("SomePacksOld");
  sweep.put(state.before);
  // After put(), which writes the files anew and would undo the mode.
  ASSERT_EQ(::chmod(sweep.paths().history.c_str(), c.historyMode), 0);
  FaultHost host(posixHost());
  host.setNow(kSweepNow);
  host.setUserRights(c.rights());
  const PurgeResult dryRun = sweep.purgeThrough(host, PurgeMode::dryRun, std::nullopt);
  EXPECT_EQ(sweep.read(), state.before);
  // Returns before the message checks, since the empty text of these cases would match any
  // message.
  if (c.purged) {
    EXPECT_EQ(dryRun.outcome, PurgeOutcome::purged) << dryRun.error.message();
    return;
  }
  EXPECT_EQ(dryRun.outcome, PurgeOutcome::failed);
  EXPECT_EQ(dryRun.reason, PurgeReason::permission);
  EXPECT_NE(dryRun.error.message().find(c.message), std::string::npos) << dryRun.error.message();
  // The message must also name the file, here "dupes/fido.sweep.dup". As a part of a name it would
  // also match the temporary name, which begins the same way.
  EXPECT_NE(dryRun.error.message().find("dupes/" + sweep.area().areaName.value_or("") + ".dup"),
            std::string::npos)
      << dryRun.error.message();
}

INSTANTIATE_TEST_SUITE_P(Rights, PredictedRightsTest, ::testing::ValuesIn(kRightsCases),
                         [](const ::testing::TestParamInfo<RightsCase>& param) {
                           return std::string(param.param.name);
                         });

// An owner that only a user with CAP_CHOWN may give: root makes the history another user's.
TEST(PredictedOwnerTest, AnotherOwnerNeedsTheRightToChangeOwners) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  for (const bool changesOwners : {false, true}) {
    SCOPED_TRACE(changesOwners);
    SweepArea sweep;
    const SweepState& state = sweepStateNamed("SomePacksOld");
    sweep.put(state.before);
    // Only the history changes hands. The user ID is a bare number and needs no account.
    ASSERT_EQ(::chown(sweep.paths().history.c_str(), 1234, 0), 0);
    UserRights rights = plainUser();
    rights.changesOwners = changesOwners;
    // Goes with the right above: on Linux only a file's owner or a user with CAP_FOWNER may set
    // its mode, and a file given to user 1234 is no longer this user's own.
    rights.ownsEveryFile = changesOwners;
    FaultHost host(posixHost());
    host.setNow(kSweepNow);
    host.setUserRights(rights);
    const PurgeResult dryRun = sweep.purgeThrough(host, PurgeMode::dryRun, std::nullopt);
    if (changesOwners) {
      EXPECT_EQ(dryRun.outcome, PurgeOutcome::purged) << dryRun.error.message();
      continue;
    }
    EXPECT_EQ(dryRun.reason, PurgeReason::permission);
    EXPECT_EQ(dryRun.error.errorNumber(), EPERM);
    EXPECT_NE(dryRun.error.message().find("keeping the owner 1234 and group 0 on a new "),
              std::string::npos)
        << dryRun.error.message();
  }
}

// A question that the host cannot answer fails the dry run as a failed read would.
TEST(PredictedRightsFaultTest, AQuestionTheHostCannotAnswerFailsTheDryRun) {
  // Each question fails on a fresh area and host, so one failure cannot hide the other.
  for (const HostCall call : {HostCall::userRights, HostCall::directoryNewFileOwner}) {
    SCOPED_TRACE(hostCallName(call));
    SweepArea sweep;
    sweep.put(sweepStateNamed("SomePacksOld").before);
    FaultHost host(posixHost());
    host.setNow(kSweepNow);
    host.failCall(call, 1, EIO);
    const PurgeResult dryRun = sweep.purgeThrough(host, PurgeMode::dryRun, std::nullopt);
    EXPECT_EQ(dryRun.outcome, PurgeOutcome::failed);
    EXPECT_EQ(dryRun.reason, PurgeReason::ioError);
    EXPECT_EQ(dryRun.error.errorNumber(), EIO);
  }
}

}  // namespace
}  // namespace histsweep::testing
