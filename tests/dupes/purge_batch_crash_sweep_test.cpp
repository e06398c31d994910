// Ends a batch of purges abruptly at every moment in turn, in a child process: just before each
// of its host calls, as `done` is given each result, and right after the batch has been
// committed. The process ends there, or the machine loses its power and only what was made
// durable survives. Every area still holds its history; one whose result was given as purged
// holds exactly its purged files (after a power loss an old copy may stand at a temporary name);
// and one more purge of each area ends as a purge without a crash. The batch makes its files
// durable by one wait for the file system, or, where the file system does not serve that, file
// by file; both are swept. The sweep is shown to fail a batch that leaves out its directory
// sync.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "dupes/purge.h"
#include "dupes/purge_batch.h"
#include "dupes/purge_batch_sweep.h"
#include "dupes/purge_crash_staging.h"
#include "dupes/purge_sweep_states.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/power_loss_host.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

// A host whose directories cannot make the files of their file system durable at once, as on
// FUSE: the batch syncs each file by itself.
class FileSystemSyncRefused final : public HostWrapper {
 public:
  using HostWrapper::HostWrapper;

  Status openDirectory(const std::string& path, std::unique_ptr<Directory>* directory) override {
    std::unique_ptr<Directory> opened;
    Status status = target().openDirectory(path, &opened);
    if (status.isOk()) *directory = std::make_unique<Refusing>(std::move(opened));
    return status;
  }

 private:
  class Refusing final : public DirectoryWrapper {
   public:
    using DirectoryWrapper::DirectoryWrapper;
    Status syncFileSystem() override { return Directory::syncFileSystem(); }
  };
};

enum class FileSync { fileSystem, eachFile };
void PrintTo(FileSync sync, std::ostream* out) {
  *out << (sync == FileSync::fileSystem ? "one file-system sync" : "each file synced");
}

WrapHost wrapFor(FileSync sync) {
  if (sync == FileSync::fileSystem) return nullptr;
  return [](Host& host) { return std::make_unique<FileSystemSyncRefused>(host); };
}

// A moment at which the batch is cut off: before a host call, as a result is given, or after the
// commit (neither).
struct BatchCrashPoint {
  CrashPoint point;
  std::optional<std::size_t> atResult;
};

// What a batch run without a crash showed: its calls, and how many calls had been made when each
// result was given.
struct BatchReference {
  std::vector<HostCall> calls;
  std::vector<std::size_t> callsBeforeResult;
};

std::vector<BatchCrashPoint> batchCrashPoints(const BatchReference& reference) {
  std::vector<BatchCrashPoint> points;
  for (const CrashPoint& point : crashPoints(reference.calls)) {
    if (point.beforeCall) points.push_back({point, std::nullopt});
  }
  for (std::size_t result = 0; result < reference.callsBeforeResult.size(); ++result) {
    points.push_back({{std::nullopt, "as result " + std::to_string(result) + " is given"}, result});
  }
  points.push_back({{std::nullopt, "right after the batch is committed"}, std::nullopt});
  return points;
}

// Purges the batch through `wrap` without a crash.
::testing::AssertionResult purgesWithoutACrash(const SweepBatch& batch, const BatchRun& run,
                                               const WrapHost& wrap, BatchReference* reference) {
  const std::vector<PurgeResult> alone = resultsAlone(batch);
  FaultHost host(posixHost());
  host.setNow(kSweepNow);
  reference->calls.clear();
  reference->callsBeforeResult.clear();
  host.setBeforeCall([reference](HostCall kind, int) { reference->calls.push_back(kind); });
  BatchRun counted = run;
  counted.afterResult = [reference](std::size_t, const PurgeResult&) {
    reference->callsBeforeResult.push_back(reference->calls.size());
  };
  std::unique_ptr<Host> wrapped = wrap ? wrap(host) : nullptr;
  return givesTheResultsOfEachAlone(batch, batch.purgeThrough(wrapped ? *wrapped : host, counted),
                                    alone);
}

