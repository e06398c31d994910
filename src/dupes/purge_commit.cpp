#include <algorithm>
#include <cerrno>
#include <vector>

#include "dupes/purge_run.h"
#include "platform/host_path.h"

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
  for (Index& index : indexes_) {
    if (status.isOk() && index.changes && report_.packsKept > 0) status = index.output->finish();
  }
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
  for (Index& index : indexes_) {
    if (index.output && index.output->temporary().created()) {
      index.temporaryExists = index.wroteTemporary = true;
    }
  }
}

// Puts the temporary file, the file `id` this purge wrote, under the target's name. The old
// file, when there was one, then stands under the temporary name (*oldCopyKept) so that the step
// can be undone. Another name put at the temporary name meanwhile is never put in place: it is
// looked for before the step and after it, and a step that moved it is taken back.
Status Purge::swapIn(Index* owner, const std::string& temporary, const std::string& target,
                     bool targetExists, const FileId& id, const FileId& targetId,
                     bool* oldCopyKept) {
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
      steps_.push_back(Step{owner, true, temporary, target, targetId, id});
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
  if (status.isOk() && !targetExists) {
    steps_.push_back(Step{owner, false, temporary, target, {}, id});
  }
  if (status.isOk() && targetExists) {
    // Nothing before this can be undone now: what those steps moved stands as they left it.
    for (const Step& step : steps_) keepAsCommitted(step);
    steps_.clear();
  }
  if (status.isOk()) status = expectAt(target, id);
  return status;
}

// Takes back the steps of the commit, latest first. Exchanged files are exchanged again; a
// file renamed onto a free name goes back. An old index that the commit has removed already is
// first copied back under its temporary name from the file still open. The first step that
// cannot be taken back (its names no longer hold what it left there, the copy could not be made,
// or the exchange or rename back fails) ends the taking back: that step and every one before it
// stay as the commit left them, the new files in place and the old ones, kept, under the
// temporary names, so that what stands is always the new files of a commit point or the old ones.
void Purge::undo(bool sync) {
  for (Index& index : indexes_) {
    if (index.oldCopyRemoved) restoreOldCopy(index);
  }
  while (!steps_.empty()) {
    const Step& step = steps_.back();
    bool back = stands(step.b, step.atB);
    if (back && step.exchange) {
      back = stands(step.a, step.atA) && directory_.exchangeFiles(step.a, step.b).isOk();
    } else if (back) {
      back = directory_.renameFile(step.b, step.a).isOk();
    }
    if (!back) break;
    // The temporary name holds again what it held when the commit began.
    if (step.owner != nullptr) {
      step.owner->inPlace = false;
      step.owner->wroteTemporary = step.owner->wroteBeforeCommit;
    } else {
      historyInPlace_ = false;
      wroteTemporaryHistory_ = wroteHistoryBefore_;
    }
    steps_.pop_back();
  }
  for (const Step& step : steps_) keepAsCommitted(step);
  steps_.clear();
  if (sync) directory_.sync();
}

// The step stays as the commit took it: its temporary name holds the old file, or nothing, and
// is kept.
void Purge::keepAsCommitted(const Step& step) {
  keptAsCommitted_ = true;
  if (step.owner != nullptr) {
    step.owner->wroteTemporary = false;
  } else {
    wroteTemporaryHistory_ = false;
  }
}

bool Purge::stands(const std::string& name, const FileId& id) {
  NameInfo info;
  return directory_.lookUpName(name, &info).isOk() && info.kind == NameKind::regularFile &&
         info.id == id;
}

