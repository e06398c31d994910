// Where a batch closes: at exactly its bound of histories, or once the bytes its purges write
// (or, for those over at once while the batch holds locks, read) reach its bound of bytes. A
// batch's commit makes one wait for the whole file system (syncFileSystem), so the add during
// which that wait comes tells where each batch closed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dupes/purge.h"
#include "dupes/purge_batch.h"
#include "dupes/purge_batch_sweep.h"
#include "dupes/purge_sweep_states.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"

namespace histsweep::testing {
namespace {

// The kinds of area a case lines up: one whose purge writes (and joins the batch), one with
// nothing to change and one without a history, both over at once.
enum class Kind { writes, unchanged, missing };

SweepState stateOf(Kind kind) {
  switch (kind) {
    case Kind::writes:
      return sweepStateNamed("SomePacksOld");
    case Kind::unchanged:
      return unchangedSweepState();
    case Kind::missing:
      return SweepState{"NoHistory", AreaFiles{}, AreaFiles{}};
  }
  return {};
}

// What a purge of an area that writes writes: its new history and its new index.
std::uint64_t bytesOneWrites() {
  const SweepState& state = sweepStateNamed("SomePacksOld");
  return state.purged.history->size() + state.purged.index->size();
}

// A bound of bytes as so many purges that write, so many that read the unchanged history, and
// a few bytes more or fewer.
struct BytesBound {
  std::uint64_t writes = 0;
  std::uint64_t reads = 0;
  std::int64_t more = 0;
};

struct BoundsCase {
  const char* name;
  std::vector<Kind> areas;
  std::size_t histories;
  std::optional<BytesBound> bytes;  // none: the default bound, which these areas never reach
  // The steps during which a batch is committed: the number of the area whose add committed
  // it, or the number of areas for commit().
  std::vector<std::size_t> commits;
};
void PrintTo(const BoundsCase& bounds, std::ostream* out) { *out << bounds.name; }

const Kind W = Kind::writes;
const Kind U = Kind::unchanged;
const Kind M = Kind::missing;

const BoundsCase kBoundsCases[] = {
    // The bound of histories, counted exactly.
    {"OneHistoryABatch", {W, W, W, W}, 1, std::nullopt, {0, 1, 2, 3}},
    {"TwoHistoriesABatch", {W, W, W, W, W}, 2, std::nullopt, {1, 3, 5}},
    {"ThreeHistoriesABatchLastOneShort", {W, W, W, W, W, W, W}, 3, std::nullopt, {2, 5, 7}},
    {"ThreeHistoriesABatchEveryOneFull", {W, W, W, W, W, W}, 3, std::nullopt, {2, 5}},
    {"FourHistoriesABatch", {W, W, W, W, W, W, W, W, W}, 4, std::nullopt, {3, 7, 9}},
    // The bound of bytes: a batch closes once what it wrote reaches it.
    {"BytesOfOnePurge", {W, W, W}, kBatchHistories, BytesBound{1, 0, 0}, {0, 1, 2}},
    {"BytesOfTwoPurgesLessOne", {W, W, W, W, W}, kBatchHistories, BytesBound{2, 0, -1}, {1, 3, 5}},
    {"BytesOfTwoPurges", {W, W, W, W, W}, kBatchHistories, BytesBound{2, 0, 0}, {1, 3, 5}},
    {"BytesOfTwoPurgesAndOne", {W, W, W, W, W, W}, kBatchHistories, BytesBound{2, 0, 1}, {2, 5}},
    // A purge over at once counts as a history of the batch while the batch holds locks, and
    // not while it holds none.
    {"NothingToChangeCountsInABatch", {W, U, U, W, W, W, U, W}, 3, std::nullopt, {2, 5, 8}},
    {"NoHistoryCountsInABatch", {W, M, W, M, M}, 2, std::nullopt, {1, 3}},
    {"OverAtOnceBeforeTheBatchCountsNot", {U, W, W, M, W}, 2, std::nullopt, {2, 5}},
    // ... with the bytes it read.
    {"BytesReadCountInABatch", {W, U, W}, kBatchHistories, BytesBound{1, 1, 0}, {1, 3}},
    {"BytesReadBeforeTheBatchCountNot", {U, W, U, W}, kBatchHistories, BytesBound{1, 1, 0}, {2, 4}},
};

class PurgeBatchBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(PurgeBatchBoundsTest, ABatchIsCommittedExactlyWhereItReachesItsBounds) {
  const BoundsCase& c = GetParam();
  std::vector<SweepState> states;
  for (Kind kind : c.areas) states.push_back(stateOf(kind));
  const SweepBatch batch(states);
  const std::vector<PurgeResult> alone = resultsAlone(batch);

  BatchRun run;
  run.bounds.histories = c.histories;
  if (c.bytes) {
    // What a purge of the unchanged history reads: every pack of it, as its result reports.
    const SweepBatch one({unchangedSweepState()});
    const PurgeResult read = resultsAlone(one).front();
    ASSERT_EQ(read.outcome, PurgeOutcome::purged) << read.error.message();
    ASSERT_FALSE(read.report.historyRewritten);
    const std::uint64_t bytesRead = read.report.bytesKept + read.report.bytesDropped;
    ASSERT_GT(bytesRead, 0u);
    run.bounds.bytes = static_cast<std::uint64_t>(
        static_cast<std::int64_t>(c.bytes->writes * bytesOneWrites() + c.bytes->reads * bytesRead) +
        c.bytes->more);
  }
  std::size_t step = 0;
  run.beforeStep = [&step](std::size_t now) { step = now; };
  std::vector<std::size_t> commits;
  FaultHost host(posixHost());
  host.setNow(kSweepNow);
  host.setBeforeCall([&](HostCall kind, int) {
    if (kind == HostCall::syncFileSystem) commits.push_back(step);
  });

  EXPECT_TRUE(givesTheResultsOfEachAlone(batch, batch.purgeThrough(host, run), alone));
  EXPECT_EQ(commits, c.commits);
  EXPECT_TRUE(batch.strangers().empty());
}

INSTANTIATE_TEST_SUITE_P(PurgeBatch, PurgeBatchBoundsTest, ::testing::ValuesIn(kBoundsCases),
                         [](const ::testing::TestParamInfo<BoundsCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace histsweep::testing