// Whether the batch, cut off by `crash` at `point`, leaves every area as it must be at that
// moment, and one more purge of each then ends as a purge without a crash.
::testing::AssertionResult recoversFromTheCrash(const SweepBatch& batch, const BatchRun& run,
                                                const WrapHost& wrap,
                                                const BatchReference& reference, Crash crash,
                                                const BatchCrashPoint& at) {
  batch.put();
  const CrashWork work = [&](Host& host, const std::function<void()>& crashNow) {
    BatchRun cut = run;
    cut.afterResult = [&](std::size_t given, const PurgeResult& result) {
      if (at.atResult == given && result.outcome == PurgeOutcome::purged) crashNow();
    };
    batch.purgeThrough(host, cut);
    if (!at.point.beforeCall && !at.atResult) crashNow();
  };
  if (!stageCrash(batch.directory(), crash, at.point, wrap, work)) {
    return ::testing::AssertionFailure() << "not staged";
  }

  // The results given before the crash: every one of them said purged.
  std::size_t given = 0;
  if (at.atResult) {
    given = *at.atResult + 1;
  } else if (at.point.beforeCall) {
    while (given < reference.callsBeforeResult.size() &&
           reference.callsBeforeResult[given] < static_cast<std::size_t>(*at.point.beforeCall)) {
      ++given;
    }
  } else {
    given = batch.size();
  }
  for (std::size_t area = 0; area < batch.size(); ++area) {
    const SweepState& state = batch.state(area);
    const AreaFiles atTheCrash = batch.read(area);
    ::testing::AssertionResult held = holdsTheHistory(state, atTheCrash);
    if (held && area < given) {
      if (crash == Crash::powerFails) {
        held = holdsThePurgedHistory(state, atTheCrash);
      } else if (atTheCrash != state.purged) {
        held = ::testing::AssertionFailure()
               << "given purged, it holds" << ::testing::PrintToString(atTheCrash);
      }
    }
    if (!held) return held << "\nin area " << area << ", " << state.name;
  }
  for (std::size_t area = 0; area < batch.size(); ++area) {
    const SweepState& state = batch.state(area);
    const PurgeResult again = batch.purgeAlone(area);
    const AreaFiles after = batch.read(area);
    if (again.outcome == PurgeOutcome::failed || after != state.purged) {
      return ::testing::AssertionFailure()
             << "the next purge of area " << area << ", " << state.name << ", gave "
             << ::testing::PrintToString(again.outcome) << " (" << again.error.message()
             << ") and left" << ::testing::PrintToString(after);
    }
  }
  if (!batch.strangers().empty()) {
    return ::testing::AssertionFailure()
           << "the next purges left " << ::testing::PrintToString(batch.strangers());
  }
  return ::testing::AssertionSuccess();
}

using BatchCrashCase = std::tuple<Bounds, Crash, FileSync>;

class PurgeBatchCrashSweepTest : public ::testing::TestWithParam<BatchCrashCase> {};

TEST_P(PurgeBatchCrashSweepTest, EveryAreaHoldsItsHistoryAndTheNextPurgeEndsAsWithoutACrash) {
  const auto& [bounds, crash, sync] = GetParam();
  const SweepBatch batch(batchSweepStates());
  BatchRun run;
  run.bounds = boundsOf(bounds);
  BatchReference reference;
  batch.put();
  ASSERT_TRUE(purgesWithoutACrash(batch, run, wrapFor(sync), &reference));
  for (const BatchCrashPoint& at : batchCrashPoints(reference)) {
    EXPECT_TRUE(recoversFromTheCrash(batch, run, wrapFor(sync), reference, crash, at))
        << at.point.description;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Batches, PurgeBatchCrashSweepTest,
    ::testing::Combine(::testing::Values(Bounds::oneBatch, Bounds::twoHistories),
                       ::testing::Values(Crash::processEnds, Crash::powerFails),
                       ::testing::Values(FileSync::fileSystem, FileSync::eachFile)),
    [](const ::testing::TestParamInfo<BatchCrashCase>& param) {
      return std::string(std::get<0>(param.param) == Bounds::oneBatch ? "OneBatch"
                                                                      : "TwoHistoriesABatch") +
             "_" + crashName(std::get<1>(param.param)) +
             (std::get<2>(param.param) == FileSync::fileSystem ? "_FileSystemSync"
                                                               : "_EachFileSync");
    });

TEST(PurgeBatchCrashSweepFaultTest, FailsABatchThatLeavesOutItsDirectorySync) {
  const WrapHost leaveOutTheSync = [](Host& host) {
    return std::make_unique<DirectorySyncLeftOut>(host);
  };
  const SweepBatch batch(batchSweepStates());
  const BatchRun run;
  BatchReference reference;
  batch.put();
  ASSERT_TRUE(purgesWithoutACrash(batch, run, leaveOutTheSync, &reference));
  for (const BatchCrashPoint& at : batchCrashPoints(reference)) {
    if (!recoversFromTheCrash(batch, run, leaveOutTheSync, reference, Crash::powerFails, at)) {
      return;
    }
  }
  ADD_FAILURE() << "the power-loss sweep passes a batch whose exchanges are never made durable";
}

}  // namespace
}  // namespace histsweep::testing
