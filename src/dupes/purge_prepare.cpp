#include <algorithm>

#include "dupes/prepared_purge.h"
#include "dupes/purge_read.h"
#include "dupes/purge_rules.h"
#include "dupes/purge_run.h"
#include "dupes/purge_scan.h"
#include "dupes/purge_work.h"

// Everything of a purge before its commit, in order: look at the names, recover what an
// interrupted purge left, take the history's lock, open the indexes, refuse what may not be
// changed, scan, and hand the plan to the run.
namespace histsweep::purging {
namespace {

PurgedFiles purgedFilesOf(const PurgeTarget& target) {
  PurgedFiles files;
  files.push_back(PurgedFile{});
  files.back().names = FileNames{target.names.history, target.names.temporaryHistory};
  for (const DupeIndexNames& index : target.indexes) {
    files.push_back(PurgedFile{});
    files.back().role = FileRole::index;
    files.back().names = FileNames{index.index, index.temporaryIndex};
  }
  return files;
}

// The temporary name of `file`: a regular file there is a leftover of an interrupted purge; a
// symbolic link or any other thing that is no directory is removed as a name, never read,
// followed or put in place; a directory there stops the purge.
Status lookAtTemporary(PurgeContext& context, PurgedFile& file) {
  if (file.readsTemporary) return Status::ok();
  Status status = context.lookUp(file.names.temporary, &file.atTemporary);
  if (!status.isOk()) return status;
  file.temporary = AtTemporary::nothing;
  switch (file.atTemporary.kind) {
    case NameKind::none:
      return status;
    case NameKind::regularFile:
      file.temporary = AtTemporary::leftover;
      return status;
    case NameKind::directory:
      return directoryAtTemporaryRefusal(context.pathOf(file.names.temporary));
    case NameKind::symbolicLink:
    case NameKind::other:
      break;
  }
  status = refuseTidying(context, file);
  if (status.isOk()) status = context.run().removeStray(context, file);
  file.atTemporary = NameInfo{};
  return status;
}

// Looks at every name without following it: the history's and every index's kind, and what
// stands at every temporary name. A history or an index that is a symbolic link is refused: the
// purge replaces files, which would break the link. What is not a regular file fails where it is
// opened.
Status lookAtNames(PurgeWork& work) {
  for (PurgedFile& file : work.files) {
    if (file.readsTemporary) continue;
    Status status = work.context.kindAt(file.names.name, &file.atName.kind);
    if (status.isOk() && file.atName.kind == NameKind::symbolicLink) {
      status = symbolicLinkRefusal(work.context.pathOf(file.names.name));
    }
    if (status.isOk()) status = lookAtTemporary(work.context, file);
    if (!status.isOk()) return status;
  }
  return Status::ok();
}

// An interrupted purge may have left a file only under its temporary name (an older purge
// removed the history before renaming the new one into place, and moved the index aside while it
// worked): it goes back under its own name. `which` says whose.
Status recover(PurgeWork& work, FileRole which, bool* recovered) {
  *recovered = false;
  for (PurgedFile& file : work.files) {
    if (file.role != which || file.exists() || file.temporary != AtTemporary::leftover) continue;
    Status status = refuseTidying(work.context, file);
    if (status.isOk()) status = work.context.run().putBack(work.context, file);
    if (!status.isOk()) return status;
    file.temporary = AtTemporary::nothing;
    *recovered = true;
  }
  return *recovered ? work.context.run().puttingBackDone(work.context) : Status::ok();
}

// The old file of `file` open, its inode flags read and its holes refused; `size` is the size it
// has under the history's lock.
Status readyOldFile(PurgeWork& work, PurgedFile& file, std::uint64_t size) {
  OldFile& old = file.old;
  Status status = old.file->openedFacts(&old.facts);
  old.facts.size = size;
  file.atName.id = old.facts.id;
  if (status.isOk()) status = old.file->inodeFlags(&old.flags);
  if (status.isOk()) {
    status = refuseHoles(*old.file, size, work.context.pathOf(file.source()));
  }
  return status;
}

// Opens and locks the history, looking at it under the lock: the size it has then is the one the
// purge uses. A symbolic link at its name is refused.
Status lockHistory(PurgeWork& work, const PurgeTarget& target) {
  PurgedFile& history = work.history();
  LockedHistory locked;
  Status status = openLockedHistory(work.context.host(), work.context.directory(), history.source(),
                                    FileMode::readNoFollow, work.context.run().lock(),
                                    target.lockWait, &locked);
  if (status.kind() == Status::Kind::symbolicLink) {
    return symbolicLinkRefusal(work.context.pathOf(history.source()));
  }
  if (!status.isOk()) return status;
  history.old.file = std::move(locked.file);
  return readyOldFile(work, history, locked.atName.size);
}

// Opens every index there is, under the history's lock: its size is taken at the open.
Status openIndexes(PurgeWork& work) {
  for (PurgedFile& index : work.indexes()) {
    if (!index.exists()) continue;
    Status status =
        work.context.directory().openFile(index.source(), FileMode::readNoFollow, &index.old.file);
    if (status.kind() == Status::Kind::symbolicLink) {
      status = symbolicLinkRefusal(work.context.pathOf(index.source()));
    }
    FileFacts facts;
    if (status.isOk()) status = index.old.file->openedFacts(&facts);
    if (status.isOk()) status = readyOldFile(work, index, facts.size);
    if (!status.isOk()) return status;
  }
  return Status::ok();
}

bool anyIndex(const PurgeWork& work) {
  return std::any_of(work.indexes().begin(), work.indexes().end(),
                     [](const PurgedFile& index) { return index.exists(); });
}

// Scans with the outputs the run gives, refusing a file that may not be replaced once the scan
// shows that something must be written: an area with nothing to change is purged, whatever its
// flags. Every leftover still at a temporary name is tidied, whatever the scan finds. A history
// found `indexless` (no index, nothing recovered) that cannot be understood is left alone.
Prepared scanAndFinish(std::unique_ptr<PurgeWork> work, bool indexless) {
  Status status;
  for (PurgedFile& file : work->files) {
    if (status.isOk() && file.temporary == AtTemporary::leftover) {
      status = refuseTidying(work->context, file);
    }
  }
  if (!status.isOk()) return failedPurge(*work, status);
  const Status unchangeable = refuseUnchangeable(work->context, work->files);
  if (!unchangeable.isOk() && !unchangeable.isRefusal()) return failedPurge(*work, unchangeable);
  // A purge that would be refused should it write writes nothing while it scans.
  ScanOutputs outputs = unchangeable.isOk() ? work->context.run().outputs(*work) : noOutputs(*work);
  status = scanHistory(*work, outputs);
  if (indexless && status.kind() == Status::Kind::corrupt) {
    work->report = PurgeReport{};
    return skippedPurge(*work, PurgeReason::noIndex);
  }
  if (status.isOk() && work->anyChange()) status = unchangeable;
  if (!status.isOk()) return failedPurge(*work, status);
  return work->context.run().finish(std::move(work), std::move(outputs));
}

}  // namespace

PurgeTarget purgeTargetOf(const std::vector<const Area*>& areas, const PurgeOptions& options) {
  return PurgeTarget{dupeFileNamesIn("", *areas.front()), dupeIndexNamesIn("", areas),
                     options.dupeHistory.value_or(areas.front()->dupeHistory), options.lockWait};
}

Prepared preparePurge(PurgeContext& context, const PurgeTarget& target) {
  auto work = std::make_unique<PurgeWork>(context, purgedFilesOf(target), target.dupeHistory);
  bool installed = false;
  Status status = lookAtNames(*work);
  if (status.isOk()) status = recover(*work, FileRole::history, &installed);
  if (!status.isOk()) return failedPurge(*work, status);
  // No history: nothing to purge, and an index stays where it is.
  if (!work->history().exists()) return skippedPurge(*work, PurgeReason::noHistory);

  // From here on the purge holds the history's lock; what it saw before may have changed while
  // it waited, so it looks again.
  status = lockHistory(*work, target);
  if (status.isNotFound()) return skippedPurge(*work, PurgeReason::noHistory);
  // A stop came while the purge waited: the area is left for the next run, as it is.
  if (status.isStopped()) {
    work->report.recovered = installed;
    return skippedPurge(*work, PurgeReason::stopped);
  }
  if (status.isOk()) status = lookAtNames(*work);
  work->report.recovered = installed || work->anyLeftover();
  bool recovered = false;
  if (status.isOk()) status = recover(*work, FileRole::index, &recovered);
  if (status.isOk()) status = openIndexes(*work);
  if (!status.isOk()) return failedPurge(*work, status);
  // A history without an index is purged and given one built from its own packs; where it
  // cannot be understood, it is left alone as it is.
  const bool indexless = !anyIndex(*work) && !work->report.recovered;
  return scanAndFinish(std::move(work), indexless);
}

}  // namespace histsweep::purging
