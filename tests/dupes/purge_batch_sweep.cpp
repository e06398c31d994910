/*
 * Lays out the areas of a batch in a temporary directory, purges them through a host the caller
 * chooses, and records each area's files and lock at the moment its result is given. The states,
 * the file names, the purged areas and the results all share one index, the area's place in the
 * batch. The purges take the files as they find them, so put() comes before each run that must
 * start afresh; read() and strangers() then show what was left. resultsAlone() purges the areas
 * one by one for the results a batch is compared with.
 */
#include "dupes/purge_batch_sweep.h"

#include <sys/file.h>

#include <cstdio>
#include <filesystem>

#include "platform/posix_host.h"
#include "support/lock_holder.h"

namespace histsweep::testing {

PurgeBatchBounds oneBatch() { return PurgeBatchBounds{}; }

PurgeBatchBounds twoHistoriesABatch() {
  PurgeBatchBounds bounds;
  bounds.histories = 2;
  return bounds;
}

void PrintTo(Bounds bounds, std::ostream* out) {
  *out << (bounds == Bounds::oneBatch ? "one batch" : "two histories a batch");
}

PurgeBatchBounds boundsOf(Bounds bounds) {
  return bounds == Bounds::oneBatch ? oneBatch() : twoHistoriesABatch();
}

// The order matters: the fault sweep names the joining areas by their places here, 0, 2, 3 and 4,
// and leaves out 1, the state with nothing to change.
std::vector<SweepState> batchSweepStates() {
  return {sweepStateNamed("SomePacksOld"), unchangedSweepState(),
          sweepStateNamed("HistoryAndIndexOnlyUnderTemporaryNames"),
          sweepStateNamed("SharedDosIndexMissing"), sweepStateNamed("EveryPackOld")};
}

SweepBatch::SweepBatch(std::vector<SweepState> states) : states_(std::move(states)) {
  temp_.makeDirectory("dupes");
  // The backslash is an ordinary character in a POSIX file name, so this path reaches the
  // directory made above only through openDupeDirectory().
  config_.dupeHistoryDir = temp_.path() + "/dupes\\";
  for (std::size_t area = 0; area < states_.size(); ++area) {
    names_.push_back(sweepFileNames(namePart(area)));
    // purged_ keeps pointers into areas_, so the elements of areas_ must stay in place while later
    // areas are appended.
    std::vector<const Area*> purged{&areas_.emplace_back(sweepAreaNamed(namePart(area)))};
    if (states_[area].shared)
      purged.push_back(&areas_.emplace_back(sweepAreaNamed(namePart(area), true)));
    purged_.push_back(std::move(purged));
  }
}

// The two digits keep one area's name from being found within another's when messages are
// searched: unpadded, batch1 would match batch10. This holds for up to 100 areas. The longest
// possible number has 20 digits, which with the 10 characters before it and the final null fits
// the 32 bytes.
std::string SweepBatch::namePart(std::size_t area) const {
  char name[32];
  std::snprintf(name, sizeof name, "fido.batch%02zu", area);
  return name;
}

std::string SweepBatch::historyPath(std::size_t area) const {
  return directory() + "/" + names_[area].history;
}

// Empties the directory first, so that temporary files left by a failed or crashed run can't
// affect the next one.
void SweepBatch::put() const {
  for (const auto& entry : std::filesystem::directory_iterator(directory())) {
    std::filesystem::remove_all(entry.path());
  }
  for (std::size_t area = 0; area < size(); ++area) {
    putAreaFiles(directory(), names_[area], states_[area].before);
  }
}

AreaFiles SweepBatch::read(std::size_t area) const {
  return readAreaFiles(directory(), names_[area]);
}

std::vector<std::string> SweepBatch::strangers() const {
  std::vector<std::string> strangers;
  for (const auto& entry : std::filesystem::directory_iterator(directory())) {
    const std::string name = entry.path().filename().string();
    bool known = false;
    for (const SweepFileNames& names : names_) known = known || names.contains(name);
    if (!known) strangers.push_back(name);
  }
  return strangers;
}

std::vector<const Area*> SweepBatch::areasOf(std::size_t area) const { return purged_[area]; }

std::vector<GivenResult> SweepBatch::purgeThrough(Host& host, const BatchRun& run) const {
  std::vector<GivenResult> given;
  std::unique_ptr<Directory> dupeDirectory = openDupeDirectory(host, *config_.dupeHistoryDir);
  const auto done = [&](const PurgeResult& result) {
    // The result's place is the number given before it, which is its area only as long as results
    // come in the order of the adds. A surplus result is recorded without files, and the count
    // then gives it away.
    const std::size_t area = given.size();
    GivenResult seen{result, AreaFiles{}, false};
    if (area < size()) {
      seen.files = read(area);
      // Tried while the callback runs, so a lock the batch still holds at that moment shows up as
      // not free.
      seen.lockFree = lockFree(historyPath(area), LOCK_EX);
    }
    given.push_back(seen);
    if (run.afterResult) run.afterResult(area, result);
  };
  {
    PurgeBatch batch(host, *dupeDirectory,
                     PurgeBatchOptions{run.mode, run.lockWait, run.bounds, {}});
    for (std::size_t area = 0; area < size(); ++area) {
      if (run.beforeStep) run.beforeStep(area);
      batch.add(purged_[area], kSweepDays, done);
    }
    if (run.beforeStep) run.beforeStep(size());
    // Without this call the batch is left to its destructor at the end of the block, while `given`
    // and `done` still exist to take the results.
    if (!run.commitByDestructor) batch.commit();
  }
  return given;
}

std::vector<GivenResult> SweepBatch::purge(std::vector<HostCall>* calls,
                                           const BatchRun& run) const {
  FaultHost host(posixHost());
  host.setNow(kSweepNow);
  if (calls != nullptr) {
    calls->clear();
    host.setBeforeCall([calls](HostCall kind, int) { calls->push_back(kind); });
  }
  return purgeThrough(host, run);
}

// Doesn't put the files back first, so it can also serve as the next purge after a crash or
// failure.
PurgeResult SweepBatch::purgeAlone(std::size_t area, PurgeMode mode) const {
  FaultHost host(posixHost());
  host.setNow(kSweepNow);
  std::unique_ptr<Directory> dupeDirectory = openDupeDirectory(host, *config_.dupeHistoryDir);
  return purgeSharedHistory(host, *dupeDirectory, purged_[area],
                            PurgeOptions{mode, kSweepDays, {}});
}

std::vector<PurgeResult> resultsAlone(const SweepBatch& batch, PurgeMode mode) {
  batch.put();
  std::vector<PurgeResult> results;
  for (std::size_t area = 0; area < batch.size(); ++area) {
    results.push_back(batch.purgeAlone(area, mode));
  }
  // Undoes the purges just made, so that the caller's batch starts from the same files.
  batch.put();
  return results;
}

::testing::AssertionResult sameResult(const PurgeResult& result, const PurgeResult& expected) {
  // The error's message doesn't count, only its kind; the text is printed when the results differ.
  if (result.outcome == expected.outcome && result.reason == expected.reason &&
      result.report == expected.report && result.error.kind() == expected.error.kind()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "gave " << ::testing::PrintToString(result.outcome) << " (" << result.error.message()
         << ", reason " << static_cast<int>(result.reason) << ", " << result.report.packsKept
         << " packs kept, " << result.report.packsDropped << " dropped) where "
         << ::testing::PrintToString(expected.outcome) << " (" << expected.error.message()
         << ", reason " << static_cast<int>(expected.reason) << ", " << expected.report.packsKept
         << " packs kept, " << expected.report.packsDropped << " dropped) was due";
}

::testing::AssertionResult givesTheResultsOfEachAlone(const SweepBatch& batch,
                                                      const std::vector<GivenResult>& given,
                                                      const std::vector<PurgeResult>& alone) {
  // Checked first, as the loop below indexes `given` by area.
  if (given.size() != batch.size()) {
    return ::testing::AssertionFailure()
           << given.size() << " results given for " << batch.size() << " areas";
  }
  for (std::size_t area = 0; area < batch.size(); ++area) {
    const SweepState& state = batch.state(area);
    ::testing::AssertionResult same = sameResult(given[area].result, alone[area]);
    if (!same) return same << " for area " << area << ", " << state.name;
    // An area with nothing to change ends here: its files and lock aren't examined.
    if (given[area].result.outcome != PurgeOutcome::purged) continue;
    if (given[area].files != state.purged) {
      return ::testing::AssertionFailure()
             << "area " << area << ", " << state.name << ", was given purged holding"
             << ::testing::PrintToString(given[area].files);
    }
    if (!given[area].lockFree) {
      return ::testing::AssertionFailure()
             << "area " << area << ", " << state.name << ", was given purged under its lock";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace histsweep::testing
