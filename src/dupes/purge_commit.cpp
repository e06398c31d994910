#include <optional>

#include "dupes/prepared_purge.h"
#include "dupes/purge_rules.h"
#include "dupes/purge_work.h"
#include "platform/host_path.h"

// The commit: the new files, written under their temporary names, take the old ones' places by
// exchanging names, every index first and the history last (the commit point), so that each
// step can be taken back until the exchanges are durable and the old copies are gone.
namespace histsweep::purging {
namespace {

// The files in the order the commit puts them in place: every index, then the history.
std::vector<PurgedFile*> commitOrder(PurgeWork& work) {
  std::vector<PurgedFile*> order;
  for (PurgedFile& index : work.indexes()) order.push_back(&index);
  order.push_back(&work.history());
  return order;
}

// Whether the regular file `id` stands at `name`.
bool stands(Directory& directory, const std::string& name, const FileId& id) {
  NameInfo info;
  return directory.lookUpName(name, &info).isOk() && info.kind == NameKind::regularFile &&
         info.id == id;
}

// Ok when the regular file `id` stands at `name`; else the failure to look, or a refusal.
Status expectAt(PurgeWork& work, const std::string& name, const FileId& id) {
  NameInfo info;
  Status status = work.context.directory().lookUpName(name, &info);
  if (!status.isOk() || (info.kind == NameKind::regularFile && info.id == id)) return status;
  return nameReplacedRefusal(work.context.pathOf(name));
}

// A file the purge read must still be the size it took under the lock and the file under its
// name; where nothing stood, nothing may stand now. Otherwise something wrote it without the
// history's lock.
Status refuseChanged(PurgeWork& work, const PurgedFile& file) {
  NameInfo info;
  Status status = work.context.directory().lookUpName(file.names.name, &info);
  if (!status.isOk()) return status;
  const std::string path = work.context.pathOf(file.names.name);
  if (!file.old.file) {
    return info.kind == NameKind::none ? status : replacedUnderTheLockRefusal(path);
  }
  if (info.kind != NameKind::regularFile || info.id != file.old.facts.id) {
    return replacedUnderTheLockRefusal(path);
  }
  if (info.size != file.old.facts.size) {
    return grownOrShrunkRefusal(path, file.old.facts.size, info.size);
  }
  return status;
}

// Puts the new file of `file` in place. The old file, when there was one, then stands under the
// temporary name, so that the step can be taken back. Another name put at the temporary name
// meanwhile is never put in place: it is looked for before the step and after it, and a step
// that moved it is taken back. Where the file system cannot exchange, the rename replaces the old
// file for good.
Status putInPlace(PurgeWork& work, PurgedFile& file) {
  Directory& directory = work.context.directory();
  const FileNames& names = file.names;
  Status checked = expectAt(work, names.temporary, file.made.id);
  if (!checked.isOk()) return checked;
  if (file.old.file) {
    Status status = directory.exchangeFiles(names.temporary, names.name);
    if (status.isOk()) checked = expectAt(work, names.name, file.made.id);
    if (!checked.isOk()) {
      directory.exchangeFiles(names.temporary, names.name);
      return checked;
    }
    if (status.isOk()) {
      file.step = CommitStep::exchanged;
      file.oldCopy = file.old.facts.id;
      file.temporary = AtTemporary::oldCopy;
    }
    if (status.kind() != Status::Kind::notSupported) return status;
  }
  Status status = directory.renameFile(names.temporary, names.name);
  if (!status.isOk()) return status;
  file.step = file.old.file ? CommitStep::replaced : CommitStep::renamedIn;
  file.temporary = AtTemporary::nothing;
  return expectAt(work, names.name, file.made.id);
}

// Moves the old index of `file`, which no pack is left for, aside to its temporary name.
Status moveAside(PurgeWork& work, PurgedFile& file) {
  Status status = work.context.directory().renameFile(file.names.name, file.names.temporary);
  if (status.isOk()) {
    file.step = CommitStep::movedAside;
    file.oldCopy = file.old.facts.id;
    file.temporary = AtTemporary::oldCopy;
  }
  return status;
}

// Makes a copy of the old index of `file`, with its bytes and attributes, under its temporary
// name, where the commit had moved the old index and then removed it, so that the step can take
// the copy back in its place.
void restoreOldCopy(PurgeWork& work, PurgedFile& file) {
  Directory& directory = work.context.directory();
  std::unique_ptr<File> copy;
  Status status = directory.openFile(file.names.temporary, FileMode::createNew, &copy);
  if (status.isOk()) status = file.old.file->copyTo(*copy, 0, 0, file.old.facts.size);
  FileAttributes attributes{
      file.old.facts.owner, file.old.facts.group, file.old.facts.permissions, {}};
  if (status.isOk()) status = file.old.file->extendedAttributes(&attributes.extended);
  if (status.isOk()) status = copy->setAttributes(attributes);
  FileFacts made;
  if (status.isOk()) status = copy->facts(&made);
  if (status.isOk()) status = copy->sync();
  if (status.isOk()) status = copy->close();
  if (!status.isOk()) {
    if (copy) directory.removeFile(file.names.temporary);
    return;
  }
  file.oldCopy = made.id;
  file.temporary = AtTemporary::oldCopy;
}

// Takes back the step of `file`; false where it cannot be.
bool takeBackStep(PurgeWork& work, PurgedFile& file) {
  Directory& directory = work.context.directory();
  const FileNames& names = file.names;
  bool back = false;
  switch (file.step) {
    case CommitStep::none:
      return true;
    case CommitStep::exchanged:
      back = stands(directory, names.name, file.made.id) &&
             stands(directory, names.temporary, file.oldCopy) &&
             directory.exchangeFiles(names.temporary, names.name).isOk();
      break;
    case CommitStep::renamedIn:
      back = stands(directory, names.name, file.made.id) &&
             directory.renameFile(names.name, names.temporary).isOk();
      break;
    case CommitStep::movedAside:
      back = stands(directory, names.temporary, file.oldCopy) &&
             directory.renameFile(names.temporary, names.name).isOk();
      break;
    case CommitStep::replaced:
      return false;
  }
  if (back) {
    file.temporary =
        file.step == CommitStep::movedAside ? AtTemporary::nothing : AtTemporary::newFile;
    file.step = CommitStep::none;
  }
  return back;
}

// Takes back the steps of the commit, latest first, and stops at the first that cannot be taken
// back (its names no longer hold what it left there, the copy could not be made, the exchange or
// rename back fails, or the file system replaced the old file): that step and every one before it
// stay as the commit left them, the new files in place and the old ones kept under the temporary
// names, so that what stands is always the files of one moment of the commit. An old index that
// the commit removed already is first copied back from the file still open.
void takeBack(PurgeWork& work, bool sync) {
  for (PurgedFile& index : work.indexes()) {
    if (index.step != CommitStep::none && index.temporary == AtTemporary::nothing &&
        index.step != CommitStep::renamedIn && index.step != CommitStep::replaced) {
      restoreOldCopy(work, index);
    }
  }
  const std::vector<PurgedFile*> order = commitOrder(work);
  for (auto file = order.rbegin(); file != order.rend(); ++file) {
    if (!takeBackStep(work, **file)) {
      work.keptAsCommitted = true;
      break;
    }
  }
  if (sync) work.context.directory().sync();
}

// Once the exchanges are durable: removes the old copies of the indexes, and any leftover, then
// the old copy of the history. Only a failure of that very last removal leaves the purged files
// standing; an earlier one takes the commit back, durably.
Status removeOldCopies(PurgeWork& work) {
  for (PurgedFile* file : commitOrder(work)) {
    const bool needless = file->temporary == AtTemporary::newFile && !file->changes;
    if (file->temporary != AtTemporary::oldCopy && file->temporary != AtTemporary::leftover &&
        !needless) {
      continue;
    }
    Status status = work.context.directory().removeFile(file->names.temporary);
    if (!status.isOk()) {
      if (file->role == FileRole::index) takeBack(work, true);
      return status;
    }
    file->temporary = AtTemporary::nothing;
  }
  return Status::ok();
}

// Every file the purge read is as it was, then every new file is put in place; a failure takes
// every step back.
Status exchangeAll(PurgeWork& work) {
  Status status;
  for (PurgedFile* file : commitOrder(work)) {
    if (status.isOk() && (file->old.file || file->changes)) status = refuseChanged(work, *file);
  }
  for (PurgedFile* file : commitOrder(work)) {
    if (!status.isOk() || !file->changes) continue;
    const bool removed = file->role == FileRole::index && work.report.packsKept == 0;
    status = removed ? moveAside(work, *file) : putInPlace(work, *file);
  }
  if (!status.isOk()) takeBack(work, false);
  return status;
}

// The paths of the new files that the commit puts in place, joined by ", ".
std::string newFilePaths(const PurgeWork& work) {
  std::string paths;
  for (const PurgedFile& file : work.files) {
    if (!file.changes) continue;
    if (!paths.empty()) paths += ", ";
    paths += hostPath(work.context.pathOf(file.names.name));
  }
  return paths;
}

}  // namespace

FinishedPurge::FinishedPurge(PurgeResult result, std::unique_ptr<PurgeWork> work)
    : result_(std::move(result)), work_(std::move(work)) {}
FinishedPurge::FinishedPurge(FinishedPurge&&) noexcept = default;
FinishedPurge& FinishedPurge::operator=(FinishedPurge&&) noexcept = default;
FinishedPurge::~FinishedPurge() = default;

ExchangedPurge::ExchangedPurge(std::unique_ptr<PurgeWork> work) : work_(std::move(work)) {}
ExchangedPurge::ExchangedPurge(ExchangedPurge&&) noexcept = default;
ExchangedPurge& ExchangedPurge::operator=(ExchangedPurge&&) noexcept = default;
ExchangedPurge::~ExchangedPurge() = default;

FinishedPurge ExchangedPurge::complete() && {
  work_->exchangesDurable = true;
  Status status = removeOldCopies(*work_);
  PurgeResult result = status.isOk() ? purgedPurge(*work_) : failedPurge(*work_, status);
  return FinishedPurge(std::move(result), std::move(work_));
}

FinishedPurge ExchangedPurge::takeBack(const Status& directorySync) && {
  purging::takeBack(*work_, false);
  PurgeResult result = failedPurge(
      *work_, directorySync.withContext(directorySync.context() + ", which was to make the new " +
                                        newFilePaths(*work_) + " durable"));
  return FinishedPurge(std::move(result), std::move(work_));
}

PreparedPurge::PreparedPurge(std::unique_ptr<PurgeWork> work) : work_(std::move(work)) {}
PreparedPurge::PreparedPurge(PreparedPurge&&) noexcept = default;
PreparedPurge& PreparedPurge::operator=(PreparedPurge&&) noexcept = default;
PreparedPurge::~PreparedPurge() = default;

std::uint64_t PreparedPurge::bytesWritten() const { return work_->bytesWritten(); }

std::size_t PreparedPurge::openFiles() const { return openFilesAtMost(work_->indexes().size()); }

Status PreparedPurge::syncEachNewFile() {
  for (PurgedFile& file : work_->files) {
    if (file.temporary != AtTemporary::newFile || !file.changes) continue;
    Status status = file.made.file->sync();
    if (!status.isOk()) return status;
  }
  return Status::ok();
}

std::variant<FinishedPurge, ExchangedPurge> PreparedPurge::exchange() && {
  Status status;
  for (PurgedFile& index : work_->indexes()) {
    if (status.isOk() && index.temporary == AtTemporary::newFile && index.changes) {
      status = index.made.file->close();
    }
  }
  if (status.isOk()) status = exchangeAll(*work_);
  if (status.isOk()) return ExchangedPurge(std::move(work_));
  PurgeResult result = failedPurge(*work_, std::move(status));
  return FinishedPurge(std::move(result), std::move(work_));
}

FinishedPurge PreparedPurge::abandon(Status error) && {
  PurgeResult result = failedPurge(*work_, std::move(error));
  return FinishedPurge(std::move(result), std::move(work_));
}

std::vector<FinishedPurge> commitTogether(Directory& directory, std::vector<PreparedPurge> purges) {
  std::vector<std::optional<FinishedPurge>> finished(purges.size());
  std::vector<std::optional<ExchangedPurge>> exchanged(purges.size());
  // The data of every new file, in one wait where the file system serves it; else, or when it
  // fails, file by file, so that a file that cannot be made durable fails its purge alone.
  const bool allDurable = !purges.empty() && directory.syncFileSystem().isOk();
  bool anyExchanged = false;
  for (std::size_t i = 0; i < purges.size(); ++i) {
    Status status = allDurable ? Status::ok() : purges[i].syncEachNewFile();
    if (!status.isOk()) {
      finished[i] = std::move(purges[i]).abandon(std::move(status));
      continue;
    }
    auto next = std::move(purges[i]).exchange();
    if (auto* over = std::get_if<FinishedPurge>(&next)) {
      finished[i] = std::move(*over);
    } else {
      exchanged[i] = std::move(std::get<ExchangedPurge>(next));
      anyExchanged = true;
    }
  }
  // One directory sync makes every exchange durable; when it fails, none can be shown durable,
  // and each is taken back, then the directory synced once more.
  const Status names = anyExchanged ? directory.sync() : Status::ok();
  for (std::size_t i = 0; i < purges.size(); ++i) {
    if (!exchanged[i]) continue;
    finished[i] = names.isOk() ? std::move(*exchanged[i]).complete()
                               : std::move(*exchanged[i]).takeBack(names);
  }
  if (!names.isOk()) directory.sync();
  std::vector<FinishedPurge> results;
  for (std::optional<FinishedPurge>& over : finished) results.push_back(std::move(*over));
  return results;
}

}  // namespace histsweep::purging
