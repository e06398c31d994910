#include "platform/lock_wait.h"

#include <cerrno>
#include <cstdio>

#include "platform/host_path.h"

namespace histsweep {
namespace {

// "60 seconds", "1 second", "1.5 seconds", "0.25 seconds": whole seconds as a whole number, a
// fraction to the millisecond without its trailing zeros.
std::string secondsText(std::chrono::milliseconds duration) {
  const long long milliseconds = duration.count();
  const long long whole = milliseconds / 1000;
  long long fraction = milliseconds % 1000;
  if (fraction == 0) return std::to_string(whole) + (whole == 1 ? " second" : " seconds");
  int digits = 3;
  while (fraction % 10 == 0) {
    fraction /= 10;
    --digits;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%0*lld seconds", whole, digits, fraction);
  return text;
}

}  // namespace

Status lockHeldElsewhere(const std::string& path, std::chrono::milliseconds waited) {
  if (waited <= std::chrono::milliseconds::zero()) {
    return Status::locked("another process holds the lock of " + hostPath(path));
  }
  return Status::locked("waited " + secondsText(waited) + " for the lock of " + hostPath(path) +
                        ", which another process holds");
}

std::chrono::steady_clock::time_point lockDeadline(std::chrono::steady_clock::time_point start,
                                                   std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  if (limit <= std::chrono::milliseconds::zero()) return start;
  // Compared in milliseconds, which hold any span of the clock, so that nothing overflows.
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - start);
  if (limit >= left) return Clock::time_point::max();
  return start + limit;
}

Status lockWaitStopped(const std::string& path) {
  return Status::stopped("waiting for the lock of " + hostPath(path) + " ended by a stop signal");
}

Status lockKeptBeingReplaced(const std::string& path) {
  return hostFailure("locking", path + " (the file kept being replaced)", EAGAIN);
}

}  // namespace histsweep
