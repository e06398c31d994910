#include <cerrno>

#include "dupes/purge_run.h"

// The commit: the new files, written under their temporary names, take the old ones' places by
// exchanging names, so that each step can be taken back until the purge is complete.
namespace histsweep::purging {

Status Purge::writeTemporaryFiles() {
  Status status;
  if (historyChanges_) {
    setPackCount(header_, report_.packsKept);
    status = historyOutput_->finish(header_, &newHistoryLock_);
    if (status.isOk()) report_.historyRewritten = true;
  }
  if (status.isOk() && indexChanges_ && report_.packsKept > 0) status = indexOutput_->finish();
  // The outputs refuse only a new file that could not keep the old one's permissions.
  if (status.kind() == Status::Kind::refused) refusal_ = PurgeReason::permission;
  noteWrittenFiles();
  return status;
}

// What this purge has written under the temporary names: a large index is written even when it
// turns out unchanged, and is removed like a leftover.
void Purge::noteWrittenFiles() {
  if (historyOutput_ && historyOutput_->temporary().created()) {
    temporaryHistoryExists_ = wroteTemporaryHistory_ = true;
  }
  if (indexOutput_ && indexOutput_->temporary().created()) {
    temporaryIndexExists_ = wroteTemporaryIndex_ = true;
  }
}

// Puts the temporary file, the file `id` this purge wrote, under the target's name. The old
// file, when there was one, then stands under the temporary name (*oldCopyKept) so that the step
// can be undone. Another name put at the temporary name meanwhile is never put in place: it is
// looked for before the step and after it, and a step that moved it is taken back.
Status Purge::swapIn(const std::string& temporary, const std::string& target, bool targetExists,
                     const FileId& id, const FileId& targetId, bool* oldCopyKept) {
  *oldCopyKept = false;
  Status checked = expectAt(temporary, id);
  if (!checked.isOk()) return checked;
  if (targetExists) {
    Status status = directory_.exchangeFiles(temporary, target);
    if (status.isOk()) {
      status = expectAt(target, id);
      if (!status.isOk()) {
        directory_.exchangeFiles(temporary, target);
        return status;
      }
      steps_.push_back(Step{true, temporary, target, targetId, id});
      *oldCopyKept = true;
      return status;
    }
    if (status.errorNumber() != EINVAL && status.errorNumber() != ENOSYS &&
        status.errorNumber() != EOPNOTSUPP) {
      return status;
    }
    // This file system cannot exchange: the rename below replaces the target for good.
  }
  Status status = directory_.renameFile(temporary, target);
  if (status.isOk() && !targetExists) steps_.push_back(Step{false, temporary, target, {}, id});
  if (status.isOk() && targetExists) steps_.clear();  // nothing before this can be undone now
  if (status.isOk()) status = expectAt(target, id);
  return status;
}

// Takes back the steps of the commit, latest first. Exchanged files are exchanged again; a
// file renamed onto a free name goes back. A step whose names no longer hold what it left there
// (another name was put in place of an old copy) is left as it is: the new file stays.
void Purge::undo() {
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    if (!expectAt(step->b, step->atB).isOk()) continue;
    if (step->exchange) {
      if (expectAt(step->a, step->atA).isOk()) directory_.exchangeFiles(step->a, step->b);
    } else {
      directory_.renameFile(step->b, step->a);
    }
  }
  steps_.clear();
  directory_.sync();
}

// Puts the new files in place. Until the directory is durable and the old index is gone,
// every step can be undone; only the removal of the old copy of the history, the very last
// call, leaves the purge complete when it fails.
Status Purge::commit() {
  const bool wroteIndex = wroteTemporaryIndex_;
  const bool wroteHistory = wroteTemporaryHistory_;
  Status status;
  if (indexChanges_) {
    bool oldIndexKept = false;
    if (report_.packsKept > 0) {
      status = swapIn(names_.temporaryIndex, names_.index, indexExists_,
                      indexOutput_->temporary().id(), indexId_, &oldIndexKept);
    } else {
      status = directory_.renameFile(names_.index, names_.temporaryIndex);
      oldIndexKept = status.isOk();
      if (oldIndexKept) {
        steps_.push_back(Step{false, names_.index, names_.temporaryIndex, {}, indexId_});
      }
    }
    // What stands under the temporary name now is the old index, or nothing.
    if (status.isOk()) temporaryIndexExists_ = wroteTemporaryIndex_ = oldIndexKept;
  }
  if (status.isOk() && historyChanges_) {
    bool oldHistoryKept = false;
    status = swapIn(names_.temporaryHistory, names_.history, true, historyOutput_->temporary().id(),
                    historyId_, &oldHistoryKept);
    if (status.isOk()) temporaryHistoryExists_ = wroteTemporaryHistory_ = oldHistoryKept;
  }
  if (status.isOk() && (indexChanges_ || historyChanges_)) {
    status = directory_.sync();
  }
  if (status.isOk() && temporaryIndexExists_) {
    status = directory_.removeFile(names_.temporaryIndex);
    if (status.isOk()) temporaryIndexExists_ = wroteTemporaryIndex_ = false;
  }
  if (!status.isOk()) {
    undo();
    // Every temporary name holds again what it held before: the copies this purge wrote.
    wroteTemporaryIndex_ = wroteIndex;
    wroteTemporaryHistory_ = wroteHistory;
    return status;
  }
  steps_.clear();
  complete_ = true;
  if (temporaryHistoryExists_) {
    status = directory_.removeFile(names_.temporaryHistory);
    if (status.isOk()) temporaryHistoryExists_ = wroteTemporaryHistory_ = false;
  }
  return status;
}

}  // namespace histsweep::purging
