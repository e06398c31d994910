// One purge of one dupe history, from its first look at the names to its end: the files it
// replaces, the history's header, and what it found and did. Each step of the purge takes it in
// turn (purge_prepare.cpp, purge_scan.cpp, the run's own, purge_commit.cpp), and its result is
// made here.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "dupes/dupe_file.h"
#include "dupes/purge.h"
#include "dupes/purge_context.h"
#include "dupes/purged_file.h"

namespace histsweep::purging {

struct PurgeWork {
  PurgeWork(PurgeContext& purgeContext, PurgedFiles purgedFiles, std::int32_t ageLimitDays)
      : context(purgeContext),
        files(std::move(purgedFiles)),
        dupeHistory(ageLimitDays),
        now(purgeContext.host().now()) {}

  PurgeContext& context;
  PurgedFiles files;  // the history first, then every index of it
  const std::int32_t dupeHistory;
  const std::int64_t now;
  DupeHeader header;
  PurgeReport report;
  bool exchangesDurable = false;  // a directory sync made the commit's changes durable
  bool keptAsCommitted = false;   // a step of the commit could not be taken back

  PurgedFile& history() { return files.front(); }
  const PurgedFile& history() const { return files.front(); }
  std::span<PurgedFile> indexes() { return std::span<PurgedFile>(files).subspan(1); }
  std::span<const PurgedFile> indexes() const {
    return std::span<const PurgedFile>(files).subspan(1);
  }
  // Whether the scan found any file to be written anew, or an index to be removed.
  bool anyChange() const;
  // Whether a leftover of an interrupted purge stands at a temporary name.
  bool anyLeftover() const;
  // The bytes the new files hold.
  std::uint64_t bytesWritten() const;
};

// The results a purge ends with. The files stay open, and locked, until the work is destroyed;
// a failure closes them at once.
PurgeResult skippedPurge(PurgeWork& work, PurgeReason reason);
PurgeResult purgedPurge(PurgeWork& work);
// Removes what the purge wrote under the temporary names and keeps every other file there (a
// leftover it has not replaced may be the only copy of a file; an old copy the commit could not
// take back stands beside the new file). Where the purged files stand all the same, the report
// tells what the purge did, with the reason durabilityUnknown while the commit is not durable,
// and the message names what stands.
PurgeResult failedPurge(PurgeWork& work, Status error);

// The reason of a failure, by its kind.
PurgeReason reasonOf(const Status& error);
// The paths of the history and every index, as the configuration writes them.
PurgeFiles filesOf(const PurgeContext& context, const PurgedFiles& files);

}  // namespace histsweep::purging
