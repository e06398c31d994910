#include "dupes/history_lock.h"

#include <algorithm>
#include <cerrno>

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
Status openLocked(Host& host, const std::string& path, Open open, Named named,
                  std::unique_ptr<File>* file, HistoryLock lock,
                  std::optional<std::chrono::milliseconds> limit) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (limit) deadline = lockDeadline(host.monotonicNow(), *limit);
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    std::unique_ptr<File> opened;
    Status status = open(&opened);
    if (status.isOk()) status = lockHistory(host, *opened, lock, deadline);
    // A later attempt waited only what was left: the message names the whole wait.
    if (limit && status.isLocked()) return lockHeldElsewhere(path, *limit);
    FileId locked;
    if (status.isOk()) status = opened->identity(&locked);
    if (!status.isOk()) return status;
    FileId now;
    status = named(&now);
    if (status.isNotFound()) continue;  // the name was taken away while we waited
    if (!status.isOk()) return status;
    if (locked == now) {
      *file = std::move(opened);
      return Status::ok();
    }
  }
  return Status::systemError("locking " + hostPath(path) + " (the file kept being replaced)",
                             EAGAIN);
}

}  // namespace

Status openLockedHistory(Host& host, const std::string& path, FileMode mode,
                         std::unique_ptr<File>* file, HistoryLock lock,
                         std::optional<std::chrono::milliseconds> limit) {
  return openLocked(
      host, path, [&](std::unique_ptr<File>* opened) { return host.openFile(path, mode, opened); },
      [&](FileId* id) { return host.fileIdentity(path, id); }, file, lock, limit);
}

Status openLockedHistory(Host& host, Directory& directory, const std::string& name, FileMode mode,
                         std::unique_ptr<File>* file, HistoryLock lock,
                         std::optional<std::chrono::milliseconds> limit) {
  return openLocked(
      host, directoryEntryPath(directory.path(), name),
      [&](std::unique_ptr<File>* opened) { return directory.openFile(name, mode, opened); },
      [&](FileId* id) {
        NameInfo info;
        Status status = directory.lookUpName(name, &info);
        if (status.isOk() && info.kind == NameKind::none) {
          return Status::systemError(
              "looking up " + hostPath(directoryEntryPath(directory.path(), name)), ENOENT);
        }
        *id = info.id;
        return status;
      },
      file, lock, limit);
}

}  // namespace histsweep
