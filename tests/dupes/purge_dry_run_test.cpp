// The dry run of a purge over every starting state of the purge's sweeps, and over states it
// leaves alone or cannot understand: it gives exactly the outcome and the report that the real
// purge then gives on the same files, it leaves every file of the dupe directory as it was (same
// bytes, same file, same modification time) and adds none, and it asks the host only to look and
// read, under the lock that readers share. A dry run that fails part way changes nothing either.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dupes/purge.h"
#include "dupes/purge_sweep_states.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/history_builder.h"

namespace histsweep {

void PrintTo(const PurgeReport& report, std::ostream* out) {
  *out << "kept " << report.packsKept << "/" << report.bytesKept << ", dropped "
       << report.packsDropped << "/" << report.bytesDropped << ", recovered " << report.recovered
       << ", index rebuilt " << report.indexRebuilt << ", history rewritten "
       << report.historyRewritten;
}

}  // namespace histsweep

namespace histsweep::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kDay = 86400;
constexpr auto kNow = static_cast<std::uint32_t>(kSweepNow);

// Everything a dry run must leave as it is: every name in the directory with its bytes, its
// file and its modification time.
struct FileState {
  std::string bytes;
  ino_t inode = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool operator==(const FileState&) const = default;
};

void PrintTo(const FileState& file, std::ostream* out) {
  *out << file.bytes.size() << " bytes, inode " << file.inode << ", modified "
       << file.modifiedNanoseconds;
}

std::map<std::string, FileState> directoryState(const std::string& directory) {
  std::map<std::string, FileState> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    struct stat info;
    if (::stat(entry.path().c_str(), &info) != 0) ADD_FAILURE() << entry.path();
    files[entry.path().filename().string()] =
        FileState{readWholeFile(entry.path().string()), info.st_ino,
                  std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
  }
  return files;
}

// What a dry run may ask of the host, besides the lock that readers share: looking, reading, and
// the questions that tell what the purge would be refused.
const std::set<HostCall> kLookingAndReading = {HostCall::entryKind,
                                               HostCall::lookUpName,
                                               HostCall::openFile,
                                               HostCall::fileRead,
                                               HostCall::fileSize,
                                               HostCall::fileIdentity,
                                               HostCall::pathIdentity,
                                               HostCall::fileClose,
                                               HostCall::openDirectory,
                                               HostCall::fileFindHole,
                                               HostCall::fileInodeFlags,
                                               HostCall::directoryInodeFlags,
                                               HostCall::fileAttributes,
                                               HostCall::directoryMayChangeNames,
                                               HostCall::directoryNewFileOwner,
                                               HostCall::directoryMayRemoveName,
                                               HostCall::directoryListNames,
                                               HostCall::fileFacts,
                                               HostCall::userRights};

// The call that takes the readers' lock: a bounded one is shared too (purge_lock_wait_test).
HostCall sharedLockCall(LockWait wait) {
  return wait == LockWait::unbounded ? HostCall::fileLockShared : HostCall::fileLockWithin;
}

using DryRunCase = std::tuple<SweepState, LockWait>;

std::string dryRunCaseName(const ::testing::TestParamInfo<DryRunCase>& param) {
  return std::get<0>(param.param).name + "_" + lockWaitName(std::get<1>(param.param));
}

// The sweeps' states, and states that a purge leaves alone or cannot understand.
std::vector<SweepState> dryRunStates() {
  std::vector<SweepState> states = everySweepState();
  HistoryBuilder mixed;
  mixed.packOfSize(kNow - 30 * kDay, 2).packOfSize(kNow - kDay, 1);
  const std::string corruptHeader("\x05\x00\x00\x02\x09\x00\x00\x00\x01\x00\x00\x00", 12);
  const std::string hugePackHeaders =
      std::string("\x0C\x00\x00\x02\xF0\xFF\xFF\xFF\x02\x00\x00\x00", 12) +
      mixed.history().substr(12);
  const auto state = [](std::string name, AreaFiles before) {
    return SweepState{std::move(name), std::move(before), AreaFiles{}, false};
  };
  states.push_back(state("NoFiles", {}));
  states.push_back(state("NoIndex", {mixed.history(), std::nullopt, std::nullopt, std::nullopt}));
  states.push_back(state("NoHistory", {std::nullopt, mixed.index(), std::nullopt, std::nullopt}));
  states.push_back(
      state("UnfinishedCopyAndNoIndex", {mixed.history(), std::nullopt, "half", std::nullopt}));
  states.push_back(
      state("HeaderTooShort", {corruptHeader, indexBytes({12}), std::nullopt, std::nullopt}));
  states.push_back(
      state("PackHeadersTooLarge", {hugePackHeaders, mixed.index(), std::nullopt, std::nullopt}));
  states.push_back(state("CorruptHistoryOnlyUnderItsTemporaryName",
                         {std::nullopt, std::nullopt, corruptHeader, indexBytes({12})}));
  return states;
}

