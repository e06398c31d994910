/*
 * Takes flock locks through descriptors opened here, so that they conflict with locks held
 * elsewhere in the same process. The holder's lock lasts until its descriptor is closed, by the
 * destructor or by the thread that releaseAfter() starts.
 */
#include "support/lock_holder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace histsweep::testing {

bool lockFree(const std::string& path, int operation) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool free = descriptor >= 0 && ::flock(descriptor, operation | LOCK_NB) == 0;
  // Closing also drops the lock the probe may have won.
  if (descriptor >= 0) ::close(descriptor);
  return free;
}

LockHolder::LockHolder(const std::string& path, LockKind kind) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    ADD_FAILURE() << "opening " << path << ": " << std::strerror(errno);
    return;
  }
  int locked = 0;
  do {
    locked = ::flock(descriptor, kind == LockKind::exclusive ? LOCK_EX : LOCK_SH);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    ADD_FAILURE() << "locking " << path << ": " << std::strerror(errno);
    ::close(descriptor);
    return;
  }
  descriptor_ = descriptor;
}

LockHolder::~LockHolder() {
  // Joined first, since the thread uses descriptor_ and closes it itself.
  if (releaser_.joinable()) releaser_.join();
  if (descriptor_ >= 0) ::close(descriptor_);
}

void LockHolder::releaseAfter(std::chrono::milliseconds delay) {
  // Assigning to a joinable std::thread would call std::terminate.
  if (releaser_.joinable()) releaser_.join();
  releaser_ = std::thread([this, delay] {
    std::this_thread::sleep_for(delay);
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
  });
}

}  // namespace histsweep::testing
