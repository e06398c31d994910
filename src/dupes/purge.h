// Purging one echo area: its dupe history keeps only the packs younger than the area's age
// limit, and its index lists where those packs now begin.
//
// A purge never loses a history. The new history is written beside the old one under a
// temporary name, every write checked, and made durable; it then takes the old one's place in one
// step, and the directory is synced. A walk over many areas purges them in batches (PurgeBatch,
// purge_batch.h), which make the new files of many histories durable in one wait. At every instant
// the history file exists and holds either exactly its old contents or exactly the new ones. A
// failure before the new history is in place and durable leaves the history and its index exactly
// as they were, with no temporary file. Leftovers of an interrupted purge are recovered by the next
// one.
//
// The pack structure is the truth and the index a list derived from it: the boundaries of the
// packs come from their entries, and the new index lists their true positions.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/areas/area.h"
#include "config/config.h"
#include "platform/host.h"

namespace histsweep {

// What a purge kept, dropped, recovered and rewrote; for a dry run, what it would.
struct PurgeReport {
  std::uint32_t packsKept = 0;
  std::uint32_t packsDropped = 0;
  std::uint64_t bytesKept = 0;     // of the kept packs, headers included
  std::uint64_t bytesDropped = 0;  // of the dropped packs, and of a pack header cut short
  bool recovered = false;          // temporary files of an interrupted purge were found
  bool indexRebuilt = false;       // the index did not list the packs as they are
  bool historyRewritten = false;   // the history file was replaced
  // A kept pack begins 4 GiB or more into the new history, where the index's 4-byte offsets
  // cannot reach: the index holds the offset's low 32 bits and does not point at that pack.
  bool indexBeyondLimit = false;
  bool operator==(const PurgeReport&) const = default;
};

enum class PurgeOutcome {
  purged,   // the history holds the packs younger than the limit, the index lists them
  skipped,  // left alone: no dupe directory, no history file, or no index and a history that
            // cannot be understood
  failed,   // nothing changed (see error); or the purged files stand all the same: when the old
            // copy could not be removed at the very end (the purge is complete and that copy is
            // left for the next run), or with the reason durabilityUnknown
};

// Why a purge ended as it did: one reason for each outcome, so that a sysop can tell one skip
// or failure from another.
enum class PurgeReason {
  none,                // purged: the history holds the packs younger than the limit
  indexBeyondLimit,    // purged, but the index cannot point at the packs beyond 4 GiB
  noDupeDirectory,     // skipped: the configuration names no dupe directory
  noHistory,           // skipped: there is no history file
  noIndex,             // skipped: the history has no index, no interrupted purge left files, and
                       // the history cannot be understood (one that can is purged and given one)
  sharedFile,          // skipped: purged already at an earlier area that shares the history (set
                       // by the caller that walks the areas; purgeArea never gives it)
  notUnderstood,       // failed: the history or the index makes no sense
  symbolicLink,        // failed: the history or the index is a symbolic link
  notAFile,            // failed: a directory or a device where a file is needed
  nameReplaced,        // failed: another name took the place of one the purge worked on
  permission,          // failed: the host does not allow it (EACCES, EPERM)
  noSpace,             // failed: the disk or the quota is full (ENOSPC, EDQUOT)
  locked,              // failed: another process held the history's lock past the time allowed
  ioError,             // failed: any other failure of the host
  changedWhilePurged,  // failed: the history or an index was written without the history's lock
                       // while the purge worked (another size, or another file under its name);
                       // nothing was changed
  durabilityUnknown,   // failed: the purged files stand in place, but the directory sync that was
                       // to make that durable failed and they could not be taken back
  stopped,             // skipped: a stop signal ended the wait for the history's lock
                       // (Host::catchStopSignals); nothing was changed
};

// The files a purge touched, as the configuration writes their paths: the history, and every
// index of it in the order of dupeIndexNamesIn.
struct PurgeFiles {
  std::string history;
  std::vector<std::string> indexes;
  bool operator==(const PurgeFiles&) const = default;
};

struct PurgeResult {
  PurgeOutcome outcome = PurgeOutcome::skipped;
  Status error;  // for failed: the file and the system error
  // All zero for skipped; for failed only `recovered` may be set, except when the purged files
  // stand (see PurgeOutcome::failed).
  PurgeReport report;
  PurgeReason reason = PurgeReason::noDupeDirectory;
  PurgeFiles files;  // empty where there is no dupe directory
};

enum class PurgeMode {
  purge,   // carry the purge out
  dryRun,  // work out what the purge would do now, and do none of it
};

// How a purge is carried out.
struct PurgeOptions {
  PurgeMode mode = PurgeMode::purge;
  // The age limit in days; none: the area's dupeHistory (of the first area, for a shared history).
  std::optional<std::int32_t> dupeHistory;
  // How long the history's lock is waited for; none: as long as it takes, zero: not at all.
  std::optional<std::chrono::milliseconds> lockWait;
};

// Purges the area's dupe history against the host's clock: a pack is kept when its age (now
// minus its creation time, in seconds) is below purgeAgeLimit(dupeHistory), or when it was
// created after now. Neither the age nor the limit wraps: a limit longer than any age keeps
// every pack.
//
// A history or an index with a hole before its end (File::findHole), which no tosser leaves, is
// not understood: the purge fails with the files as they were, having read nothing past the hole.
// The history's size and the index's are taken once under the history's lock and no byte at or
// past them is read; a file that has another size, or is another file under its name, when the
// new files are to be put in place was written without the lock: the purge fails with
// changedWhilePurged and puts nothing in place.
//
// A dry run gives the outcome and the report that the purge would give on the files as they
// are, and creates, changes, locks for writing and removes nothing. It fails where the purge
// would fail before it writes (the files cannot be read or make no sense, a link, a hole, an
// immutable or append-only file or leftover), and, where the purge would write or tidy
// leftovers, where the system would refuse what it does as far as that can be asked without
// writing: names in the dupe directory that the user may not change or remove
// (Directory::mayChangeNames, Directory::mayRemoveName), an owner, group, mode, set-group-ID bit
// or extended attribute that a new file of the user's could not keep (Host::userRights). It
// fails then with the reason and the message the purge would give. A full disk, a failing device
// or a security module's refusal cannot show.
//
// The purge and the dry run wait for the history's lock as the options say. When another process
// keeps the lock longer, the outcome is failed with an error of the kind locked that names the
// history and the wait, and the history, its index and every other file are as they were, with
// no temporary file of the purge's own; only the leftovers of an interrupted purge may have been
// tidied before the wait (a symbolic link or other thing that is no regular file at a temporary
// name removed, a history that stood only under its temporary name put back under its own).
//
// Every name of the purge is reached through the dupe directory, opened once by the path the
// configuration gives (openDupeDirectory): a rename or a link put in place of the directory or of
// any directory above it while the purge works changes nothing it reaches. The new files are made
// durable by one sync of the dupe directory's file system, or each by itself where that does not
// serve or fails.
PurgeResult purgeArea(Host& host, const Config& config, const Area& area,
                      const PurgeOptions& options = {});

// The same, reaching the area's files through `dupeDirectory`, the configuration's dupe
// directory opened by openDupeDirectory, so that a run that purges many areas opens it once.
PurgeResult purgeArea(Host& host, Directory& dupeDirectory, const Area& area,
                      const PurgeOptions& options = {});

// The same for the dupe history that `areas` share (one or more areas whose dupe file names are
// the same; the history is named after the first), reached through `dupeDirectory`: every
// distinct index name of the areas (dupeIndexNamesIn) lists the kept packs when the purge is
// done. The indexes are written in the same commit as the history, each through its own
// temporary name, and each is recovered from an interrupted purge as one area's index is; an
// index name where no file stands is created, taking the history's attributes. A history none
// of whose indexes exists is purged like any other and given them, built from its own packs; it
// is skipped with noIndex only when it cannot be understood and no leftover is found. The
// report's indexRebuilt says that any of the indexes did not list the packs as they are. Every
// promise above holds for each index.
PurgeResult purgeSharedHistory(Host& host, Directory& dupeDirectory,
                               const std::vector<const Area*>& areas,
                               const PurgeOptions& options = {});

// Opens the dupe directory `path` (a symbolic link there is followed) for the purges of a run.
// One that cannot be opened gives a directory whose every call fails as the opening did
// (unopenedDirectory): a purge through it ends as one through the path would, with the same
// outcome, reason and message. Never null.
std::unique_ptr<Directory> openDupeDirectory(Host& host, const std::string& path);

// The age limit in seconds that a purge with `dupeHistory` days applies: dupeHistory read as an
// unsigned 32-bit number of days, times 86400, in 64-bit arithmetic, which never wraps. So a
// negative dupeHistory is a limit of more than 4 billion days, which keeps every pack.
std::uint64_t purgeAgeLimit(std::int32_t dupeHistory);

}  // namespace histsweep