// Makes a copy of the old index `index`, with its bytes and attributes, under its temporary name,
// where the commit had moved the old index and then removed it, and lets the step that moved it
// there take the copy back in its place.
void Purge::restoreOldCopy(Index& index) {
  index.oldCopyRemoved = false;
  const auto movedThere = [&index](const Step& step) {
    return step.exchange ? step.a == index.temporaryName : step.b == index.temporaryName;
  };
  auto step = std::find_if(steps_.begin(), steps_.end(), movedThere);
  if (!index.file || step == steps_.end()) return;
  TemporaryFile copy(directory_, index.temporaryName, *index.file, false);
  Status status = copy.create();
  if (status.isOk()) status = index.file->copyTo(copy.file(), 0, 0, index.size);
  if (status.isOk()) status = copy.file().sync();
  if (status.isOk()) status = copy.file().close();
  if (!status.isOk()) {
    if (copy.created()) directory_.removeFile(index.temporaryName);
    return;
  }
  (step->exchange ? step->atA : step->atB) = copy.id();
}

// Puts the new files in place: every index, then the history. Until the directory is durable
// and the old indexes are gone, every step can be undone; only the removal of the old copy of the
// history, the very last call, leaves the purge complete when it fails.
void Purge::beginCommit() {
  committing_ = true;
  for (Index& index : indexes_) index.wroteBeforeCommit = index.wroteTemporary;
  wroteHistoryBefore_ = wroteTemporaryHistory_;
}

Status Purge::refuseChangedFiles() {
  // `file`, open as `name` with `size` bytes when the purge took it: a refusal when it has another
  // size now or another file stands under its name (none, for a name where nothing stood).
  const auto refuseChanged = [this](File* file, std::uint64_t size, const FileId& id,
                                    const std::string& name) {
    std::uint64_t now = 0;
    Status status = file != nullptr ? file->size(&now) : Status::ok();
    if (status.isOk() && file != nullptr && now != size) {
      return refuse(
          PurgeReason::changedWhilePurged,
          hostPath(pathOf(name)) + " changed while it was purged: it had " + std::to_string(size) +
              " bytes under the history's lock and has " + std::to_string(now) +
              " now; something wrote it without the lock, and the area is left as it was");
    }
    NameInfo info;
    if (status.isOk()) status = directory_.lookUpName(name, &info);
    const bool same = file != nullptr ? info.kind == NameKind::regularFile && info.id == id
                                      : info.kind == NameKind::none;
    if (!status.isOk() || same) return status;
    return refuse(PurgeReason::changedWhilePurged,
                  hostPath(pathOf(name)) +
                      " changed while it was purged: another file stands under its name; something "
                      "replaced it without the history's lock, and the area is left as it was");
  };
  Status status = refuseChanged(history_.get(), historySize_, lockedHistoryId_, names_.history);
  for (Index& index : indexes_) {
    if (status.isOk() && (index.file || index.changes)) {
      status = refuseChanged(index.file.get(), index.size, index.id, index.name);
    }
  }
  return status;
}

Status Purge::exchange() {
  beginCommit();
  Status status = refuseChangedFiles();
  for (Index& index : indexes_) {
    if (!status.isOk() || !index.changes) continue;
    bool oldIndexKept = false;
    if (report_.packsKept > 0) {
      status = swapIn(&index, index.temporaryName, index.name, index.exists,
                      index.output->temporary().id(), index.id, &oldIndexKept);
    } else {
      status = directory_.renameFile(index.name, index.temporaryName);
      oldIndexKept = status.isOk();
      if (oldIndexKept) {
        steps_.push_back(Step{&index, false, index.name, index.temporaryName, {}, index.id});
      }
    }
    // What stands under the temporary name now is the old index, or nothing.
    if (status.isOk()) index.temporaryExists = index.wroteTemporary = oldIndexKept;
    index.inPlace = status.isOk();
  }
  if (status.isOk() && historyChanges_) {
    bool oldHistoryKept = false;
    status = swapIn(nullptr, names_.temporaryHistory, names_.history, true,
                    historyOutput_->temporary().id(), historyId_, &oldHistoryKept);
    if (status.isOk()) temporaryHistoryExists_ = wroteTemporaryHistory_ = oldHistoryKept;
    historyInPlace_ = status.isOk();
  }
  if (!status.isOk()) undo(false);
  return status;
}

