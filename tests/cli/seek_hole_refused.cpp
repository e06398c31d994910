// Preloaded into a run of histSweep: a host whose file systems refuse every search for a hole
// (lseek's SEEK_HOLE fails with EINVAL, as a FUSE server may answer), as no file system of this
// machine does. Every refusal appends a line to the file HISTSWEEP_TEST_SEEK_HOLE_LOG names, so
// that a test knows the refusal was met. Every other lseek is the system's.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using Lseek = off_t (*)(int, off_t, int);

off_t refusedOrPassedOn(const char* name, int descriptor, off_t offset, int whence) {
  if (whence == SEEK_HOLE) {
    if (const char* log = std::getenv("HISTSWEEP_TEST_SEEK_HOLE_LOG")) {
      const int out = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
      if (out >= 0) {
        static const char kLine[] = "SEEK_HOLE refused\n";
        [[maybe_unused]] const ssize_t written = ::write(out, kLine, sizeof kLine - 1);
        ::close(out);
      }
    }
    errno = EINVAL;
    return -1;
  }
  static const auto next = reinterpret_cast<Lseek>(::dlsym(RTLD_NEXT, name));
  return next(descriptor, offset, whence);
}

}  // namespace

extern "C" {
off_t lseek(int descriptor, off_t offset, int whence) {
  return refusedOrPassedOn("lseek", descriptor, offset, whence);
}
off_t lseek64(int descriptor, off_t offset, int whence) {
  return refusedOrPassedOn("lseek64", descriptor, offset, whence);
}
}
