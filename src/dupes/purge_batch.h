// The purges of a walk over many areas, committed in batches. Each purge of a batch writes its
// new files under their temporary names and keeps its history locked; then one wait makes every
// new file of the batch durable (Directory::syncFileSystem), the new files take the old ones'
// places, one directory sync makes every exchange durable, and the locks are let go. So a walk
// pays two waits of the storage per batch where purging area by area pays three per area.
//
// Every promise of purgeArea holds for every history of a batch on its own: after a crash or a
// power loss at any moment the history is the old file or the purged one; a history that fails
// leaves its files as they were while the others go on; a result that says purged is given only
// once that history's exchange is durable.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "config/areas/area.h"
#include "dupes/purge.h"
#include "platform/host.h"

namespace histsweep {

// The most histories a batch takes in, and the most bytes their purges may write (or, for those
// that write nothing while the batch holds locks, read) before the batch is committed. A tosser
// that waits for the lock of a history in a batch waits for the purges of the batch and two waits
// of the storage. On this machine's disk a batch of 1,024 small histories takes about a third of
// a second; a quarter of that size pays a second and a half more for 20,000 histories on storage
// that waits 8 ms a sync, four times the size gains a fifth of that and holds locks four times
// as long. 16 MiB is a second and a half of writing on an SD card; a larger history is a batch of
// its own.
inline constexpr std::size_t kBatchHistories = 1024;
inline constexpr std::uint64_t kBatchBytes = std::uint64_t{16} << 20;

struct PurgeBatchBounds {
  std::size_t histories = kBatchHistories;
  std::uint64_t bytes = kBatchBytes;
  // The most files the purges of the batch hold open at once.
  std::size_t openFiles = 256;
};

// The bounds of a process whose soft limit of open files is `openFileLimit`: the batch holds at
// most a quarter of them, so that the rest of the process never runs short.
PurgeBatchBounds purgeBatchBounds(std::uint64_t openFileLimit);

// How the purges of a batch are carried out.
struct PurgeBatchOptions {
  PurgeMode mode = PurgeMode::purge;
  // How long the first purge of a batch waits for its history's lock (PurgeOptions::lockWait).
  std::optional<std::chrono::milliseconds> lockWait;
  PurgeBatchBounds bounds;
  // Runs after each run of results given, before the batch goes on: a caller that prints them
  // flushes its output here, so that whoever reads it sees how far the walk got, also while a
  // purge then waits for its lock.
  std::function<void()> resultsGiven;
};

// The purges of one walk, reaching every file through `dupeDirectory` (openDupeDirectory). A purge
// joins the batch when it has new files to put in place; one that writes nothing (nothing to
// drop, skipped, failed before it writes, and every dry run) is over at once; while the batch
// holds locks it still counts as one of its histories. A batch is committed once it reaches its
// bounds of histories or bytes, before one more purge would take its open files past their bound,
// and at commit(). A purge waits for its history's lock only while the batch holds none: one whose
// lock is not free at once while the batch holds others is purged alone right after the batch is
// committed, waiting for the lock as purgeArea does. The purges of a batch find the names of the
// dupe directory in one listing of it, read when the batch begins.
//
// Each purge's `done` is given its result, exactly once, in the order the purges were added, as
// soon as it and every purge added before it are over: for a purge of the batch, after the batch
// is committed and its locks are let go, and always before a purge begins to wait for its lock.
class PurgeBatch {
 public:
  using Done = std::function<void(const PurgeResult& result)>;

  PurgeBatch(Host& host, Directory& dupeDirectory, const PurgeBatchOptions& options);
  // Commits what is still pending, as commit() does.
  ~PurgeBatch();
  PurgeBatch(const PurgeBatch&) = delete;
  PurgeBatch& operator=(const PurgeBatch&) = delete;

  // Purges the dupe history that `areas` share (one or more areas whose dupe file names are the
  // same, as purgeSharedHistory takes them), with the age limit `dupeHistory` days; `done` is
  // given its result.
  void add(const std::vector<const Area*>& areas, std::int32_t dupeHistory, Done done);

  // Commits the batch, purges those that wait for their lock, and gives every result not given
  // yet.
  void commit();

 private:
  class Pending;
  class Purges;

  // Starts the purge: it joins the batch, is over, or waits for its lock to be purged alone.
  void start(Pending& pending);
  // Commits the purges that joined the batch, then purges alone those that wait for a lock.
  void commitBatch();
  // Commits the purges that joined the batch.
  void commitJoined();
  // Gives the results that are over, in order.
  void giveResults();

  Directory& directory_;
  const PurgeBatchOptions options_;
  std::unique_ptr<Purges> purges_;
  std::deque<std::unique_ptr<Pending>> pending_;  // in the order added, none given yet
  // Of the batch, since its first purge joined: the histories taken in, the bytes written or
  // read, the files held open by those that joined.
  std::size_t histories_ = 0;
  std::uint64_t bytes_ = 0;
  std::size_t openFiles_ = 0;
};

}  // namespace histsweep