class PurgeDryRunTest : public ::testing::TestWithParam<DryRunCase> {};

TEST_P(PurgeDryRunTest, ReportsWhatThePurgeDoesAndChangesNothing) {
  const auto& [state, lockWait] = GetParam();
  SweepArea sweep;
  sweep.setShared(state.shared);
  sweep.put(state.before);
  const auto before = directoryState(sweep.directory());

  std::vector<HostCall> calls;
  const PurgeResult dryRun = sweep.purge(&calls, PurgeMode::dryRun, lockWaitLimit(lockWait));
  EXPECT_EQ(directoryState(sweep.directory()), before);
  for (HostCall call : calls) {
    EXPECT_TRUE(kLookingAndReading.contains(call) || call == sharedLockCall(lockWait))
        << hostCallName(call);
  }
  if (dryRun.outcome == PurgeOutcome::purged) {
    EXPECT_NE(std::find(calls.begin(), calls.end(), sharedLockCall(lockWait)), calls.end());
  }

  const PurgeResult purge = sweep.purge();
  EXPECT_EQ(dryRun.outcome, purge.outcome)
      << dryRun.error.message() << " / " << purge.error.message();
  EXPECT_EQ(dryRun.report, purge.report);
  EXPECT_EQ(dryRun.error.kind(), purge.error.kind());
  EXPECT_EQ(dryRun.reason, purge.reason);
  if (purge.outcome == PurgeOutcome::skipped) {
    EXPECT_EQ(purge.report, PurgeReport{});
    EXPECT_EQ(sweep.read(), state.before);
  }
  if (purge.outcome == PurgeOutcome::failed) {
    EXPECT_FALSE(dryRun.error.message().empty());
  }
  // The sweeps' states know what the purge leaves: the dry run reported a real purge.
  if (state.purged.history) {
    ASSERT_EQ(purge.outcome, PurgeOutcome::purged) << purge.error.message();
    EXPECT_EQ(sweep.read(), state.purged);
    EXPECT_EQ(dryRun.report.recovered, state.leftovers);
  }
}

INSTANTIATE_TEST_SUITE_P(States, PurgeDryRunTest,
                         ::testing::Combine(::testing::ValuesIn(dryRunStates()),
                                            ::testing::Values(LockWait::unbounded,
                                                              LockWait::bounded)),
                         dryRunCaseName);

class PurgeDryRunFaultTest : public ::testing::TestWithParam<DryRunCase> {};

TEST_P(PurgeDryRunFaultTest, AFailedCallOfADryRunChangesNothing) {
  const auto& [state, lockWait] = GetParam();
  SweepArea sweep;
  sweep.setShared(state.shared);
  sweep.put(state.before);
  const auto before = directoryState(sweep.directory());
  std::vector<HostCall> calls;
  ASSERT_EQ(sweep.purge(&calls, PurgeMode::dryRun, lockWaitLimit(lockWait)).outcome,
            PurgeOutcome::purged);
  const int callCount = static_cast<int>(calls.size());
  for (int failing = 1; failing <= callCount; ++failing) {
    SCOPED_TRACE(::testing::Message() << "failing call " << failing << " of " << callCount << ", "
                                      << hostCallName(calls[failing - 1]));
    FaultHost host(posixHost());
    host.setNow(kSweepNow);
    host.failAnyCall(failing, EIO);
    const PurgeResult result = sweep.purgeThrough(host, PurgeMode::dryRun, lockWaitLimit(lockWait));
    // Closing a file that was only read may fail without harm; every other call is needed.
    if (calls[failing - 1] != HostCall::fileClose) {
      EXPECT_EQ(result.outcome, PurgeOutcome::failed);
      EXPECT_EQ(result.error.errorNumber(), EIO) << result.error.message();
    }
    EXPECT_EQ(directoryState(sweep.directory()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(States, PurgeDryRunFaultTest,
                         ::testing::Combine(::testing::ValuesIn(everySweepState()),
                                            ::testing::Values(LockWait::unbounded,
                                                              LockWait::bounded)),
                         dryRunCaseName);

}  // namespace
}  // namespace histsweep::testing
