// One purge of one dupe history, from the first look at its names to the result. Its steps lie in
// files of their own: reading the old files (purge_read.h), writing the new ones under their
// temporary names (purge_write.h), the commit of one history that puts them in place
// (purge_commit.cpp), the commit of a batch of histories that makes them durable together
// (purge_batch.cpp), and what a dry run asks instead of writing (purge_predict.cpp); purge.cpp
// looks at the names, recovers what an interrupted purge left, scans the history and gives the
// result.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dupes/dupe_file.h"
#include "dupes/dupe_file_names.h"
#include "dupes/purge.h"
#include "dupes/purge_read.h"
#include "dupes/purge_write.h"
#include "platform/host.h"

namespace histsweep::purging {

// The reason of a failure of the host, by its kind and its system error. A refusal says its own
// reason where the purge refuses.
PurgeReason hostFailureReason(const Status& error);

// One purge of one dupe history and every index of it: an area's, or those of the areas that
// share the history. A dry run takes every decision of the purge on the same path, from the
// files as they are, and carries out none of them: where the purge would first put a leftover
// back under its own name, the dry run reads it under the name it has, and it writes, renames
// and removes nothing. It reads the history under the lock that readers share, so that it sees
// no pack half written and leaves other readers alone.
class Purge {
 public:
  // `names` are the history's names inside `directory`, without the directory, and `indexes`
  // the names of every index of it (at least one), each written in the same commit.
  Purge(Host& host, Directory& directory, DupeFileNames names,
        const std::vector<DupeIndexNames>& indexes, std::int32_t dupeHistory, bool dryRun,
        std::optional<std::chrono::milliseconds> lockWait)
      : host_(host),
        directory_(directory),
        names_(std::move(names)),
        indexes_(indexes.begin(), indexes.end()),
        dupeHistory_(dupeHistory),
        now_(host.now()),
        dryRun_(dryRun),
        lockWait_(lockWait),
        historySource_(names_.history) {}

  // Everything before the commit: looks at the names, recovers leftovers, takes the history's
  // lock (waiting at most the lockWait given), scans and writes the new files under their
  // temporary names, with their attributes, the new history locked. Gives the result when the
  // purge is over here: skipped, failed, a dry run, or nothing to put in place (leftovers are
  // tidied then). Gives nothing when new files wait to be made durable and put in place: the
  // commit's steps below, in their order.
  std::optional<PurgeResult> prepare();

  // The files a purge of a history with `indexes` indexes holds open at most until it is over:
  // the history and its new file, and for each index the old file and the new.
  static std::size_t openFilesAtMost(std::size_t indexes) { return 2 + 2 * indexes; }
  // The bytes the purge wrote (prepare).
  std::uint64_t bytesWritten() const;

  // Makes each new file durable by itself, for a file system whose own sync does not serve; a
  // failure names the file.
  Status syncEachNewFile();
  // Closes the new index files once they are durable, learning of a failure to write them.
  Status closeNewIndexes();
  // Puts every new file in place, each by exchanging names with the old one, the directory not
  // yet synced. On failure every step is taken back, and the purge must then end with failed().
  Status exchange();
  // Takes back the exchanges, the directory not synced; the purge must then end with failed().
  void takeBack();
  // Once the exchanges are durable: removes the old copies and gives the result.
  PurgeResult complete();
  // Ends the purge with `error`, removing the new files that stand under the temporary names.
  // Where the purged files stand in place all the same (their old copies could not all be taken
  // back, or the file system replaced without keeping them), it reports what the purge did, with
  // the error's reason once the commit is durable and durabilityUnknown before, and the message
  // names what stands.
  PurgeResult failed(Status error);
  // Ends the purge after the directory sync that was to make its exchanges durable failed with
  // `directorySync`, and takeBack(): failed(), naming the new files.
  PurgeResult notMadeDurable(const Status& directorySync);

