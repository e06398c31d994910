/*
 * Makes and inspects sparse files through direct Linux system calls, each function opening the
 * path afresh or looking it up by name, so no descriptor outlives a call. Failures mostly become
 * exceptions carrying the errno text, while answers that depend on what the file system supports
 * come back as false or an empty optional, which lets a test tell the two apart.
 */
#include "support/sparse_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace histsweep::testing {
namespace {

constexpr unsigned long kExt4Magic = 0xEF53;  // EXT4_SUPER_MAGIC, shared with ext2 and ext3

// Reads errno when called, so callers that close a descriptor first must put the saved value back.
[[noreturn]] void fail(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

bool writeSparseFile(const std::string& path, const std::vector<FilePiece>& pieces,
                     std::uint64_t size) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) fail("creating", path);
  for (const FilePiece& piece : pieces) {
    const ssize_t put = ::pwrite(descriptor, piece.bytes.data(), piece.bytes.size(),
                                 static_cast<off_t>(piece.offset));
    if (put != static_cast<ssize_t>(piece.bytes.size())) {
      // A short write sets no errno, so EIO stands in for it. The value is kept in a local because
      // close may overwrite errno.
      const int error = put < 0 ? errno : EIO;
      ::close(descriptor);
      if (error == EFBIG || error == EINVAL) return false;
      errno = error;
      fail("writing", path);
    }
  }
  // Sets the exact length whatever the pieces reached: a 3-byte piece at 4096 leaves 4099 bytes,
  // and a size of 10000 extends that with an unwritten tail. A smaller size would cut pieces off.
  if (::ftruncate(descriptor, static_cast<off_t>(size)) != 0) {
    const int error = errno;
    ::close(descriptor);
    if (error == EFBIG || error == EINVAL) return false;
    errno = error;
    fail("sizing", path);
  }
  if (::close(descriptor) != 0) fail("closing", path);
  return true;
}

bool takesLessRoomThanItsSize(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) fail("looking up", path);
  // st_blocks counts 512-byte units whatever the file system's block size: 8 blocks are 4096
  // bytes, less than a size of 1048576, so the result is true.
  return static_cast<std::uint64_t>(info.st_blocks) * 512 <
         static_cast<std::uint64_t>(info.st_size);
}

bool allocateUnwritten(const std::string& path, std::uint64_t offset, std::uint64_t length) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) fail("opening", path);
  const bool allocated =
      ::fallocate(descriptor, 0, static_cast<off_t>(offset), static_cast<off_t>(length)) == 0;
  ::close(descriptor);
  return allocated;
}

std::optional<std::uint64_t> firstHoleOf(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) fail("opening", path);
  // The end of a file counts as a hole, so a file without gaps gives its size.
  const off_t hole = ::lseek(descriptor, 0, SEEK_HOLE);
  ::close(descriptor);
  if (hole < 0) return std::nullopt;
  return static_cast<std::uint64_t>(hole);
}

std::string readBytesUncached(const std::string& path, std::uint64_t offset, std::size_t count) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) fail("opening", path);
  // No read-ahead: only the pages read come into the cache, and they go again below.
  ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_RANDOM);
  std::string bytes(count, '\0');
  const ssize_t got = ::pread(descriptor, bytes.data(), count, static_cast<off_t>(offset));
  // Saved before the clean-up calls, so that a failed read is reported with its own error.
  const int error = errno;
  ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
  ::close(descriptor);
  errno = error;
  if (got < 0) fail("reading", path);
  // Near the end of the file pread gives fewer bytes, and past it none; the string shrinks to
  // match.
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

bool onExt4(const std::string& path) {
  struct statfs info;
  if (::statfs(path.c_str(), &info) != 0) fail("looking at the file system of", path);
  return static_cast<unsigned long>(info.f_type) == kExt4Magic;
}

}  // namespace histsweep::testing
