#include "dupes/purge_batch.h"

#include <algorithm>
#include <utility>

#include "dupes/dupe_file_names.h"
#include "dupes/purge_run.h"
#include "platform/host_path.h"

// The commit of a batch: one wait makes every new file of the batch durable, every history's new
// files take the old ones' places, one directory sync makes every exchange durable, and only then
// are the results given and the locks let go.
namespace histsweep {

using purging::Purge;

// One purge of the walk, from its add to the giving of its result.
class PurgeBatch::Pending {
 public:
  Pending(const std::vector<const Area*>& areas, std::int32_t limit)
      : names(dupeFileNamesIn("", *areas.front())),
        indexes(dupeIndexNamesIn("", areas)),
        dupeHistory(limit),
        openFiles(Purge::openFilesAtMost(indexes.size())) {}

  const DupeFileNames names;
  const std::vector<DupeIndexNames> indexes;
  const std::int32_t dupeHistory;
  const std::size_t openFiles;
  std::unique_ptr<Purge> purge;       // while it waits in the batch for the commit
  std::optional<PurgeResult> result;  // once it is over
  // Its history's lock was not free while the batch held others: it is purged alone after the
  // batch. What the first try recovered already counts for it.
  bool waitsForItsLock = false;
  bool recoveredBefore = false;
};

PurgeBatchBounds purgeBatchBounds(std::uint64_t openFileLimit) {
  PurgeBatchBounds bounds;
  bounds.openFiles = static_cast<std::size_t>(std::max<std::uint64_t>(openFileLimit / 4, 1));
  return bounds;
}

PurgeBatch::PurgeBatch(Host& host, Directory& dupeDirectory, PurgeMode mode,
                       std::optional<std::chrono::milliseconds> lockWait, PurgeBatchBounds bounds,
                       Done done)
    : host_(host),
      directory_(dupeDirectory),
      mode_(mode),
      lockWait_(lockWait),
      bounds_(bounds),
      done_(std::move(done)) {}

PurgeBatch::~PurgeBatch() { commit(); }

void PurgeBatch::add(const std::vector<const Area*>& areas, std::int32_t dupeHistory) {
  pending_.push_back(std::make_unique<Pending>(areas, dupeHistory));
  Pending& pending = *pending_.back();
  // The history's files, and those of every index, must fit beside those the batch holds.
  if (histories_ > 0 && openFiles_ + pending.openFiles > bounds_.openFiles) commitBatch();
  start(pending);
  if (histories_ >= bounds_.histories || bytes_ >= bounds_.bytes) commitBatch();
  giveResults();
}

void PurgeBatch::start(Pending& pending) {
  // A purge waits for its lock only while the batch holds no other; else it tries once.
  const bool triesOnce = histories_ > 0;
  pending.purge =
      std::make_unique<Purge>(host_, directory_, pending.names, pending.indexes,
                              pending.dupeHistory, mode_ == PurgeMode::dryRun,
                              triesOnce ? std::optional<std::chrono::milliseconds>{0} : lockWait_);
  std::optional<PurgeResult> over = pending.purge->prepare();
  if (!over) {
    ++histories_;
    bytes_ += pending.purge->bytesWritten();
    openFiles_ += pending.openFiles;
    return;
  }
  pending.purge.reset();
  // A purge that is over at once while the batch holds locks keeps them held as long as it
  // reads: it counts as a history of the batch, with the bytes it read.
  if (histories_ > 0) {
    ++histories_;
    bytes_ += over->report.bytesKept + over->report.bytesDropped;
  }
  if (triesOnce && over->reason == PurgeReason::locked) {
    pending.waitsForItsLock = true;
    pending.recoveredBefore = over->report.recovered;
    return;
  }
  pending.result = std::move(over);
}

void PurgeBatch::commit() {
  commitBatch();
  giveResults();
}

void PurgeBatch::commitBatch() {
  commitJoined();
  // Those whose lock was not free, each alone now that the batch holds no lock.
  for (const auto& pending : pending_) {
    if (!pending->waitsForItsLock) continue;
    pending->waitsForItsLock = false;
    start(*pending);
    commitJoined();
  }
}

void PurgeBatch::commitJoined() {
  std::vector<Pending*> batch;
  for (const auto& pending : pending_) {
    if (pending->purge) batch.push_back(pending.get());
  }
  histories_ = 0;
  bytes_ = 0;
  openFiles_ = 0;
  if (batch.empty()) return;
  // The data of every new file, in one wait where the file system serves it; else, or when it
  // fails, file by file, so that a file that cannot be made durable fails its purge alone.
  const bool allDurable = directory_.syncFileSystem().isOk();
  for (Pending* pending : batch) {
    Status status = allDurable ? Status::ok() : pending->purge->syncEachNewFile();
    if (status.isOk()) status = pending->purge->closeNewIndexes();
    if (status.isOk()) status = pending->purge->exchange();
    if (!status.isOk()) pending->result = pending->purge->failed(std::move(status));
  }
  std::vector<Pending*> exchanged;
  for (Pending* pending : batch) {
    if (!pending->result) exchanged.push_back(pending);
  }
  // One directory sync makes every exchange durable; when it fails, none can be shown durable,
  // and each is taken back.
  const Status names = exchanged.empty() ? Status::ok() : directory_.sync();
  if (!names.isOk()) {
    for (Pending* pending : exchanged) pending->purge->takeBack();
    directory_.sync();
  }
  for (Pending* pending : exchanged) {
    Purge& purge = *pending->purge;
    pending->result = names.isOk() ? purge.complete() : purge.notMadeDurable(names);
  }
  // The locks are let go once every purge of the batch is over.
  for (Pending* pending : batch) pending->purge.reset();
}

void PurgeBatch::giveResults() {
  while (!pending_.empty() && pending_.front()->result) {
    PurgeResult result = std::move(*pending_.front()->result);
    if (pending_.front()->recoveredBefore && result.outcome != PurgeOutcome::skipped) {
      result.report.recovered = true;
    }
    pending_.pop_front();
    done_(result);
  }
}

}  // namespace histsweep
