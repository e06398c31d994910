/*
 * Turns the state of a purge's work into the result its caller gets: skipped, purged or failed,
 * each with the paths from filesOf. The two good endings pass the report on as it stands. The
 * failing one first closes the files and removes the new temporary ones, then asks from the commit
 * steps whether the purged files stand, which decides how much of the report survives and which
 * reason is given. The counts and tests on PurgeWork read the per-file `changes` and `temporary`
 * marks.
 */
#include <algorithm>

#include "dupes/purge_work.h"
#include "platform/host_path.h"

// How a purge ends: the result it gives, and what it leaves under the temporary names.
namespace histsweep::purging {
namespace {

// Lets go of every file the purge holds, the locks with them.
void closeFiles(PurgedFiles& files) {
  for (PurgedFile& file : files) {
    file.old.file.reset();
    file.made.file.reset();
  }
}

// Whether the files the purge put in place stand there: the new history, or, where the history
// was not rewritten, every new index.
bool purgedFilesStand(const PurgeWork& work) {
  const auto inPlace = [](const PurgedFile& file) {
    // A file with nothing to change counts as in place, so one untouched index does not make a
    // finished purge look undone.
    return !file.changes || file.step != CommitStep::none;
  };
  // A rewritten history settles the answer alone; the indexes' steps are not looked at.
  if (work.history().changes) return work.history().step != CommitStep::none;
  // Where no file changes, inPlace holds for them all, so without anyChange a purge that failed
  // before its scan would count as standing.
  return work.anyChange() && std::all_of(work.files.begin(), work.files.end(), inPlace);
}

// What stands after a commit that could not all be taken back: the new files in place, the old
// copies kept beside them.
std::string whatStands(const PurgeWork& work) {
  std::string purged;
  std::string old;
  const auto add = [&work](std::string& paths, const std::string& name) {
    if (!paths.empty()) paths += ", ";
    paths += hostPath(work.context.pathOf(name));
  };
  for (const PurgedFile& file : work.files) {
    if (file.step == CommitStep::none) continue;
    // A file that got no further than being moved aside has no new file to list, but its old copy
    // is still named below.
    if (file.step != CommitStep::movedAside) add(purged, file.names.name);
    if (file.temporary == AtTemporary::oldCopy) add(old, file.names.temporary);
  }
  std::string stands = "what the commit did could not all be taken back";
  if (!purged.empty()) stands += ": the new " + purged + " stand in place";
  if (!work.exchangesDurable && !purged.empty()) stands += ", their durability not known";
  if (!old.empty()) stands += "; the old copies stand at " + old;
  return stands;
}

}  // namespace

bool PurgeWork::anyChange() const {
  return std::any_of(files.begin(), files.end(),
                     [](const PurgedFile& file) { return file.changes; });
}

bool PurgeWork::anyLeftover() const {
  return std::any_of(files.begin(), files.end(), [](const PurgedFile& file) {
    return file.temporary == AtTemporary::leftover;
  });
}

// Adds up the sizes the changed files should have, from the report and not from the disk. With a
// 100-byte header and 900 bytes kept, a changed history adds 1000. A changed index adds one offset
// per kept pack, so nothing when no pack is kept.
std::uint64_t PurgeWork::bytesWritten() const {
  std::uint64_t bytes = 0;
  for (const PurgedFile& file : files) {
    if (!file.changes) continue;
    bytes += file.role == FileRole::history ? header.headerSize + report.bytesKept
                                            : std::uint64_t{report.packsKept} * kIndexOffsetSize;
  }
  return bytes;
}

// Kinds without a reason of their own end as ioError, `ok` among them. The switch has no default,
// so a compiler that checks enum switches can point out a kind added later; the last return serves
// values outside the enum.
PurgeReason reasonOf(const Status& error) {
  switch (error.kind()) {
    case Status::Kind::corrupt:
      return PurgeReason::notUnderstood;
    case Status::Kind::symbolicLink:
      return PurgeReason::symbolicLink;
    case Status::Kind::notAFile:
      return PurgeReason::notAFile;
    case Status::Kind::replaced:
      return PurgeReason::nameReplaced;
    case Status::Kind::permission:
      return PurgeReason::permission;
    case Status::Kind::noSpace:
      return PurgeReason::noSpace;
    case Status::Kind::locked:
      return PurgeReason::locked;
    case Status::Kind::changed:
      return PurgeReason::changedWhilePurged;
    case Status::Kind::stopped:
      return PurgeReason::stopped;
    case Status::Kind::ok:
    case Status::Kind::notFound:
    case Status::Kind::notSupported:
    case Status::Kind::ioError:
      return PurgeReason::ioError;
  }
  return PurgeReason::ioError;
}

PurgeFiles filesOf(const PurgeContext& context, const PurgedFiles& files) {
  PurgeFiles paths;
  for (const PurgedFile& file : files) {
    if (file.role == FileRole::history) {
      paths.history = context.pathOf(file.names.name);
    } else {
      paths.indexes.push_back(context.pathOf(file.names.name));
    }
  }
  return paths;
}

// Takes the report as the caller left it, so whatever should not be told must be cleared before
// the call, as scanAndFinish does for a history it leaves alone.
PurgeResult skippedPurge(PurgeWork& work, PurgeReason reason) {
  return PurgeResult{PurgeOutcome::skipped, Status::ok(), work.report, reason,
                     filesOf(work.context, work.files)};
}

PurgeResult purgedPurge(PurgeWork& work) {
  // An index beyond the limit is still a purge that succeeded: the outcome stays purged and the
  // reason alone tells of it.
  const PurgeReason reason =
      work.report.indexBeyondLimit ? PurgeReason::indexBeyondLimit : PurgeReason::none;
  return PurgeResult{PurgeOutcome::purged, Status::ok(), work.report, reason,
                     filesOf(work.context, work.files)};
}

PurgeResult failedPurge(PurgeWork& work, Status error) {
  // Closing comes before removing, because some systems do not delete a file that is still open.
  closeFiles(work.files);
  for (PurgedFile& file : work.files) {
    // Only files this purge made are removed; a leftover or an old copy may be the last copy of
    // its data and stays.
    if (file.temporary != AtTemporary::newFile) continue;
    work.context.directory().removeFile(file.names.temporary);
    file.temporary = AtTemporary::nothing;
  }
  const PurgeReason reason = reasonOf(error);
  const bool stand = purgedFilesStand(work);
  if (work.keptAsCommitted || (stand && !work.exchangesDurable)) {
    error = error.withContext(error.context() + "; " + whatStands(work));
  }
  PurgeFiles files = filesOf(work.context, work.files);
  if (stand) {
    return PurgeResult{PurgeOutcome::failed, std::move(error), work.report,
                       work.exchangesDurable ? reason : PurgeReason::durabilityUnknown,
                       std::move(files)};
  }
  // Nothing was kept, dropped or rebuilt; only the leftovers found are worth telling.
  PurgeReport report;
  report.recovered = work.report.recovered;
  return PurgeResult{PurgeOutcome::failed, std::move(error), report, reason, std::move(files)};
}

}  // namespace histsweep::purging
