#include "dupes/history_lock.h"

#include <algorithm>

#include "platform/host_path.h"
#include "platform/lock_wait.h"

namespace histsweep {
namespace {

// Takes the lock of `file`, waiting as long as it takes or until `deadline`.
Status lockHistory(Host& host, File& file, HistoryLock lock,
                   const std::optional<std::chrono::steady_clock::time_point>& deadline) {
  if (!deadline) return lock == HistoryLock::writing ? file.lock() : file.lockShared();
  const auto left = std::max(
      std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - host.monotonicNow()),
      std::chrono::milliseconds::zero());
  return file.lockWithin(lock == HistoryLock::writing ? LockKind::exclusive : LockKind::shared,
                         left);
}

// Opens the file with `open` and takes its lock until the file locked is the one that `named`
// finds under the name (notFound: none is); `path` names the file in messages.
template <typename Open, typename Named>
Status openLocked(Host& host, const std::string& path, Open open, Named named, HistoryLock lock,
                  std::optional<std::chrono::milliseconds> limit, LockedHistory* locked) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (limit) deadline = lockDeadline(host.monotonicNow(), *limit);
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    std::unique_ptr<File> opened;
    Status status = open(&opened);
    if (status.isOk()) status = lockHistory(host, *opened, lock, deadline);
    // A later attempt waited only what was left: the message names the whole wait.
    if (limit && status.isLocked()) return lockHeldElsewhere(path, *limit);
    FileId id;
    if (status.isOk()) status = opened->identity(&id);
    if (!status.isOk()) return status;
    NameInfo now;
    status = named(&now);
    if (status.isNotFound()) continue;  // the name was taken away while we waited
    if (!status.isOk()) return status;
    if (now.id == id) {
      *locked = LockedHistory{std::move(opened), now};
      return Status::ok();
    }
  }
  return lockKeptBeingReplaced(path);
}

}  // namespace

Status openLockedHistory(Host& host, const std::string& path, FileMode mode,
                         std::unique_ptr<File>* file, HistoryLock lock,
                         std::optional<std::chrono::milliseconds> limit) {
  LockedHistory locked;
  Status status = openLocked(
      host, path, [&](std::unique_ptr<File>* opened) { return host.openFile(path, mode, opened); },
      [&](NameInfo* info) {
        info->kind = NameKind::regularFile;
        return host.fileIdentity(path, &info->id);
      },
      lock, limit, &locked);
  if (status.isOk()) *file = std::move(locked.file);
  return status;
}

Status openLockedHistory(Host& host, Directory& directory, const std::string& name, FileMode mode,
                         HistoryLock lock, std::optional<std::chrono::milliseconds> limit,
                         LockedHistory* locked) {
  return openLocked(
      host, directoryEntryPath(directory.path(), name),
      [&](std::unique_ptr<File>* opened) { return directory.openFile(name, mode, opened); },
      [&](NameInfo* info) {
        Status status = directory.lookUpName(name, info);
        if (status.isOk() && info->kind == NameKind::none) {
          return Status::systemErrorOfKind(
              "looking up " + hostPath(directoryEntryPath(directory.path(), name)),
              Status::Kind::notFound);
        }
        return status;
      },
      lock, limit, locked);
}

Status openLockedHistory(Host& host, Directory& directory, const std::string& name, FileMode mode,
                         std::unique_ptr<File>* file, HistoryLock lock,
                         std::optional<std::chrono::milliseconds> limit) {
  LockedHistory locked;
  Status status = openLockedHistory(host, directory, name, mode, lock, limit, &locked);
  if (status.isOk()) *file = std::move(locked.file);
  return status;
}

}  // namespace histsweep
