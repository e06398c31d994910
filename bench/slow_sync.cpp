// A model of slow storage (a spinning disk, an SD card) for bench/run, preloaded into both
// commands of a comparison:
//   LD_PRELOAD=build/default/bench/slow_sync.so SLOW_SYNC_MS=8 command...
// Every fsync, fdatasync, syncfs and sync first waits SLOW_SYNC_MS milliseconds (default 8; 0
// waits not at all), then does what the C library's call does and returns what it returns. A
// value that is not a whole number of milliseconds is said once on standard error and the
// default is waited instead.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr long kDefaultWaitMilliseconds = 8;

long waitMilliseconds() {
  const char* const text = std::getenv("SLOW_SYNC_MS");
  if (text == nullptr || *text == '\0') return kDefaultWaitMilliseconds;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 0) {
    std::fprintf(stderr,
                 "slow_sync: SLOW_SYNC_MS=%s is not a number of milliseconds; waiting %ld\n", text,
                 kDefaultWaitMilliseconds);
    return kDefaultWaitMilliseconds;
  }
  return value;
}

// The wait before every durability call; keeps errno as the caller left it.
void waitAsSlowStorage() {
  static const long milliseconds = waitMilliseconds();
  if (milliseconds == 0) return;
  const int savedErrno = errno;
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  errno = savedErrno;
}

// The C library's own definition of the call that this library stands in front of.
template <typename Function>
Function next(const char* name) {
  void* const found = dlsym(RTLD_NEXT, name);
  if (found == nullptr) {
    std::fprintf(stderr, "slow_sync: no %s after this library\n", name);
    std::abort();
  }
  return reinterpret_cast<Function>(found);
}

}  // namespace

extern "C" {

int fsync(int descriptor) {
  static const auto real = next<int (*)(int)>("fsync");
  waitAsSlowStorage();
  return real(descriptor);
}

int fdatasync(int descriptor) {
  static const auto real = next<int (*)(int)>("fdatasync");
  waitAsSlowStorage();
  return real(descriptor);
}

int syncfs(int descriptor) noexcept {
  static const auto real = next<int (*)(int)>("syncfs");
  waitAsSlowStorage();
  return real(descriptor);
}

void sync() noexcept {
  static const auto real = next<void (*)()>("sync");
  waitAsSlowStorage();
  real();
}

}  // extern "C"
