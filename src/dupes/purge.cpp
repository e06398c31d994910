#include "dupes/purge.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "dupes/dupe_file.h"
#include "dupes/dupe_file_names.h"
#include "dupes/history_lock.h"
#include "dupes/purge_batch.h"
#include "dupes/purge_read.h"
#include "dupes/purge_run.h"
#include "platform/host_path.h"

namespace histsweep {
namespace purging {
namespace {

constexpr std::uint64_t kSecondsPerDay = 86400;

// Whether a pack is kept: its age (now - created) is below the limit (purgeAgeLimit), both in
// 64-bit arithmetic, so neither wraps; or it was created after now and so is not old at all.
bool isKept(std::uint32_t created, std::int64_t now, std::int32_t dupeHistory) {
  if (static_cast<std::int64_t>(created) > now) return true;
  const auto age = static_cast<std::uint64_t>(now - static_cast<std::int64_t>(created));
  return age < purgeAgeLimit(dupeHistory);
}

}  // namespace

// The reason of a failure of the host, by its kind and its system error. A refusal says its own
// reason where the purge refuses.
PurgeReason hostFailureReason(const Status& error) {
  if (error.kind() == Status::Kind::corrupt) return PurgeReason::notUnderstood;
  switch (error.errorNumber()) {
    case EACCES:
    case EPERM:
      return PurgeReason::permission;
    case ENOSPC:
    case EDQUOT:
      return PurgeReason::noSpace;
    case ELOOP:  // a name opened without following it turned out to be a link
      return PurgeReason::symbolicLink;
    case EISDIR:
      return PurgeReason::notAFile;
    default:
      return PurgeReason::ioError;
  }
}

// Looks at the history's names and those of its indexes without following any of them. A
// history or an index that is a symbolic link is refused: the purge replaces files, which would
// break the link. At the temporary names only regular files count, as leftovers of an
// interrupted purge; a symbolic link or any other thing that is not a directory is removed as a
// name, never read, followed or installed (a dry run only passes it by); a directory there stops
// the purge.
Status Purge::look() {
  Status status = lookAt(names_.history, false, &historyExists_, &historyId_);
  for (Index& index : indexes_) {
    if (status.isOk()) status = lookAt(index.name, false, &index.exists, &index.id);
  }
  if (status.isOk()) {
    status = lookAt(names_.temporaryHistory, true, &temporaryHistoryExists_, &temporaryHistoryId_,
                    &temporaryHistoryFlags_);
  }
  for (Index& index : indexes_) {
    if (status.isOk()) {
      status = lookAt(index.temporaryName, true, &index.temporaryExists, &index.temporaryId,
                      &index.temporaryFlags);
    }
  }
  return status;
}

Status Purge::lookAt(const std::string& name, bool temporary, bool* exists, FileId* id,
                     std::uint32_t* flags) {
  NameInfo info;
  Status status = directory_.lookUpName(name, &info);
  if (!status.isOk()) return status;
  *exists = info.kind != NameKind::none;
  *id = info.id;
  if (flags != nullptr) *flags = info.inodeFlags;
  if (!temporary) {
    if (info.kind == NameKind::symbolicLink) {
      return refuse(PurgeReason::symbolicLink,
                    hostPath(pathOf(name)) +
                        " is a symbolic link: histSweep replaces the files of a dupe history "
                        "and would break it (a link of the whole dupe directory works)");
    }
    // What is not a regular file fails where it is opened.
    if (info.kind != NameKind::none && info.kind != NameKind::regularFile) sawNotAFile_ = true;
    return status;
  }
  if (info.kind == NameKind::directory) {
    return refuse(
        PurgeReason::notAFile,
        hostPath(pathOf(name)) + " is a directory, where the purge keeps a temporary file");
  }
  if (info.kind == NameKind::symbolicLink || info.kind == NameKind::other) {
    *exists = false;
    status = refuseTidying(name, info.inodeFlags);
    if (!status.isOk() || dryRun_) return status;
    status = directory_.removeFile(name);
    if (status.isNotFound()) status = Status::ok();
  }
  return status;
}

bool Purge::anyIndex() const {
  return std::any_of(indexes_.begin(), indexes_.end(),
                     [](const Index& index) { return index.exists; });
}

bool Purge::anyTemporaryIndex() const {
  return std::any_of(indexes_.begin(), indexes_.end(),
                     [](const Index& index) { return index.temporaryExists; });
}

bool Purge::anyChange() const {
  return historyChanges_ || std::any_of(indexes_.begin(), indexes_.end(),
                                        [](const Index& index) { return index.changes; });
}

// An interrupted purge may have left the history or an index only under its temporary name
// (an older purge removed the history before renaming the new one into place, and moved the
// index aside while it worked). Such a file goes back under its own name; a temporary file
// that stands beside its original is an unfinished copy and is overwritten or removed later.
Status Purge::installHistory() {
  Status status = refuseTidying(names_.temporaryHistory, temporaryHistoryFlags_);
  if (!status.isOk()) return status;
  if (dryRun_) {
    historySource_ = names_.temporaryHistory;
    return status;
  }
  status = moveBack(names_.temporaryHistory, names_.history, temporaryHistoryId_);
  if (status.isOk()) status = directory_.sync();
  return status;
}

Status Purge::recoverIndexes() {
  bool moved = false;
  for (Index& index : indexes_) {
    if (index.exists || !index.temporaryExists) continue;
    Status status = refuseTidying(index.temporaryName, index.temporaryFlags);
    if (!status.isOk()) return status;
    if (!dryRun_) {
      status = moveBack(index.temporaryName, index.name, index.temporaryId);
      if (!status.isOk()) return status;
      index.id = index.temporaryId;
      moved = true;
    } else {
      index.source = index.temporaryName;
    }
    index.exists = true;
    index.temporaryExists = false;
  }
  return moved ? directory_.sync() : Status::ok();
}

// Puts the leftover `temporary`, the regular file `id`, back under its own name `target`, where
// nothing stands. Should another name have taken its place since the purge looked, that name is
// put back where it was and the purge stops.
Status Purge::moveBack(const std::string& temporary, const std::string& target, const FileId& id) {
  Status status = directory_.renameFile(temporary, target);
  if (!status.isOk()) return status;
  status = expectAt(target, id);
  if (!status.isOk()) directory_.renameFile(target, temporary);
  return status;
}

// Ok when the regular file `id` stands at `path`.
Status Purge::expectAt(const std::string& path, const FileId& id) {
  NameInfo info;
  Status status = directory_.lookUpName(path, &info);
  if (!status.isOk()) return status;
  if (info.kind == NameKind::regularFile && info.id == id) return status;
  return refuse(PurgeReason::nameReplaced,
                hostPath(pathOf(path)) +
                    " is not the file the purge wrote or found there: another name took its place "
                    "while the purge worked");
}

Status Purge::readFailure(Status status) {
  // The reader refuses only a history that ends before the size it had under the lock.
  if (status.kind() == Status::Kind::refused) refusal_ = PurgeReason::changedWhilePurged;
  return status;
}

Status Purge::refuse(PurgeReason reason, std::string why) {
  refusal_ = reason;
  return Status::refused(std::move(why));
}

Status Purge::refuseFlags(std::uint32_t flags, const std::string& named, const char* must) {
  const bool immutable = (flags & kInodeImmutable) != 0;
  if (!immutable && (flags & kInodeAppendOnly) == 0) return Status::ok();
  return refuse(PurgeReason::permission,
                named + (immutable ? " is immutable (chattr +i)" : " is append-only (chattr +a)") +
                    ": a purge must " + must + " and may not; " +
                    (immutable ? "chattr -i" : "chattr -a") + " lets it");
}

Status Purge::directoryFlags(std::uint32_t* flags) {
  Status status;
  if (!directoryFlags_) {
    std::uint32_t read = 0;
    status = directory_.inodeFlags(&read);
    if (status.isOk()) directoryFlags_ = read;
  }
  if (status.isOk()) *flags = *directoryFlags_;
  return status;
}

std::string Purge::dupeDirectoryNamed() const {
  return "the dupe directory " + hostPath(directory_.path());
}

Status Purge::refuseTidying(const std::string& name, std::uint32_t flags) {
  std::uint32_t directory = 0;
  Status status = directoryFlags(&directory);
  if (status.isOk()) {
    status = refuseFlags(directory, dupeDirectoryNamed(),
                         "tidy the leftovers of an interrupted purge in it");
  }
  if (status.isOk()) {
    status = refuseFlags(flags, hostPath(pathOf(name)),
                         "remove this leftover of an interrupted purge or put it back");
  }
  if (status.isOk() && dryRun_) status = predictNameChanges();
  if (status.isOk() && dryRun_) status = directory_.mayRemoveName(name);
  return status;
}

Status Purge::refuseTidyingLeftovers() {
  Status status;
  if (temporaryHistoryExists_)
    status = refuseTidying(names_.temporaryHistory, temporaryHistoryFlags_);
  for (const Index& index : indexes_) {
    if (status.isOk() && index.temporaryExists) {
      status = refuseTidying(index.temporaryName, index.temporaryFlags);
    }
  }
  return status;
}

// A history, an index or a dupe directory that is immutable or append-only (chattr +i, +a) cannot
// have its files replaced: a refusal naming it, or ok. The scan then makes nothing, and the purge
// (or the dry run) refuses once it shows that the purge would write.
Status Purge::refuseUnchangeable() {
  constexpr const char* kReplace = "replace its files";
  std::uint32_t flags = 0;
  Status status = directoryFlags(&flags);
  if (status.isOk()) status = refuseFlags(flags, dupeDirectoryNamed(), kReplace);
  if (status.isOk()) status = history_->inodeFlags(&flags);
  if (status.isOk()) status = refuseFlags(flags, hostPath(pathOf(historySource_)), kReplace);
  for (const Index& index : indexes_) {
    if (!status.isOk() || !index.file) continue;
    status = index.file->inodeFlags(&flags);
    if (status.isOk()) status = refuseFlags(flags, hostPath(pathOf(index.source)), kReplace);
  }
  return status;
}

Status Purge::openIndex(Index& index) {
  Status status = directory_.openFile(index.source, FileMode::readNoFollow, &index.file);
  if (status.isOk()) status = index.file->identity(&index.id);
  if (status.isOk()) status = index.file->size(&index.size);
  if (status.isOk()) status = refuseHoles(*index.file, index.size, pathOf(index.source));
  return status;
}

Status Purge::scan() {
  const std::uint64_t size = historySize_;
  Status status = readDupeHeader(*history_, size, hostPath(pathOf(historySource_)), &header_);
  for (Index& index : indexes_) {
    if (status.isOk() && index.exists) status = openIndex(index);
  }
  // Every leftover still at a temporary name is removed, whatever the scan finds.
  if (status.isOk()) status = refuseTidyingLeftovers();
  if (!status.isOk()) return status;
  // A refusal when a file may not be replaced; the flags that could not be read fail at once.
  Status unchangeable = refuseUnchangeable();
  if (!unchangeable.isOk() && unchangeable.kind() != Status::Kind::refused) return unchangeable;
  const bool writes = !dryRun_ && unchangeable.isOk();

  const std::string historyPath = pathOf(historySource_);
  HistoryReader reader(*history_, size, historyPath);
  historyOutput_ =
      std::make_unique<HistoryOutput>(directory_, *history_, names_.temporaryHistory,
                                      header_.headerSize, writes, temporaryHistoryExists_);
  for (Index& index : indexes_) {
    index.output =
        std::make_unique<IndexOutput>(directory_, index.file.get(), index.size, *history_,
                                      index.temporaryName, writes, index.temporaryExists);
    index.check.emplace(index.file.get(), index.size);
  }
  std::uint32_t packsFound = 0;
  bool tailDropped = false;

  std::uint64_t position = header_.headerSize;
  while (position < size) {
    const std::uint64_t packStart = position;
    if (size - position < header_.packHeaderSize) {
      // Pack headers too large for the packs of the file cannot be right: dropping the file's
      // whole contents as one cut-short header would lose the history.
      if (packsFound == 0 && size - position >= kDupePackHeaderSize) {
        return Status::corrupt(hostPath(pathOf(historySource_)) + ": pack header size " +
                               std::to_string(header_.packHeaderSize) +
                               " is larger than the packs of the file");
      }
      // A pack header cut short by the end of the file: a writer died while writing it.
      report_.bytesDropped += size - position;
      tailDropped = true;
      break;
    }
    std::array<std::uint8_t, kDupePackHeaderSize> fields;
    std::size_t copied = 0;
    while (copied < fields.size()) {
      const std::uint8_t* data = nullptr;
      std::size_t available = 0;
      status = reader.window(position + copied, &data, &available);
      if (!status.isOk()) return readFailure(status);
      const std::size_t take = std::min(available, fields.size() - copied);
      std::copy(data, data + take, fields.begin() + static_cast<std::ptrdiff_t>(copied));
      copied += take;
    }
    const DupePack pack = decodePackHeader(fields.data());
    const bool keep = isKept(pack.created, now_, dupeHistory_);
    ++packsFound;
    for (Index& index : indexes_) {
      status = index.check->pack(packStart);
      if (status.isOk() && keep) status = index.output->add(historyOutput_->position());
      if (!status.isOk()) return status;
    }

    // The pack header, then the entries: the pack ends where its last entry ends, or at the
    // end of the file when that comes first.
    const std::uint64_t entriesStart = packStart + header_.packHeaderSize;
    EntryScanner scanner(pack.entryCount);
    while (position < size && (position < entriesStart || !scanner.done())) {
      const std::uint8_t* data = nullptr;
      std::size_t available = 0;
      status = reader.window(position, &data, &available);
      if (!status.isOk()) return readFailure(status);
      std::size_t used = 0;
      if (position < entriesStart) {
        used =
            static_cast<std::size_t>(std::min<std::uint64_t>(available, entriesStart - position));
      } else {
        used = scanner.consume(data, available);
      }
      if (keep) {
        status = historyOutput_->keep(position, data, used);
        if (!status.isOk()) return status;
      }
      position += used;
    }

    if (keep) {
      ++report_.packsKept;
      report_.bytesKept += position - packStart;
    } else {
      ++report_.packsDropped;
      report_.bytesDropped += position - packStart;
    }
  }

  for (Index& index : indexes_) {
    bool listsThePacks = false;
    status = index.check->listsThePacks(&listsThePacks);
    if (!status.isOk()) return status;
    report_.indexRebuilt = report_.indexRebuilt || !listsThePacks;
  }
  report_.indexBeyondLimit = indexes_.front().output->beyondLimit();
  historyChanges_ = report_.packsDropped > 0 || tailDropped || header_.packCount != packsFound;
  // With packs kept each index must list them; with none there must be no index.
  for (Index& index : indexes_) {
    index.changes = index.exists;
    if (report_.packsKept == 0) continue;
    bool matches = false;
    if (index.exists) status = index.output->matchesOld(&matches);
    if (!status.isOk()) return status;
    index.changes = !matches;
  }
  // An area with nothing to change writes nothing and is purged, whatever its flags.
  if (!unchangeable.isOk() && anyChange()) return unchangeable;
  return status;
}

// Removes what this purge wrote under the temporary names. A leftover of an earlier purge that
// this one has not overwritten may be the only copy of a file, and stays.
PurgeResult Purge::failed(Status error) {
  history_.reset();
  newHistoryLock_.reset();
  // Once the commit began, the temporary names hold what the commit and its taking back left.
  if (!committing_) noteWrittenFiles();
  historyOutput_.reset();
  for (Index& index : indexes_) {
    index.file.reset();
    index.output.reset();
    if (index.wroteTemporary) directory_.removeFile(index.temporaryName);
  }
  if (wroteTemporaryHistory_) directory_.removeFile(names_.temporaryHistory);
  const PurgeReason reason = reasonOf(error);  // before the error is moved into the result
  const bool purgedFilesStood = purgedFilesStand();
  if (keptAsCommitted_ || (purgedFilesStood && !exchangesDurable_)) {
    error = error.withContext(error.context() + "; " + whatStands());
  }
  // The purged files stand: what the purge did is told, and whether it is durable.
  if (purgedFilesStood) {
    return PurgeResult{PurgeOutcome::failed, std::move(error), report_,
                       exchangesDurable_ ? reason : PurgeReason::durabilityUnknown};
  }
  // Nothing was kept, dropped or rebuilt; only the leftovers found are worth telling.
  PurgeReport report;
  report.recovered = report_.recovered;
  return PurgeResult{PurgeOutcome::failed, std::move(error), report, reason};
}

PurgeReason Purge::reasonOf(const Status& error) const {
  if (error.kind() == Status::Kind::refused) return refusal_;
  if (error.isLocked()) return PurgeReason::locked;
  // The host refuses to open what is not a regular file with EINVAL.
  if (sawNotAFile_ && error.errorNumber() == EINVAL) return PurgeReason::notAFile;
  return hostFailureReason(error);
}

PurgeResult Purge::skipped(PurgeReason reason) const {
  return PurgeResult{PurgeOutcome::skipped, Status::ok(), report_, reason};
}

PurgeResult Purge::purged() const {
  return PurgeResult{PurgeOutcome::purged, Status::ok(), report_,
                     report_.indexBeyondLimit ? PurgeReason::indexBeyondLimit : PurgeReason::none};
}

std::optional<PurgeResult> Purge::prepare() {
  Status status = look();
  const bool installed = status.isOk() && !historyExists_ && temporaryHistoryExists_;
  if (installed) status = installHistory();
  if (!status.isOk()) return failed(status);
  // No history: nothing to purge, and an index stays where it is. No index and nothing to
  // recover: the area is left alone.
  const bool leftovers = temporaryHistoryExists_ || anyTemporaryIndex();
  if (!installed && !historyExists_) return skipped(PurgeReason::noHistory);
  if (!anyIndex() && !leftovers) return skipped(PurgeReason::noIndex);

  // From here on the purge holds the history's lock; what it saw before may have changed while
  // it waited, so it looks again.
  status = openLockedHistory(host_, directory_, historySource_, FileMode::readNoFollow, &history_,
                             dryRun_ ? HistoryLock::reading : HistoryLock::writing, lockWait_);
  if (status.isNotFound()) return skipped(PurgeReason::noHistory);
  // The history's size is taken once, here under the lock: no byte at or past it is read.
  if (status.isOk()) status = history_->identity(&lockedHistoryId_);
  if (status.isOk()) status = history_->size(&historySize_);
  if (status.isOk()) status = refuseHoles(*history_, historySize_, pathOf(historySource_));
  if (status.isOk()) status = look();
  report_.recovered = installed || temporaryHistoryExists_ || anyTemporaryIndex();
  if (status.isOk()) status = recoverIndexes();
  if (!status.isOk()) return failed(status);
  if (!anyIndex() && !report_.recovered) return skipped(PurgeReason::noIndex);

  status = scan();
  if (status.isOk() && dryRun_) {
    status = predictWrites();
    if (!status.isOk()) return failed(status);
    report_.historyRewritten = historyChanges_;
    return purged();
  }
  if (status.isOk()) status = writeTemporaryFiles();
  if (!status.isOk()) return failed(status);
  // What the scan read is not needed any more: a batch holds many purges at this point.
  for (Index& index : indexes_) {
    index.check.reset();
    index.output->doneReading();
  }
  // Nothing to put in place: only the leftovers of an interrupted purge are removed.
  if (!anyChange()) {
    beginCommit();
    return committed(removeOldCopies());
  }
  return std::nullopt;
}

}  // namespace purging

std::uint64_t purgeAgeLimit(std::int32_t dupeHistory) {
  return std::uint64_t{static_cast<std::uint32_t>(dupeHistory)} * purging::kSecondsPerDay;
}

std::unique_ptr<Directory> openDupeDirectory(Host& host, const std::string& path) {
  std::unique_ptr<Directory> directory;
  Status status = host.openDirectory(path, &directory);
  if (!status.isOk()) directory = unopenedDirectory(path, status);
  return directory;
}

PurgeResult purgeSharedHistory(Host& host, Directory& dupeDirectory,
                               const std::vector<const Area*>& areas, PurgeMode mode,
                               std::optional<std::int32_t> dupeHistory,
                               std::optional<std::chrono::milliseconds> lockWait) {
  PurgeResult result;
  PurgeBatch batch(host, dupeDirectory, mode, lockWait, PurgeBatchBounds{},
                   [&result](const PurgeResult& given) { result = given; });
  batch.add(areas, dupeHistory.value_or(areas.front()->dupeHistory));
  batch.commit();
  return result;
}

PurgeResult purgeArea(Host& host, Directory& dupeDirectory, const Area& area, PurgeMode mode,
                      std::optional<std::int32_t> dupeHistory,
                      std::optional<std::chrono::milliseconds> lockWait) {
  return purgeSharedHistory(host, dupeDirectory, {&area}, mode, dupeHistory, lockWait);
}

PurgeResult purgeArea(Host& host, const Config& config, const Area& area, PurgeMode mode,
                      std::optional<std::int32_t> dupeHistory,
                      std::optional<std::chrono::milliseconds> lockWait) {
  if (!config.dupeHistoryDir) {
    return PurgeResult{PurgeOutcome::skipped, Status::ok(), {}, PurgeReason::noDupeDirectory};
  }
  std::unique_ptr<Directory> directory = openDupeDirectory(host, *config.dupeHistoryDir);
  return purgeArea(host, *directory, area, mode, dupeHistory, lockWait);
}

}  // namespace histsweep