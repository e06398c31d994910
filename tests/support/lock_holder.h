// Another holder of a file's advisory lock, as a tosser that hangs while it writes a history
// would be: an open file description of its own, so that the lock keeps out every other one,
// of this process too.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "platform/host.h"

namespace histsweep::testing {

class LockHolder {
 public:
  // Opens the file the file system names `path` and takes its lock of `kind`, waiting for it;
  // a file that cannot be opened or locked fails the test and holds nothing.
  LockHolder(const std::string& path, LockKind kind);
  // Lets go of the lock, waiting first for a release under way.
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Whether the lock was taken; not to be asked while a release is under way.
  bool holds() const { return descriptor_ >= 0; }
  // Lets go of the lock `delay` from now, on a thread of its own, and returns at once.
  void releaseAfter(std::chrono::milliseconds delay);

 private:
  int descriptor_ = -1;
  std::thread releaser_;
};

// Whether another open file description could take the lock of `path` of `operation` (LOCK_SH
// or LOCK_EX) at once, without waiting: what a lock held elsewhere keeps out.
bool lockFree(const std::string& path, int operation);

}  // namespace histsweep::testing
