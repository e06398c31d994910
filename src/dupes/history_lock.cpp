#include "dupes/history_lock.h"

#include <cerrno>

#include "platform/host_path.h"

namespace histsweep {

Status openLockedHistory(Host& host, const std::string& path, FileMode mode,
                         std::unique_ptr<File>* file, HistoryLock lock) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    std::unique_ptr<File> opened;
    Status status = host.openFile(path, mode, &opened);
    if (status.isOk()) {
      status = lock == HistoryLock::writing ? opened->lock() : opened->lockShared();
    }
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