void Purge::takeBack() { undo(false); }

Status Purge::removeOldCopies() {
  Status status;
  for (Index& index : indexes_) {
    if (!index.temporaryExists) continue;
    status = directory_.removeFile(index.temporaryName);
    if (!status.isOk()) {
      // The exchanges are durable already: taking them back must be made durable too.
      undo(true);
      return status;
    }
    // An old index that the commit moved aside is copied back should a later step fail.
    index.oldCopyRemoved = index.changes;
    index.temporaryExists = index.wroteTemporary = false;
  }
  steps_.clear();
  if (temporaryHistoryExists_) {
    status = directory_.removeFile(names_.temporaryHistory);
    if (status.isOk()) temporaryHistoryExists_ = wroteTemporaryHistory_ = false;
  }
  return status;
}

PurgeResult Purge::complete() {
  exchangesDurable_ = true;
  return committed(removeOldCopies());
}

PurgeResult Purge::committed(Status status) {
  return status.isOk() ? purged() : failed(std::move(status));
}

PurgeResult Purge::notMadeDurable(const Status& directorySync) {
  return failed(Status::systemError(
      directorySync.context() + ", which was to make the new " + newFilePaths() + " durable",
      directorySync.errorNumber() != 0 ? directorySync.errorNumber() : EIO));
}

bool Purge::purgedFilesStand() const {
  if (historyChanges_) return historyInPlace_;
  return anyChange() && std::all_of(indexes_.begin(), indexes_.end(), [](const Index& index) {
           return !index.changes || index.inPlace;
         });
}

std::string Purge::whatStands() const {
  std::string purged;
  std::string old;
  const auto add = [this](std::string& paths, const std::string& name) {
    if (!paths.empty()) paths += ", ";
    paths += hostPath(pathOf(name));
  };
  if (historyInPlace_) add(purged, names_.history);
  if (historyInPlace_ && temporaryHistoryExists_ && !wroteTemporaryHistory_) {
    add(old, names_.temporaryHistory);
  }
  for (const Index& index : indexes_) {
    // With no pack kept, an index in place is one moved aside to its temporary name.
    if (index.inPlace && report_.packsKept > 0) add(purged, index.name);
    if (index.inPlace && index.temporaryExists && !index.wroteTemporary) {
      add(old, index.temporaryName);
    }
  }
  std::string stands = "what the commit did could not all be taken back";
  if (!purged.empty()) stands += ": the new " + purged + " stand in place";
  if (!exchangesDurable_ && !purged.empty()) stands += ", their durability not known";
  if (!old.empty()) stands += "; the old copies stand at " + old;
  return stands;
}

Status Purge::syncEachNewFile() {
  Status status = newHistoryLock_ ? newHistoryLock_->sync() : Status::ok();
  for (Index& index : indexes_) {
    if (status.isOk() && index.output) status = index.output->syncFile();
  }
  return status;
}

Status Purge::closeNewIndexes() {
  Status status;
  for (Index& index : indexes_) {
    if (status.isOk() && index.output) status = index.output->closeFile();
  }
  return status;
}

std::uint64_t Purge::bytesWritten() const {
  std::uint64_t bytes = historyChanges_ ? historyOutput_->position() : 0;
  for (const Index& index : indexes_) {
    if (index.changes) bytes += std::uint64_t{report_.packsKept} * kIndexOffsetSize;
  }
  return bytes;
}

std::string Purge::newFilePaths() const {
  std::string paths;
  const auto add = [this, &paths](const std::string& name) {
    if (!paths.empty()) paths += ", ";
    paths += hostPath(pathOf(name));
  };
  if (historyChanges_) add(names_.history);
  for (const Index& index : indexes_) {
    if (index.changes) add(index.name);
  }
  return paths;
}

}  // namespace histsweep::purging