 private:
  // The paths of the new files that the commit puts in place, joined by ", ".
  std::string newFilePaths() const;
  struct Index;
  // A change of the directory that the purge can undo until it is complete.
  struct Step {
    Index* owner;   // the index whose names it changed; none for the history's
    bool exchange;  // exchanged `a` and `b`; otherwise renamed `a` to `b`
    std::string a, b;
    FileId atA, atB;  // the files the step left at `a` (for an exchange) and at `b`
  };

  // One index of the history, with what the purge knows of its two names and writes to it.
  struct Index {
    explicit Index(const DupeIndexNames& names)
        : name(names.index), temporaryName(names.temporaryIndex), source(name) {}
    const std::string name;
    const std::string temporaryName;
    // The name it is read from: its own, except in a dry run that finds it only under its
    // temporary name.
    std::string source;
    bool exists = false;
    bool temporaryExists = false;  // a regular file stands at the temporary name
    // The files that stood at the two names when the purge last looked.
    FileId id;
    FileId temporaryId;
    std::uint32_t temporaryFlags = 0;  // the immutable and append-only flags at the temporary name
    // The temporary name holds a file this purge wrote or displaced, which it removes on failure.
    bool wroteTemporary = false;
    // The commit moved the old index to the temporary name and has removed it since.
    bool oldCopyRemoved = false;
    bool wroteBeforeCommit = false;  // wroteTemporary as the commit began
    bool inPlace = false;        // the commit put the new index in place (or moved the old aside)
    std::unique_ptr<File> file;  // the old index, open from the scan to the end
    std::uint64_t size = 0;      // of the old index, taken once it was opened
    std::unique_ptr<IndexOutput> output;
    std::optional<IndexCheck> check;  // of the old index against the packs, from the scan on
    bool changes = false;
  };

  Status look();
  // Looks at `name`, a temporary one or not; `flags`, when given, takes its immutable and
  // append-only flags (NameInfo::inodeFlags).
  Status lookAt(const std::string& name, bool temporary, bool* exists, FileId* id,
                std::uint32_t* flags = nullptr);
  bool anyIndex() const;
  bool anyTemporaryIndex() const;
  // Whether the scan found the history or an index to be written anew.
  bool anyChange() const;
  Status installHistory();
  Status recoverIndexes();
  Status moveBack(const std::string& temporary, const std::string& target, const FileId& id);
  // A refusal when `flags`, the inode flags of what `named` names, forbid the purge to do what it
  // `must` (chattr +i, +a), naming it; or ok.
  Status refuseFlags(std::uint32_t flags, const std::string& named, const char* must);
  // The dupe directory's inode flags, read once.
  Status directoryFlags(std::uint32_t* flags);
  std::string dupeDirectoryNamed() const;
  // The leftover at `name`, whose immutable and append-only flags are `flags`, is about to be
  // removed or put back under its own name: a refusal when it or the dupe directory forbids it;
  // for a dry run, also the failure the system would give (Directory::mayChangeNames,
  // Directory::mayRemoveName). The purge and the dry run ask it at the same points.
  Status refuseTidying(const std::string& name, std::uint32_t flags);
  // refuseTidying for every leftover that stands at a temporary name after the recovery.
  Status refuseTidyingLeftovers();
  Status refuseUnchangeable();
  // Opens the old index `index` and takes its size, the only one the purge uses.
  Status openIndex(Index& index);
  Status scan();
  // Refuses to put the new files in place when a file the purge read is no longer the size it
  // took under the lock, or no longer the file its name stands for: something wrote it without
  // the history's lock.
  Status refuseChangedFiles();
  Status writeTemporaryFiles();
  // Notes what the temporary names hold as the commit begins, for undo() to give back.
  void beginCommit();
  // After the exchanges are durable: removes the old indexes' copies, then the old history's.
  Status removeOldCopies();
  // The result of a commit that ended with `status`.
  PurgeResult committed(Status status);
  // `owner` is the index whose file it is; none for the history.
  Status swapIn(Index* owner, const std::string& temporary, const std::string& target,
                bool targetExists, const FileId& id, const FileId& targetId, bool* oldCopyKept);
  // Whether the regular file `id` stands at `name`.
  bool stands(const std::string& name, const FileId& id);
  // Leaves the names of `step` as the commit left them, to be kept when the purge fails.
  void keepAsCommitted(const Step& step);
  // Whether the files that the purge put in place stand there: the new history, or, where the
  // history was not rewritten, every new index.
  bool purgedFilesStand() const;
  // What stands after a commit that could not all be taken back, for the failure's message.
  std::string whatStands() const;
  Status expectAt(const std::string& path, const FileId& id);
  // Takes back the steps of the commit, syncing the directory afterwards when `sync` says so.
  void undo(bool sync);
  void restoreOldCopy(Index& index);
  void noteWrittenFiles();
  Status refuse(PurgeReason reason, std::string why);
  // A failure of the history's reader, whose refusal is the history's change while it was purged.
  Status readFailure(Status status);
  // A dry run's questions in place of the writes it does not make (purge_predict.cpp): each gives
  // the failure the purge would meet when it writes, where that can be known without writing.
  // Whether the user may change names in the dupe directory, asked once.
  Status predictNameChanges();
  // After the scan: the names the purge would change and the files it would write.
  Status predictWrites();
  // Whether a new file made in the dupe directory could take the owner, group, extended
  // attributes and mode of `model`, the file it would replace under the name `target`.
  Status predictKeptAttributes(File& model, const std::string& target);
  // The path of the name in the dupe directory, as the configuration writes it.
  std::string pathOf(const std::string& name) const {
    return directoryEntryPath(directory_.path(), name);
  }
  PurgeReason reasonOf(const Status& error) const;
  PurgeResult skipped(PurgeReason reason) const;
  PurgeResult purged() const;

