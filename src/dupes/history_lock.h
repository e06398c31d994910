// The advisory lock of a dupe history. Every writer of a history holds it while it writes: the
// tosser adding a pack, and the purge from its first read to the last change of the files. A
// purge puts its new history in place by exchanging names, so a writer that had to wait may hold
// the lock of a file that no longer stands under the name; it then opens the name again. The
// index is written only under the history's lock.
//
// The tosser's writers and lookups wait for the lock as long as it takes. A purge waits at most
// a limit, so that a process that hangs while it holds a history keeps only that area from
// being purged.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/host.h"

namespace histsweep {

// How often in a row the file under the name may be replaced before a writer gives up.
constexpr int kLockAttempts = 100;

enum class HistoryLock {
  writing,  // held alone: every writer of the history
  reading,  // shared with other readers; keeps writers out while it is held
};

// Opens `path` in `mode` and takes its lock, making sure that the file locked is the one the
// name stands for when the lock is held. Without `limit` it waits for the lock as long as it
// takes. With one it waits at most that long in all, every re-open included (a limit of zero
// or less tries each file once); when another holder keeps the lock so long it fails with the
// kind locked, naming `path` and the whole limit (lockHeldElsewhere), and *file is not set.
Status openLockedHistory(Host& host, const std::string& path, FileMode mode,
                         std::unique_ptr<File>* file, HistoryLock lock = HistoryLock::writing,
                         std::optional<std::chrono::milliseconds> limit = std::nullopt);

// The same for the history `name` in `directory`, opened and looked up again through it, never
// through a path; messages name the directory's path joined with the name.
Status openLockedHistory(Host& host, Directory& directory, const std::string& name, FileMode mode,
                         std::unique_ptr<File>* file, HistoryLock lock = HistoryLock::writing,
                         std::optional<std::chrono::milliseconds> limit = std::nullopt);

// A history opened and locked, and what its name stood for once the lock was held: the locked
// file itself, so that its size there is the file's size under the lock.
struct LockedHistory {
  std::unique_ptr<File> file;
  NameInfo atName;
};

// The same, giving what the name stood for under the lock too.
Status openLockedHistory(Host& host, Directory& directory, const std::string& name, FileMode mode,
                         HistoryLock lock, std::optional<std::chrono::milliseconds> limit,
                         LockedHistory* locked);

}  // namespace histsweep
