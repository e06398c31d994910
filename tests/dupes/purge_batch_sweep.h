// Several areas in one dupe directory, each from a starting state of the purge's sweeps, purged
// through one PurgeBatch: the fixture of the batch's fault, crash, dry-run, lock and open-file
// tests. The areas are named fido.batch00, fido.batch01, ...; an area of a shared state is purged
// with a dosFile area that shares its history.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "config/areas/area.h"
#include "config/config.h"
#include "dupes/purge.h"
#include "dupes/purge_batch.h"
#include "dupes/purge_sweep_states.h"
#include "support/fault_host.h"
#include "support/temp_dir.h"

namespace histsweep::testing {

// Bounds under which every area of a sweep joins one batch.
PurgeBatchBounds oneBatch();
// Bounds of two histories to a batch.
PurgeBatchBounds twoHistoriesABatch();
// The two, as the sweeps' cases name them.
enum class Bounds { oneBatch, twoHistories };
void PrintTo(Bounds bounds, std::ostream* out);
PurgeBatchBounds boundsOf(Bounds bounds);

// A result as `done` gave it, and the area's files and lock at that moment.
struct GivenResult {
  PurgeResult result;
  AreaFiles files;        // the area's files when the result was given
  bool lockFree = false;  // whether another process could have taken the history's lock then
};

// How the areas are purged through the batch.
struct BatchRun {
  PurgeMode mode = PurgeMode::purge;
  std::optional<std::chrono::milliseconds> lockWait;
  PurgeBatchBounds bounds = oneBatch();
  // Run before each area is added (its number) and before commit() (the number of areas).
  std::function<void(std::size_t step)> beforeStep;
  // Run each time `done` gives a result, after the area's files are read, with its number in
  // the order given.
  std::function<void(std::size_t given, const PurgeResult& result)> afterResult;
  // Leaves the commit to the batch's destructor instead of commit().
  bool commitByDestructor = false;
};

class SweepBatch {
 public:
  explicit SweepBatch(std::vector<SweepState> states);

  std::size_t size() const { return states_.size(); }
  const SweepState& state(std::size_t area) const { return states_[area]; }
  // The dupe directory as the file system names it.
  std::string directory() const { return temp_.file("dupes"); }
  // The name part of the area's files.
  std::string namePart(std::size_t area) const;
  std::string historyPath(std::size_t area) const;

  // Empties the dupe directory and writes every area's `before`.
  void put() const;
  AreaFiles read(std::size_t area) const;
  // The names in the dupe directory that are no file of an area.
  std::vector<std::string> strangers() const;

  // Adds every area in order to one PurgeBatch through `host` and commits it; gives what `done`
  // gave, in the order given.
  std::vector<GivenResult> purgeThrough(Host& host, const BatchRun& run = {}) const;
  // The same through a FaultHost at kSweepNow in front of the real host; `calls`, when given,
  // receives the kind of every host call in order.
  std::vector<GivenResult> purge(std::vector<HostCall>* calls = nullptr,
                                 const BatchRun& run = {}) const;
  // A purge (or dry run) of the area alone at kSweepNow, as purgeArea or purgeSharedHistory.
  PurgeResult purgeAlone(std::size_t area, PurgeMode mode = PurgeMode::purge) const;

  // The areas purged by one add.
  std::vector<const Area*> areasOf(std::size_t area) const;

 private:
  TempDir temp_;
  Config config_;
  std::vector<SweepState> states_;
  std::vector<SweepFileNames> names_;
  std::deque<Area> areas_;  // each area's own, then its dosFile partner where it is shared
  std::vector<std::vector<const Area*>> purged_;
};

// The batch of the fault and crash sweeps: a history and index rewritten, an area with nothing
// to change (joining no batch), leftovers of an interrupted purge, a history shared with a
// dosFile area, and a history of which nothing is kept.
std::vector<SweepState> batchSweepStates();

// What a purge (or dry run) of each area alone gives on its `before`; the files are put back as
// they were.
std::vector<PurgeResult> resultsAlone(const SweepBatch& batch, PurgeMode mode = PurgeMode::purge);

// Whether `result` is `expected` in outcome, reason, report and kind of error.
::testing::AssertionResult sameResult(const PurgeResult& result, const PurgeResult& expected);

// Whether `given` holds one result per area, each what the area alone gives (`alone`), each given
// when the area's files were already the purged ones and its lock let go.
::testing::AssertionResult givesTheResultsOfEachAlone(const SweepBatch& batch,
                                                      const std::vector<GivenResult>& given,
                                                      const std::vector<PurgeResult>& alone);

}  // namespace histsweep::testing