  Host& host_;
  Directory& directory_;        // every name of the purge is reached through it
  const DupeFileNames names_;   // of the history; its indexes are in indexes_
  std::vector<Index> indexes_;  // never resized: the outputs refer to the names
  const std::int32_t dupeHistory_;
  const std::int64_t now_;
  const bool dryRun_;
  const std::optional<std::chrono::milliseconds> lockWait_;  // none: wait as long as it takes
  // The name the history is read from: its own, except in a dry run that finds it only under
  // its temporary name.
  std::string historySource_;

  bool historyExists_ = false;
  bool temporaryHistoryExists_ = false;  // a regular file stands at the name
  // The files that stood at the two names when the purge last looked.
  FileId historyId_;
  FileId temporaryHistoryId_;
  std::uint32_t temporaryHistoryFlags_ = 0;      // the immutable and append-only flags there
  std::optional<std::uint32_t> directoryFlags_;  // the dupe directory's, once read
  // The temporary name holds a file this purge wrote or displaced, which it removes on failure.
  bool wroteTemporaryHistory_ = false;

  std::unique_ptr<File> history_;         // open and locked from before the first read to the end
  FileId lockedHistoryId_;                // the file history_ is
  std::uint64_t historySize_ = 0;         // taken once the lock was held; the only one used
  std::unique_ptr<File> newHistoryLock_;  // the new history, locked before it is put in place
  DupeHeader header_;
  std::unique_ptr<HistoryOutput> historyOutput_;
  bool historyChanges_ = false;
  std::vector<Step> steps_;
  bool wroteHistoryBefore_ = false;  // wroteTemporaryHistory_ as the commit began
  bool committing_ = false;          // the commit began
  bool historyInPlace_ = false;      // the commit put the new history in place
  bool exchangesDurable_ = false;    // a directory sync made the commit's changes durable
  bool keptAsCommitted_ = false;     // a step of the commit could not be taken back
  PurgeReport report_;
  PurgeReason refusal_ = PurgeReason::ioError;  // why the purge last refused to go on
  bool sawNotAFile_ = false;           // the history or the index is a directory, a FIFO, a device
  std::optional<Status> nameChanges_;  // a dry run's answer of predictNameChanges, once asked
  // What a new file of the user's is given in the dupe directory, and what the user may give
  // it: a dry run's answers, asked once, at its first predictKeptAttributes.
  struct NewFileRights {
    UserRights user;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
  };
  std::optional<NewFileRights> newFileRights_;
};

}  // namespace histsweep::purging
