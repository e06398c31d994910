#include "dupes/purge_batch.h"

#include <algorithm>
#include <utility>

#include "dupes/prepared_purge.h"

// The commit of a batch is the commit of its prepared purges together (commitTogether): one wait
// makes every new file of the batch durable, every history's new files take the old ones' places,
// one directory sync makes every exchange durable, and only then are the results given and the
// locks let go.
namespace histsweep {

using purging::FinishedPurge;
using purging::PreparedPurge;

// The context the batch's purges share, and how old its listing of the directory is.
class PurgeBatch::Purges {
 public:
  Purges(Host& host, Directory& directory, PurgeMode mode)
      : context_(host, directory, purging::purgeRunFor(mode)) {}

  // The context of a purge that starts now: the names as a listing read when the batch began,
  // read anew once as many purges as a batch holds have started since it.
  purging::PurgeContext& forBatch(std::size_t bound) {
    if (!listed_ || startedSinceListing_ >= bound) {
      context_.listNames();
      listed_ = true;
      startedSinceListing_ = 0;
    }
    ++startedSinceListing_;
    return context_;
  }
  // The context of a purge that waited for its lock, for which no listing is fresh.
  purging::PurgeContext& alone() {
    context_.forgetNames();
    listed_ = false;
    return context_;
  }
  // A batch was committed: the next begins with the names as they are then.
  void committed() { listed_ = false; }

 private:
  purging::PurgeContext context_;
  bool listed_ = false;
  std::size_t startedSinceListing_ = 0;
};

// One purge of the walk, from its add to the giving of its result.
class PurgeBatch::Pending {
 public:
  Pending(const std::vector<const Area*>& areas, std::int32_t dupeHistory, Done whenDone)
      : target(purging::purgeTargetOf(areas, PurgeOptions{PurgeMode::purge, dupeHistory, {}})),
        done(std::move(whenDone)),
        openFiles(PreparedPurge::openFilesAtMost(target.indexes.size())) {}

  purging::PurgeTarget target;
  const Done done;
  const std::size_t openFiles;
  std::optional<PreparedPurge> prepared;  // while it waits in the batch for the commit
  std::optional<PurgeResult> result;      // once it is over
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

PurgeBatch::PurgeBatch(Host& host, Directory& dupeDirectory, const PurgeBatchOptions& options)
    : directory_(dupeDirectory),
      options_(options),
      purges_(std::make_unique<Purges>(host, dupeDirectory, options.mode)) {}

PurgeBatch::~PurgeBatch() { commit(); }

void PurgeBatch::add(const std::vector<const Area*>& areas, std::int32_t dupeHistory, Done done) {
  pending_.push_back(std::make_unique<Pending>(areas, dupeHistory, std::move(done)));
  Pending& pending = *pending_.back();
  // The history's files, and those of every index, must fit beside those the batch holds.
  if (histories_ > 0 && openFiles_ + pending.openFiles > options_.bounds.openFiles) {
    commitBatch();
    giveResults();  // before this purge may wait for its lock
  }
  start(pending);
  if (histories_ >= options_.bounds.histories || bytes_ >= options_.bounds.bytes) commitBatch();
  giveResults();
}

void PurgeBatch::start(Pending& pending) {
  // A purge waits for its lock only while the batch holds no other; else it tries once.
  const bool triesOnce = histories_ > 0;
  pending.target.lockWait =
      triesOnce ? std::optional<std::chrono::milliseconds>{0} : options_.lockWait;
  purging::PurgeContext& context =
      pending.waitsForItsLock ? purges_->alone() : purges_->forBatch(options_.bounds.histories);
  pending.waitsForItsLock = false;
  purging::Prepared prepared = purging::preparePurge(context, pending.target);
  if (auto* joins = std::get_if<PreparedPurge>(&prepared)) {
    ++histories_;
    bytes_ += joins->bytesWritten();
    openFiles_ += pending.openFiles;
    pending.prepared = std::move(*joins);
    return;
  }
  PurgeResult over = std::move(std::get<PurgeResult>(prepared));
  // A purge that is over at once while the batch holds locks keeps them held as long as it
  // reads: it counts as a history of the batch, with the bytes it read.
  if (histories_ > 0) {
    ++histories_;
    bytes_ += over.report.bytesKept + over.report.bytesDropped;
  }
  if (triesOnce && over.reason == PurgeReason::locked) {
    pending.waitsForItsLock = true;
    pending.recoveredBefore = over.report.recovered;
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
  // Those whose lock was not free, each alone now that the batch holds no lock, once the results
  // before it are given: a wait may be long.
  for (;;) {
    const auto waiting = std::find_if(pending_.begin(), pending_.end(),
                                      [](const auto& pending) { return pending->waitsForItsLock; });
    if (waiting == pending_.end()) return;
    Pending& alone = **waiting;
    giveResults();
    start(alone);
    commitJoined();
  }
}

void PurgeBatch::commitJoined() {
  std::vector<Pending*> joined;
  std::vector<PreparedPurge> prepared;
  for (const auto& pending : pending_) {
    if (!pending->prepared) continue;
    joined.push_back(pending.get());
    prepared.push_back(std::move(*pending->prepared));
    pending->prepared.reset();
  }
  histories_ = 0;
  bytes_ = 0;
  openFiles_ = 0;
  if (joined.empty()) return;
  purges_->committed();
  // The locks are let go once every purge of the batch is over, when `finished` goes.
  const std::vector<FinishedPurge> finished =
      purging::commitTogether(directory_, std::move(prepared));
  for (std::size_t i = 0; i < joined.size(); ++i) joined[i]->result = finished[i].result();
}

void PurgeBatch::giveResults() {
  bool given = false;
  while (!pending_.empty() && pending_.front()->result) {
    given = true;
    std::unique_ptr<Pending> pending = std::move(pending_.front());
    pending_.pop_front();
    PurgeResult& result = *pending->result;
    if (pending->recoveredBefore && result.outcome != PurgeOutcome::skipped) {
      result.report.recovered = true;
    }
    pending->done(result);
  }
  if (given && options_.resultsGiven) options_.resultsGiven();
}

}  // namespace histsweep
