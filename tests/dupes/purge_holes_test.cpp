// A history or an index with a hole before its end is not understood, wherever the hole begins:
// in its last page too, where a search that stops a page short would miss it. The purge and its
// dry run then fail with the files as they were, the message naming the file and the hole.
// Through the fault host, which makes a file show a hole where it is told; and on real sparse
// files, whose last page was never written.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dupes/purge.h"
#include "dupes/purge_sweep_states.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/history_builder.h"
#include "support/sparse_file.h"

namespace histsweep::testing {
namespace {

constexpr std::uint64_t kPage = 4096;

// What the purge says of a hole at `hole` in a file of `size` bytes.
std::string holeMessage(std::uint64_t hole, std::uint64_t size) {
  return "a hole (a range never written) begins at byte " + std::to_string(hole) +
         ", before the end at byte " + std::to_string(size) + "; a tosser never leaves one";
}

// Whether `result` refuses the file `name` for a hole at `hole` before its end at `size`.
::testing::AssertionResult refusesTheHole(const PurgeResult& result, const std::string& name,
                                          std::uint64_t hole, std::uint64_t size) {
  const std::string message = result.error.message();
  if (result.outcome != PurgeOutcome::failed || result.reason != PurgeReason::notUnderstood) {
    return ::testing::AssertionFailure() << "not refused as not understood: " << message;
  }
  if (message.find(name + ": " + holeMessage(hole, size)) == std::string::npos) {
    return ::testing::AssertionFailure() << "refused with " << message;
  }
  return ::testing::AssertionSuccess();
}

enum class Holed { history, index };

struct PlantedHoleCase {
  const char* name;
  Holed file;
  std::uint64_t fromEnd;  // the hole begins so many bytes before the end; 0: no hole
};
void PrintTo(const PlantedHoleCase& c, std::ostream* out) { *out << c.name; }

const PlantedHoleCase kPlantedHoleCases[] = {
    {"HistoryLastByte", Holed::history, 1},
    {"HistoryLastPackHeader", Holed::history, 9},
    {"HistoryHalfAPageFromTheEnd", Holed::history, kPage / 2},
    {"HistoryAfterItsHeader", Holed::history, 0xFFFF},  // at byte 12, wherever the end lies
    {"IndexLastOffset", Holed::index, 4},
    {"IndexLastByte", Holed::index, 1},
    {"IndexFromItsStart", Holed::index, 0xFFFF},
    {"HistoryAtItsEnd", Holed::history, 0},
    {"IndexAtItsEnd", Holed::index, 0},
};

class PlantedHoleTest : public ::testing::TestWithParam<PlantedHoleCase> {};

TEST_P(PlantedHoleTest, AHoleAnywhereBeforeTheEndIsRefused) {
  const PlantedHoleCase& c = GetParam();
  const SweepState& state = sweepStateNamed("SomePacksOld");
  const std::string& bytes = c.file == Holed::history ? *state.before.history : *state.before.index;
  const std::uint64_t size = bytes.size();
  const std::uint64_t lowest = c.file == Holed::history ? 12 : 0;
  const std::uint64_t hole = c.fromEnd > size - lowest ? lowest : size - c.fromEnd;
  SweepArea sweep;
  const std::string name = c.file == Holed::history ? sweep.paths().history : sweep.paths().index;
  for (const PurgeMode mode : {PurgeMode::dryRun, PurgeMode::purge}) {
    SCOPED_TRACE(mode == PurgeMode::dryRun ? "dry run" : "purge");
    sweep.put(state.before);
    FaultHost host(posixHost());
    host.setNow(kSweepNow);
    host.setHoleAt(name.substr(name.find_last_of('/') + 1), hole);
    const PurgeResult result = sweep.purgeThrough(host, mode, std::nullopt);
    EXPECT_GT(host.calls(HostCall::fileFindHole), 0);
    if (c.fromEnd == 0) {
      EXPECT_EQ(result.outcome, PurgeOutcome::purged) << result.error.message();
      EXPECT_EQ(sweep.read(), mode == PurgeMode::purge ? state.purged : state.before);
      continue;
    }
    EXPECT_TRUE(refusesTheHole(result, name, hole, size));
    EXPECT_EQ(sweep.read(), state.before);
    EXPECT_TRUE(sweep.strangers().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Holes, PlantedHoleTest, ::testing::ValuesIn(kPlantedHoleCases),
                         [](const ::testing::TestParamInfo<PlantedHoleCase>& param) {
                           return std::string(param.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// On real files: every page written but the last, which holds `tail` bytes never written.

constexpr std::uint32_t kOld = static_cast<std::uint32_t>(kSweepNow - 100 * 86400);
constexpr std::uint32_t kYoung = static_cast<std::uint32_t>(kSweepNow - 86400);

// A history of old and young packs whose size leaves `tail` bytes in its last page: its header
// is grown to make it so.
HistoryBuilder historyWithTail(std::uint64_t tail) {
  HistoryBuilder packs;
  packs.packOfSize(kOld, 60).packOfSize(kYoung, 60).packOfSize(kOld, 60);
  const std::uint64_t packBytes = packs.history().size() - 12;
  const std::uint64_t header = 12 + (kPage * 4 + tail - 12 - packBytes % kPage) % kPage;
  HistoryBuilder history(static_cast<std::uint16_t>(header));
  history.packOfSize(kOld, 60).packOfSize(kYoung, 60).packOfSize(kOld, 60);
  return history;
}

// An index of `packs` packs, and its history: one young entry each.
HistoryBuilder historyOfPacks(std::size_t packs) {
  HistoryBuilder history;
  for (std::size_t i = 0; i < packs; ++i) history.packOfSize(kYoung, 1, 8);
  return history;
}

struct RealHoleCase {
  const char* name;
  Holed file;
  HistoryBuilder (*history)();
};
void PrintTo(const RealHoleCase& c, std::ostream* out) { *out << c.name; }

const RealHoleCase kRealHoleCases[] = {
    {"HistoryLastPageWhole", Holed::history, [] { return historyWithTail(kPage); }},
    {"HistoryLastByte", Holed::history, [] { return historyWithTail(1); }},
    {"HistoryHalfOfItsLastPage", Holed::history, [] { return historyWithTail(kPage / 2); }},
    {"IndexLastPageWhole", Holed::index, [] { return historyOfPacks(2 * kPage / 4); }},
    {"IndexLastOffset", Holed::index, [] { return historyOfPacks(kPage / 4 + 1); }},
};

class RealHoleTest : public ::testing::TestWithParam<RealHoleCase> {};

TEST_P(RealHoleTest, AHoleInTheLastPageIsRefused) {
  const RealHoleCase& c = GetParam();
  const HistoryBuilder history = c.history();
  const std::string historyBytes = history.history();
  const std::string indexBytes = history.index();
  const std::string& holed = c.file == Holed::history ? historyBytes : indexBytes;
  const std::uint64_t size = holed.size();
  const std::uint64_t written = (size - 1) / kPage * kPage;
  ASSERT_GT(written, 0u);

  SweepArea sweep;
  const std::string path = c.file == Holed::history ? sweep.paths().history : sweep.paths().index;
  AreaFiles before{historyBytes, indexBytes, std::nullopt, std::nullopt};
  // What a read of the files gives: the hole reads as zero bytes.
  std::string& asRead = c.file == Holed::history ? *before.history : *before.index;
  asRead.replace(written, size - written, size - written, '\0');
  for (const PurgeMode mode : {PurgeMode::dryRun, PurgeMode::purge}) {
    SCOPED_TRACE(mode == PurgeMode::dryRun ? "dry run" : "purge");
    sweep.put(AreaFiles{historyBytes, indexBytes, std::nullopt, std::nullopt});
    ASSERT_TRUE(writeSparseFile(path, {{0, holed.substr(0, written)}}, size));
    if (firstHoleOf(path) != written) {
      GTEST_SKIP() << "the file system here leaves no hole in the last page of a file";
    }
    const PurgeResult result = sweep.purge(nullptr, mode);
    EXPECT_TRUE(refusesTheHole(result, path, written, size));
    EXPECT_EQ(sweep.read(), before);
    EXPECT_TRUE(sweep.strangers().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Holes, RealHoleTest, ::testing::ValuesIn(kRealHoleCases),
                         [](const ::testing::TestParamInfo<RealHoleCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace histsweep::testing
