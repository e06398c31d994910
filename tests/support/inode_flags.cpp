/*
 * Reads and changes a file's inode flags through ioctl calls on a descriptor opened just for that.
 */
#include "support/inode_flags.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace histsweep::testing {

long hostFlagsOf(const std::string& path) {
  // O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps a FIFO from blocking the open.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (descriptor < 0) return -1;
  int flags = 0;
  const bool read = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(descriptor);
  return read ? flags : -1;
}

bool changeFlag(const std::string& path, int bits, bool on) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (descriptor < 0) return false;
  int flags = 0;
  bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
  // FS_IOC_SETFLAGS replaces the whole set, so the flags just read are carried over.
  flags = on ? flags | bits : flags & ~bits;
  done = done && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(descriptor);
  return done;
}

}  // namespace histsweep::testing
