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

}  // namespace

Status openLockedHistory(Host& host, const std::string& path, FileMode mode,
                         std::unique_ptr<File>* file, HistoryLock lock,
                         std::optional<std::chrono::milliseconds> limit) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (limit) deadline = lockDeadline(host.monotonicNow(), *limit);
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    std::unique_ptr<File> opened;
    Status status = host.openFile(path, mode, &opened);
    if (status.isOk()) status = lockHistory(host, *opened, lock, deadline);
    // A later attempt waited only what was left: the message names the whole wait.
    if (limit && status.isLocked()) return lockHeldElsewhere(path, *limit);
    FileId locked;
    if (status.isOk()) status = opened->identity(&locked);
    if (!status.isOk()) return status;
    FileId named;
    status = host.fileIdentity(path, &named);
    if (status.isNotFound()) continue;  // the name was taken away while we waited
    if (!status.isOk()) return status;
    if (locked == named) {
      *file = std::move(opened);
      return Status::ok();
    }
  }
  return Status::systemError("locking " + hostPath(path) + " (the file kept being replaced)",
                             EAGAIN);
}

}  // namespace histsweep
