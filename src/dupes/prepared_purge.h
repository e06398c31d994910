// A purge in the order of its steps, each step a type whose methods are the only next ones:
// preparePurge looks, recovers, locks, scans and writes, and gives the result of a purge that is
// over, or a PreparedPurge, whose new files stand under their temporary names with the history
// locked; exchanged, it is an ExchangedPurge; completed, taken back or abandoned, a
// FinishedPurge, which gives the result and lets go of the locks when it is destroyed.
// commitTogether carries any number of prepared purges through those steps together: the
// entry points of one area and the batches of a walk are built on it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "config/areas/area.h"
#include "dupes/dupe_file_names.h"
#include "dupes/purge.h"
#include "dupes/purge_context.h"

namespace histsweep::purging {

struct PurgeWork;

// The dupe history that one or more areas share, with every index of it, by their names in the
// dupe directory, the age limit to purge it with and how long to wait for its lock.
struct PurgeTarget {
  DupeFileNames names;
  std::vector<DupeIndexNames> indexes;
  std::int32_t dupeHistory = 0;
  std::optional<std::chrono::milliseconds> lockWait;
};
// The target of `areas`, whose dupe file names are the same (named after the first), with the
// age limit and lock wait of `options` (the first area's limit where it gives none).
PurgeTarget purgeTargetOf(const std::vector<const Area*>& areas, const PurgeOptions& options);

class FinishedPurge {
 public:
  explicit FinishedPurge(PurgeResult result, std::unique_ptr<PurgeWork> work = nullptr);
  FinishedPurge(FinishedPurge&&) noexcept;
  FinishedPurge& operator=(FinishedPurge&&) noexcept;
  ~FinishedPurge();

  const PurgeResult& result() const { return result_; }

 private:
  PurgeResult result_;
  std::unique_ptr<PurgeWork> work_;  // its files, open and locked until this is destroyed
};

class ExchangedPurge {
 public:
  explicit ExchangedPurge(std::unique_ptr<PurgeWork> work);
  ExchangedPurge(ExchangedPurge&&) noexcept;
  ExchangedPurge& operator=(ExchangedPurge&&) noexcept;
  ~ExchangedPurge();

  // Once a directory sync made every exchange durable: removes the old copies.
  FinishedPurge complete() &&;
  // The directory sync that was to make the exchanges durable failed with `directorySync`:
  // takes every exchange back as far as it can, the directory not synced.
  FinishedPurge takeBack(const Status& directorySync) &&;

 private:
  std::unique_ptr<PurgeWork> work_;
};

class PreparedPurge {
 public:
  explicit PreparedPurge(std::unique_ptr<PurgeWork> work);
  PreparedPurge(PreparedPurge&&) noexcept;
  PreparedPurge& operator=(PreparedPurge&&) noexcept;
  ~PreparedPurge();

  // The bytes its new files hold.
  std::uint64_t bytesWritten() const;
  // The files it holds open until it is over: the history and its new file, and for each index
  // the old file and the new.
  std::size_t openFiles() const;
  static std::size_t openFilesAtMost(std::size_t indexes) { return 2 + 2 * indexes; }

  // Makes each new file durable by itself, for a file system whose own sync does not serve; a
  // failure names the file.
  Status syncEachNewFile();
  // Closes the new indexes (learning of a failure to write them), refuses a file the purge read
  // that has changed since, and puts every new file in place by exchanging names, the directory
  // not yet synced. A failure takes every step back and finishes the purge.
  std::variant<FinishedPurge, ExchangedPurge> exchange() &&;
  // Gives the purge up with `error` before anything is put in place.
  FinishedPurge abandon(Status error) &&;

 private:
  std::unique_ptr<PurgeWork> work_;
};

// Everything before the commit, for the history of `target`: gives the result of a purge that
// is over (skipped, failed, a dry run, or nothing to put in place), or the prepared purge.
using Prepared = std::variant<PurgeResult, PreparedPurge>;
Prepared preparePurge(PurgeContext& context, const PurgeTarget& target);

// Commits `purges`, all in `directory`, together: one sync of the file system for every new file
// (each file by itself where that does not serve or fails, a failure failing that purge alone),
// every purge's exchanges, one directory sync, then each completed, or, when that sync failed,
// taken back (and the directory synced once more). The results in the order of `purges`.
std::vector<FinishedPurge> commitTogether(Directory& directory, std::vector<PreparedPurge> purges);

}  // namespace histsweep::purging
