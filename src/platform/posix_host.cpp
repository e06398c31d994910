#include "platform/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_path.h"
#include "platform/lock_wait.h"
#include "platform/posix_file_attributes.h"
#include "platform/posix_stop_signals.h"

namespace histsweep {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kEndOfText = 26;

// The identity of the file `info` describes.
FileId fileIdOf(const struct stat& info) {
  return FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Takes the advisory lock `operation` (LOCK_EX or LOCK_SH) of `descriptor`, waiting for it.
Status lockWaiting(int descriptor, int operation, const std::string& path) {
  while (::flock(descriptor, operation) != 0) {
    if (errno != EINTR) return hostFailure("locking", path, errno);
  }
  return Status::ok();
}

// The pause between two tries of a lock that another holder keeps: short at first, so that a
// lock let go of soon is had soon, then longer, so that a long wait costs the system little.
constexpr std::chrono::milliseconds kFirstLockPause{2};
constexpr std::chrono::milliseconds kLongestLockPause{100};

// Takes the advisory lock `operation` (LOCK_EX or LOCK_SH) of `descriptor` as lockWaiting
// does, but tries without blocking, pausing between tries, until `limit` has passed on the
// monotonic clock; the last try is made at or after that moment, or once a stop signal came
// (posix_stop_signals.h). Nothing is left behind: no timer, no signal, no thread.
Status lockWaitingAtMost(int descriptor, int operation, const std::string& path,
                         std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = lockDeadline(Clock::now(), limit);
  Clock::duration pause = kFirstLockPause;
  for (;;) {
    if (::flock(descriptor, operation | LOCK_NB) == 0) return Status::ok();
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return hostFailure("locking", path, errno);
    // A stop ends the wait at once: the pause ends early when the signal comes, and the try
    // after it is the last.
    if (posixStopPending()) return lockWaitStopped(path);
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return lockHeldElsewhere(path, limit);
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::min(pause, deadline - now));
    struct timespec sleep {};
    sleep.tv_sec = static_cast<time_t>(nanoseconds.count() / 1'000'000'000);
    sleep.tv_nsec = static_cast<long>(nanoseconds.count() % 1'000'000'000);
    ::nanosleep(&sleep, nullptr);
    pause = std::min<Clock::duration>(pause * 2, kLongestLockPause);
  }
}

// The process's effective capabilities, one bit each (capget, without a library).
Status effectiveCapabilities(std::uint64_t* effective) {
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  header.pid = 0;
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  *effective = 0;
  if (::syscall(SYS_capget, &header, data) != 0) {
    return Status::systemError("reading the capabilities of the process", errno);
  }
  *effective = std::uint64_t{data[0].effective} | (std::uint64_t{data[1].effective} << 32);
  return Status::ok();
}

// Keeps the DOS text of the `length` bytes at `bytes`, in place: every carriage return is
// dropped and a byte 26 ends the text (*ended becomes true). Gives the number of bytes kept.
std::size_t keepDosText(char* bytes, std::size_t length, bool* ended) {
  char* end = static_cast<char*>(std::memchr(bytes, kEndOfText, length));
  *ended = end != nullptr;
  if (end == nullptr) end = bytes + length;
  char* kept = static_cast<char*>(
      std::memchr(bytes, kCarriageReturn, static_cast<std::size_t>(end - bytes)));
  if (kept == nullptr) return static_cast<std::size_t>(end - bytes);
  // A DOS file has one carriage return a line: the text between two of them moves down whole.
  for (const char* from = kept + 1; from < end;) {
    const char* next = static_cast<const char*>(
        std::memchr(from, kCarriageReturn, static_cast<std::size_t>(end - from)));
    if (next == nullptr) next = end;
    const auto run = static_cast<std::size_t>(next - from);
    std::memmove(kept, from, run);
    kept += run;
    from = next + 1;
  }
  return static_cast<std::size_t>(kept - bytes);
}

// A file or pipe read as DOS text straight from its descriptor, which it owns.
class PosixTextSource final : public TextSource {
 public:
  PosixTextSource(int descriptor, std::string path)
      : descriptor_(descriptor), path_(std::move(path)) {}
  ~PosixTextSource() override { ::close(descriptor_); }

  Status read(char* buffer, std::size_t capacity, std::size_t* got) override {
    *got = 0;
    while (!ended_ && *got == 0 && capacity > 0) {
      const ssize_t bytes = ::read(descriptor_, buffer, capacity);
      if (bytes < 0) {
        if (errno == EINTR) continue;
        return hostFailure("reading", path_, errno);
      }
      if (bytes == 0) {
        ended_ = true;
      } else {
        *got = keepDosText(buffer, static_cast<std::size_t>(bytes), &ended_);
      }
    }
    return Status::ok();
  }

 private:
  int descriptor_;
  std::string path_;
  bool ended_ = false;  // the end of the file or a byte 26 was read
};

// What fstat tells of a file.
FileFacts factsOf(const struct stat& info) {
  return FileFacts{fileIdOf(info), static_cast<std::uint64_t>(info.st_size), info.st_uid,
                   info.st_gid, static_cast<std::uint32_t>(info.st_mode & 07777)};
}

// An open file. It keeps what the open learnt of it (`opened`, for a file the host did not make)
// or, for a file it made, the owner and group the system gives a new file there (`made`), so
// that neither is asked again.
class PosixFile final : public File {
 public:
  PosixFile(int descriptor, std::string path, bool appendOnly, std::optional<FileFacts> opened,
            std::optional<FileFacts> made)
      : descriptor_(descriptor),
        path_(std::move(path)),
        appendOnly_(appendOnly),
        opened_(opened),
        made_(made) {}
  ~PosixFile() override {
    if (descriptor_ >= 0) ::close(descriptor_);
  }

  Status readAt(std::uint64_t offset, void* buffer, std::size_t length,
                std::size_t* bytesRead) override {
    std::size_t done = 0;
    while (done < length) {
      ssize_t got = ::pread(descriptor_, static_cast<char*>(buffer) + done, length - done,
                            static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        *bytesRead = done;
        return hostFailure("reading", path_, errno);
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    *bytesRead = done;
    return Status::ok();
  }

  Status writeAt(std::uint64_t offset, const void* data, std::size_t length) override {
    std::size_t done = 0;
    while (done < length) {
      ssize_t put = ::pwrite(descriptor_, static_cast<const char*>(data) + done, length - done,
                             static_cast<off_t>(offset + done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return hostFailure("writing", path_, errno);
      }
      done += static_cast<std::size_t>(put);
    }
    return Status::ok();
  }

  Status append(const void* data, std::size_t length) override {
    if (!appendOnly_) {
      std::uint64_t end = 0;
      Status sized = size(&end);
      return sized.isOk() ? writeAt(end, data, length) : sized;
    }
    std::size_t done = 0;
    while (done < length) {
      ssize_t put = ::write(descriptor_, static_cast<const char*>(data) + done, length - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        return hostFailure("writing", path_, errno);
      }
      done += static_cast<std::size_t>(put);
    }
    return Status::ok();
  }

  Status size(std::uint64_t* bytes) override {
    struct stat info;
    if (::fstat(descriptor_, &info) != 0) return hostFailure("reading the size of", path_, errno);
    *bytes = static_cast<std::uint64_t>(info.st_size);
    return Status::ok();
  }

  Status truncate(std::uint64_t length) override {
    if (::ftruncate(descriptor_, static_cast<off_t>(length)) != 0) {
      return hostFailure("truncating", path_, errno);
    }
    return Status::ok();
  }

  Status identity(FileId* id) override {
    FileFacts known;
    Status status = openedFacts(&known);
    *id = known.id;
    return status;
  }

  Status openedFacts(FileFacts* known) override {
    if (opened_) {
      *known = *opened_;
      return Status::ok();
    }
    return facts(known);
  }

  Status facts(FileFacts* now) override {
    struct stat info;
    if (::fstat(descriptor_, &info) != 0) return hostFailure("looking up", path_, errno);
    *now = factsOf(info);
    if (!opened_) opened_ = *now;
    return Status::ok();
  }

  Status attributes(FileAttributes* attributes) override {
    return readFileAttributes(descriptor_, path_, attributes);
  }

  Status extendedAttributes(std::vector<ExtendedAttribute>* extended) override {
    return readExtendedAttributes(descriptor_, path_, extended);
  }

  // A file the host made is taken to have the owner and group a new file is given, once: should
  // the system have given others, they show when the file is asked again (facts).
  Status setAttributes(const FileAttributes& attributes) override {
    const std::optional<FileFacts> made = made_;
    made_.reset();
    return applyFileAttributes(descriptor_, path_, attributes, made ? &*made : nullptr);
  }

  Status inodeFlags(std::uint32_t* flags) override {
    return readInodeFlags(descriptor_, path_, flags);
  }

  Status setInodeFlags(std::uint32_t flags) override {
    return writeInodeFlags(descriptor_, path_, flags);
  }

  Status lock() override { return lockWaiting(descriptor_, LOCK_EX, path_); }

  Status lockShared() override { return lockWaiting(descriptor_, LOCK_SH, path_); }

  Status lockWithin(LockKind kind, std::chrono::milliseconds limit) override {
    return lockWaitingAtMost(descriptor_, kind == LockKind::exclusive ? LOCK_EX : LOCK_SH, path_,
                             limit);
  }

  Status sync() override {
    if (::fsync(descriptor_) != 0) return hostFailure("syncing", path_, errno);
    return Status::ok();
  }

  // SEEK_HOLE moves the descriptor's offset, which no other call here uses: reads and writes
  // name their offset, and appends go to the end whatever it is.
  Status findHole(std::uint64_t offset, std::uint64_t* hole) override {
    const off_t found = ::lseek(descriptor_, static_cast<off_t>(offset), SEEK_HOLE);
    if (found >= 0) {
      *hole = static_cast<std::uint64_t>(found);
      return Status::ok();
    }
    if (holeSearchShowsNoHole(errno)) return size(hole);
    return hostFailure("looking for holes in", path_, errno);
  }

  Status copyTo(File& target, std::uint64_t fromOffset, std::uint64_t toOffset,
                std::uint64_t length) override {
    auto* posixTarget = dynamic_cast<PosixFile*>(&target);
    while (posixTarget != nullptr && length > 0) {
      auto from = static_cast<off_t>(fromOffset);
      auto to = static_cast<off_t>(toOffset);
      ssize_t copied = ::copy_file_range(descriptor_, &from, posixTarget->descriptor_, &to,
                                         static_cast<std::size_t>(length), 0);
      if (copied < 0 && errno == EINTR) continue;
      if (copied <= 0) break;  // refused or nothing copied: copy the rest through memory
      fromOffset += static_cast<std::uint64_t>(copied);
      toOffset += static_cast<std::uint64_t>(copied);
      length -= static_cast<std::uint64_t>(copied);
    }
    return File::copyTo(target, fromOffset, toOffset, length);
  }

  void startWriteback(std::uint64_t offset, std::uint64_t length) override {
    ::sync_file_range(descriptor_, static_cast<off_t>(offset), static_cast<off_t>(length),
                      SYNC_FILE_RANGE_WRITE);
  }

  Status close() override {
    int descriptor = descriptor_;
    descriptor_ = -1;
    if (descriptor >= 0 && ::close(descriptor) != 0) return hostFailure("closing", path_, errno);
    return Status::ok();
  }

 private:
  int descriptor_;
  std::string path_;
  bool appendOnly_;  // opened in append mode: the system puts every write at the end
  std::optional<FileFacts> opened_;
  std::optional<FileFacts> made_;
};

int openFlags(FileMode mode) {
  switch (mode) {
    case FileMode::read:
      return O_RDONLY;
    case FileMode::readNoFollow:
      return O_RDONLY | O_NOFOLLOW;
    case FileMode::readWrite:
      return O_RDWR;
    case FileMode::createNew:
      return O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    case FileMode::truncate:
      return O_RDWR | O_CREAT | O_TRUNC;
    case FileMode::create:
      return O_RDWR | O_CREAT;
    case FileMode::append:
      return O_WRONLY | O_CREAT | O_APPEND;
  }
  return O_RDONLY;
}

// The permissions a file is created with, before the umask: a new file that must not exist
// yet is the purge's temporary file, which nobody but its owner may use until it is given the
// permissions of the file it replaces.
mode_t creationPermissions(FileMode mode) { return mode == FileMode::createNew ? 0600 : 0666; }

// Opens `name`, relative to the directory `directory` (AT_FDCWD: a path), with `flags` without
// blocking on a FIFO, and refuses directories; *info describes the file opened.
int openRefusingDirectories(int directory, const std::string& name, int flags, int* errorNumber,
                            struct stat* info, mode_t permissions = 0666) {
  int descriptor = ::openat(directory, name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, permissions);
  if (descriptor < 0) {
    *errorNumber = errno;
    return -1;
  }
  if (::fstat(descriptor, info) != 0) {
    *errorNumber = errno;
    ::close(descriptor);
    return -1;
  }
  if (S_ISDIR(info->st_mode)) {
    *errorNumber = EISDIR;
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

// Waits for data again: a FIFO with a writer is read as a pipe is.
void blockOnReads(int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
}

// Looks `name` up relative to the directory `directory` (AT_FDCWD: a path) with fstatat and
// `flags` (AT_SYMLINK_NOFOLLOW: a last symbolic link is not followed). Nothing there, also where
// a directory of the path is a file, is no failure: *exists is false. A failure names `shown`.
Status lookUp(int directory, const std::string& name, int flags, const std::string& shown,
              struct stat* info, bool* exists) {
  *exists = ::fstatat(directory, name.c_str(), info, flags) == 0;
  if (*exists || errno == ENOENT || errno == ENOTDIR) return Status::ok();
  return hostFailure("looking up", shown, errno);
}

// The calls on one name, made relative to the directory `directory`: AT_FDCWD for a path, which
// is then `name` as the host writes it, or a directory held open. Every failure names `shown`,
// the name as the configuration writes it.

// statx tells a name's kind and its immutable and append-only flags, where the file system keeps
// them, without opening the file: for a file the user may not read too.
Status lookUpNameAt(int directory, const std::string& name, const std::string& shown,
                    NameInfo* info) {
  struct statx status;
  *info = NameInfo{};
  if (::statx(directory, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_SIZE,
              &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Status::ok();
    return hostFailure("looking up", shown, errno);
  }
  info->id = FileId{static_cast<std::uint64_t>(makedev(status.stx_dev_major, status.stx_dev_minor)),
                    static_cast<std::uint64_t>(status.stx_ino)};
  info->size = status.stx_size;
  const std::uint64_t attributes = status.stx_attributes & status.stx_attributes_mask;
  if ((attributes & STATX_ATTR_IMMUTABLE) != 0) info->inodeFlags |= kInodeImmutable;
  if ((attributes & STATX_ATTR_APPEND) != 0) info->inodeFlags |= kInodeAppendOnly;
  if (S_ISREG(status.stx_mode)) {
    info->kind = NameKind::regularFile;
  } else if (S_ISDIR(status.stx_mode)) {
    info->kind = NameKind::directory;
  } else if (S_ISLNK(status.stx_mode)) {
    info->kind = NameKind::symbolicLink;
  } else {
    info->kind = NameKind::other;
  }
  return Status::ok();
}

// The kind of a name as readdir tells it; none where the file system does not (DT_UNKNOWN).
NameKind listedKind(unsigned char type) {
  switch (type) {
    case DT_REG:
      return NameKind::regularFile;
    case DT_DIR:
      return NameKind::directory;
    case DT_LNK:
      return NameKind::symbolicLink;
    case DT_UNKNOWN:
      return NameKind::none;
    default:
      return NameKind::other;
  }
}

// Binary files are regular files: a FIFO would make the open or the reads wait for ever. The open
// does not wait for a FIFO (O_NONBLOCK), and its fstat tells what it opened; on a regular file
// O_NONBLOCK changes nothing, so it stays. A new file that must not exist yet is regular and
// the user's, owned as `made` says, and is not asked anything.
Status openFileAt(int directory, const std::string& name, const std::string& shown, FileMode mode,
                  std::unique_ptr<File>* file,
                  const std::optional<FileFacts>& made = std::nullopt) {
  if (mode == FileMode::createNew) {
    const int descriptor =
        ::openat(directory, name.c_str(), openFlags(mode) | O_CLOEXEC, creationPermissions(mode));
    if (descriptor < 0) return hostFailure("opening", shown, errno);
    *file = std::make_unique<PosixFile>(descriptor, shown, false, std::nullopt, made);
    return Status::ok();
  }
  int errorNumber = 0;
  struct stat info;
  int descriptor = openRefusingDirectories(directory, name, openFlags(mode), &errorNumber, &info,
                                           creationPermissions(mode));
  if (descriptor < 0) return hostFailure("opening", shown, errorNumber);
  if (!S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return Status::systemError("opening " + hostPath(shown) + " (not a regular file)", EINVAL,
                               Status::Kind::notAFile);
  }
  *file = std::make_unique<PosixFile>(descriptor, shown, mode == FileMode::append, factsOf(info),
                                      std::nullopt);
  return Status::ok();
}

Status renameFileAt(int directory, const std::string& from, const std::string& to,
                    const std::string& shownFrom, const std::string& shownTo) {
  if (::renameat(directory, from.c_str(), directory, to.c_str()) != 0) {
    return hostFailure("renaming", shownFrom + " to " + shownTo, errno);
  }
  return Status::ok();
}

Status exchangeFilesAt(int directory, const std::string& a, const std::string& b,
                       const std::string& shownA, const std::string& shownB) {
  if (::renameat2(directory, a.c_str(), directory, b.c_str(), RENAME_EXCHANGE) != 0) {
    return hostFailure("exchanging", shownA + " and " + shownB, errno);
  }
  return Status::ok();
}

Status removeFileAt(int directory, const std::string& name, const std::string& shown) {
  if (::unlinkat(directory, name.c_str(), 0) != 0) return hostFailure("removing", shown, errno);
  return Status::ok();
}

// Runs `call` (fsync, syncfs) on the open directory `descriptor`: on the descriptor itself, or,
// for a directory opened only as a place to reach names from (O_PATH, where the directory cannot be
// read), on the directory opened for reading through it. A failure of `call` is named `operation`.
template <typename Call>
Status callOnReadableDirectory(int descriptor, bool placeOnly, const std::string& shown,
                               std::string_view operation, Call call) {
  int readable = descriptor;
  if (placeOnly) {
    readable = ::openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0) return hostFailure("opening the directory", shown, errno);
  }
  const int result = call(readable);
  const int callError = errno;
  if (placeOnly) ::close(readable);
  return result == 0 ? Status::ok() : hostFailure(operation, shown, callError);
}

// Makes the names in the open directory `descriptor` durable.
Status syncOpenDirectory(int descriptor, bool placeOnly, const std::string& shown) {
  return callOnReadableDirectory(descriptor, placeOnly, shown, "syncing the directory", ::fsync);
}

// Makes every file on the file system that holds the open directory `descriptor` durable in one
// wait (syncfs), unless the file system's type says it would not (EOPNOTSUPP, nothing waited
// for).
Status syncFileSystemOf(int descriptor, bool placeOnly, const std::string& shown) {
  struct statfs fileSystem;
  if (::fstatfs(descriptor, &fileSystem) != 0) {
    return hostFailure("reading the file system of", shown, errno);
  }
  constexpr std::string_view operation = "making the files on the file system of";
  if (!syncfsMakesFilesDurable(static_cast<std::uint64_t>(fileSystem.f_type))) {
    return hostFailure(operation, shown, EOPNOTSUPP);
  }
  return callOnReadableDirectory(descriptor, placeOnly, shown, operation, ::syncfs);
}

// A directory held open by its descriptor, which it owns: every name is reached relative to it.
class PosixDirectory final : public Directory {
 public:
  PosixDirectory(int descriptor, bool placeOnly, std::string path)
      : descriptor_(descriptor), placeOnly_(placeOnly), path_(std::move(path)) {}
  ~PosixDirectory() override { ::close(descriptor_); }
  PosixDirectory(const PosixDirectory&) = delete;
  PosixDirectory& operator=(const PosixDirectory&) = delete;

  const std::string& path() const override { return path_; }
  Status lookUpName(const std::string& name, NameInfo* info) override {
    *info = NameInfo{};
    Status refused = refuseNonName(name);
    return refused.isOk() ? lookUpNameAt(descriptor_, name, at(name), info) : refused;
  }
  Status openFile(const std::string& name, FileMode mode, std::unique_ptr<File>* file) override {
    Status status = refuseNonName(name);
    std::optional<FileFacts> made;
    if (status.isOk() && mode == FileMode::createNew) status = newFileFacts(&made);
    return status.isOk() ? openFileAt(descriptor_, name, at(name), mode, file, made) : status;
  }
  Status renameFile(const std::string& from, const std::string& to) override {
    Status refused = refuseNonName(from);
    if (refused.isOk()) refused = refuseNonName(to);
    return refused.isOk() ? renameFileAt(descriptor_, from, to, at(from), at(to)) : refused;
  }
  Status exchangeFiles(const std::string& a, const std::string& b) override {
    Status refused = refuseNonName(a);
    if (refused.isOk()) refused = refuseNonName(b);
    return refused.isOk() ? exchangeFilesAt(descriptor_, a, b, at(a), at(b)) : refused;
  }
  Status removeFile(const std::string& name) override {
    Status refused = refuseNonName(name);
    return refused.isOk() ? removeFileAt(descriptor_, name, at(name)) : refused;
  }
  Status sync() override { return syncOpenDirectory(descriptor_, placeOnly_, path_); }
  Status listNames(std::vector<ListedName>* names) override {
    names->clear();
    if (placeOnly_) return hostFailure("listing", path_, EOPNOTSUPP);
    const int readable = ::openat(descriptor_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* directory = readable < 0 ? nullptr : ::fdopendir(readable);
    if (directory == nullptr) {
      const int openError = errno;
      if (readable >= 0) ::close(readable);
      return hostFailure("listing", path_, openError);
    }
    for (;;) {
      errno = 0;
      const struct dirent* entry = ::readdir(directory);
      if (entry == nullptr) break;
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        names->push_back(ListedName{entry->d_name, listedKind(entry->d_type)});
      }
    }
    const int listError = errno;
    ::closedir(directory);
    return listError == 0 ? Status::ok() : hostFailure("listing", path_, listError);
  }
  Status syncFileSystem() override { return syncFileSystemOf(descriptor_, placeOnly_, path_); }
  // A directory held only as a place (it cannot be read) cannot be asked for its flags: it is
  // taken to have none, and a flag that forbids a change shows when the change fails.
  Status inodeFlags(std::uint32_t* flags) override {
    *flags = 0;
    return placeOnly_ ? Status::ok() : readInodeFlags(descriptor_, path_, flags);
  }
  // Asked of the directory itself through its descriptor, for the effective user (AT_EACCESS).
  Status mayChangeNames() override {
    const int wanted = W_OK | X_OK | (placeOnly_ ? R_OK : 0);
    if (::faccessat(descriptor_, ".", wanted, AT_EACCESS) != 0) {
      return hostFailure("changing names in the directory", path_, errno);
    }
    return Status::ok();
  }
  Status mayRemoveName(const std::string& name) override {
    Status status = refuseNonName(name);
    struct stat directory;
    if (status.isOk() && ::fstat(descriptor_, &directory) != 0) {
      status = hostFailure("looking up", path_, errno);
    }
    if (!status.isOk() || (directory.st_mode & S_ISVTX) == 0) return status;
    struct stat entry;
    bool exists = false;
    status = lookUp(descriptor_, name, AT_SYMLINK_NOFOLLOW, at(name), &entry, &exists);
    const uid_t user = ::geteuid();
    if (!status.isOk() || !exists || entry.st_uid == user || directory.st_uid == user) {
      return status;
    }
    std::uint64_t capabilities = 0;
    status = effectiveCapabilities(&capabilities);
    if (!status.isOk() || (capabilities & (std::uint64_t{1} << CAP_FOWNER)) != 0) return status;
    return hostFailure("removing", at(name), EPERM);
  }
  Status newFileOwner(std::uint32_t* owner, std::uint32_t* group) override {
    struct stat info;
    if (::fstat(descriptor_, &info) != 0) return hostFailure("looking up", path_, errno);
    *owner = ::geteuid();
    *group = (info.st_mode & S_ISGID) != 0 ? info.st_gid : ::getegid();
    return Status::ok();
  }

 private:
  std::string at(const std::string& name) const { return directoryEntryPath(path_, name); }
  // A name with a separator would be resolved through other directories again.
  Status refuseNonName(const std::string& name) const {
    if (!name.empty() && name.find_first_of("/\\") == std::string::npos) return Status::ok();
    return hostFailure("reaching", at(name) + " (not a name in the directory)", EINVAL);
  }

  // The owner and group a new file is given here (newFileOwner), asked of the directory once: a
  // file given others by the system shows them when it is asked (File::facts).
  Status newFileFacts(std::optional<FileFacts>* made) {
    if (!newFile_) {
      FileFacts facts;
      Status status = newFileOwner(&facts.owner, &facts.group);
      if (!status.isOk()) return status;
      newFile_ = facts;
    }
    *made = newFile_;
    return Status::ok();
  }

  const int descriptor_;
  const bool placeOnly_;  // opened with O_PATH: the directory cannot be read
  const std::string path_;
  std::optional<FileFacts> newFile_;
};

// A path to a directory resolved one component at a time, never following a step that a user
// other than root could have redirected: after a component owned by a user other than root (and
// other than the user the process runs as, whose own links cannot lead its own run astray), the
// next component must belong to that same user. A symbolic link counts as a component, and is
// followed where it leads: a relative target from the directory it stands in, an absolute one
// from "/" again, which is a step of its own. A relative path starts from the working directory,
// whose own path is not looked at. ".." is refused, and so are more than kMostLinks links.
class SafePath {
 public:
  explicit SafePath(const std::string& path) : shown_(path), path_(hostPath(path)) {}
  ~SafePath() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  SafePath(const SafePath&) = delete;
  SafePath& operator=(const SafePath&) = delete;

  // Gives the last component held as a place (O_PATH), owned by the caller.
  Status resolve(int* place) {
    Status status = start(!path_.empty() && path_.front() == '/');
    push(path_);
    while (status.isOk() && !todo_.empty()) {
      const std::string name = std::move(todo_.front());
      todo_.pop_front();
      status = step(name);
    }
    if (!status.isOk()) return status;
    *place = descriptor_;
    descriptor_ = -1;
    return status;
  }

 private:
  static constexpr int kMostLinks = 40;

  // Holds the directory the resolution starts from: "/" or the working directory.
  Status start(bool fromRoot) {
    const int next = ::open(fromRoot ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) return failure(errno);
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = next;
    if (::fstat(descriptor_, &held_) != 0) return failure(errno);
    reached_ = fromRoot ? "/" : ".";
    return Status::ok();
  }

  // Puts the components of `path` in front of what is left to resolve.
  void push(const std::string& path) {
    std::deque<std::string> components;
    for (std::size_t begin = 0; begin <= path.size();) {
      const std::size_t end = std::min(path.find('/', begin), path.size());
      const std::string name = path.substr(begin, end - begin);
      if (!name.empty() && name != ".") components.push_back(name);
      begin = end + 1;
    }
    todo_.insert(todo_.begin(), components.begin(), components.end());
  }

  Status step(const std::string& name) {
    if (name == "..") {
      return refusal(
          "it goes up to a parent directory (..), which a dupe directory's path may not");
    }
    const int child = ::openat(descriptor_, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) return failure(errno);
    struct stat info;
    if (::fstat(child, &info) != 0) {
      const int statError = errno;
      ::close(child);
      return failure(statError);
    }
    const std::string reached = join(reached_, name);
    Status status = checkTransition(held_, info, reached_, reached);
    // A link is read from the directory held, and leads on from there or from "/".
    if (status.isOk() && S_ISLNK(info.st_mode))
      status = follow(name, info);
    else if (status.isOk() && !S_ISDIR(info.st_mode))
      status = failure(ENOTDIR);
    if (!status.isOk() || S_ISLNK(info.st_mode)) {
      ::close(child);
      return status;
    }
    ::close(descriptor_);
    descriptor_ = child;
    held_ = info;
    reached_ = reached;
    return status;
  }

  // The link `name`, described by `link`, leads on from where it stands or from "/".
  Status follow(const std::string& name, const struct stat& link) {
    if (++links_ > kMostLinks) {
      return refusal("it leads through more than " + std::to_string(kMostLinks) +
                     " symbolic links, a loop of them");
    }
    std::string target(static_cast<std::size_t>(link.st_size) + 1, '\0');
    const ssize_t length = ::readlinkat(descriptor_, name.c_str(), target.data(), target.size());
    if (length < 0) return failure(errno);
    target.resize(static_cast<std::size_t>(length));
    push(target);
    if (target.empty() || target.front() != '/') {
      held_ = link;  // the link's owner answers for what follows it
      return Status::ok();
    }
    const std::string linkPath = join(reached_, name);
    Status status = start(true);
    return status.isOk() ? checkTransition(link, held_, linkPath, "/") : status;
  }

  // A refusal when the step from `from` (at `fromPath`) to `to` (at `toPath`) is unsafe.
  Status checkTransition(const struct stat& from, const struct stat& to,
                         const std::string& fromPath, const std::string& toPath) const {
    if (from.st_uid == 0 || from.st_uid == ::geteuid() || from.st_uid == to.st_uid) {
      return Status::ok();
    }
    return refusal("an unsafe step from " + fromPath + " (owned by user " +
                   std::to_string(from.st_uid) + ") to " + toPath + " (owned by user " +
                   std::to_string(to.st_uid) +
                   "): past a directory or link of a user other than root, every step must stay "
                   "with that user, who could otherwise lead the run elsewhere");
  }

  static std::string join(const std::string& directory, const std::string& name) {
    if (directory == ".") return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
  }

  Status failure(int errorNumber) const {
    return hostFailure("opening the directory", shown_, errorNumber);
  }
  Status refusal(const std::string& why) const {
    return Status::refused(Status::Kind::permission,
                           "opening the directory " + hostPath(shown_) + ": " + why);
  }

  const std::string shown_;  // as the configuration writes it
  const std::string path_;   // as the host writes it
  std::deque<std::string> todo_;
  int descriptor_ = -1;  // the component reached, held as a place
  struct stat held_ {};  // what answers for the next step: the component, or the link followed
  std::string reached_;  // the path of the component reached, for messages
  int links_ = 0;
};

class PosixHost final : public Host {
 public:
  Status readTextFile(const std::string& path, std::string* text, FileId* id) override {
    text->clear();
    std::unique_ptr<TextSource> source;
    Status status = openTextFile(path, &source, id);
    char piece[65536];
    std::size_t got = 0;
    while (status.isOk()) {
      status = source->read(piece, sizeof piece, &got);
      if (got == 0) break;
      text->append(piece, got);
    }
    if (!status.isOk()) text->clear();
    return status;
  }

  Status openTextFile(const std::string& path, std::unique_ptr<TextSource>* source,
                      FileId* id) override {
    int errorNumber = 0;
    struct stat info;
    int descriptor =
        openRefusingDirectories(AT_FDCWD, hostPath(path), O_RDONLY, &errorNumber, &info);
    if (descriptor < 0) return hostFailure("opening", path, errorNumber);
    // A device or a socket may never end (a text of /dev/zero would fill the memory).
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
      ::close(descriptor);
      return Status::systemError("opening " + hostPath(path) + " (not a file or a pipe)", EINVAL,
                                 Status::Kind::notSupported);
    }
    blockOnReads(descriptor);
    *id = fileIdOf(info);
    *source = std::make_unique<PosixTextSource>(descriptor, path);
    return Status::ok();
  }

  Status canOpenForReading(const std::string& path) override {
    int errorNumber = 0;
    struct stat info;
    int descriptor =
        openRefusingDirectories(AT_FDCWD, hostPath(path), O_RDONLY, &errorNumber, &info);
    if (descriptor < 0) return hostFailure("opening", path, errorNumber);
    ::close(descriptor);
    return Status::ok();
  }

  Status entryKind(const std::string& path, EntryKind* kind) override {
    struct stat info;
    bool exists = false;
    Status status = lookUp(AT_FDCWD, hostPath(path), 0, path, &info, &exists);
    *kind = !exists                 ? EntryKind::none
            : S_ISDIR(info.st_mode) ? EntryKind::directory
                                    : EntryKind::file;
    return status;
  }

  Status lookUpName(const std::string& path, NameInfo* info) override {
    return lookUpNameAt(AT_FDCWD, hostPath(path), path, info);
  }

  Status listDirectory(const std::string& path, std::vector<std::string>* names) override {
    DIR* directory = ::opendir(hostPath(path).c_str());
    if (directory == nullptr) return hostFailure("listing", path, errno);
    if (names == nullptr) {
      ::closedir(directory);
      return Status::ok();
    }
    names->clear();
    for (;;) {
      errno = 0;
      struct dirent* entry = ::readdir(directory);
      if (entry == nullptr) break;
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
        continue;
      }
      names->emplace_back(entry->d_name);
    }
    int listError = errno;
    ::closedir(directory);
    if (listError != 0) return hostFailure("listing", path, listError);
    return Status::ok();
  }

  Status openFile(const std::string& path, FileMode mode, std::unique_ptr<File>* file) override {
    return openFileAt(AT_FDCWD, hostPath(path), path, mode, file);
  }

  Status fileSize(const std::string& path, std::uint64_t* bytes) override {
    struct stat info;
    if (::stat(hostPath(path).c_str(), &info) != 0) {
      return hostFailure("reading the size of", path, errno);
    }
    *bytes = static_cast<std::uint64_t>(info.st_size);
    return Status::ok();
  }

  Status fileIdentity(const std::string& path, FileId* id) override {
    struct stat info;
    if (::stat(hostPath(path).c_str(), &info) != 0) return hostFailure("looking up", path, errno);
    *id = fileIdOf(info);
    return Status::ok();
  }

  Status renameFile(const std::string& from, const std::string& to) override {
    return renameFileAt(AT_FDCWD, hostPath(from), hostPath(to), from, to);
  }

  Status exchangeFiles(const std::string& a, const std::string& b) override {
    return exchangeFilesAt(AT_FDCWD, hostPath(a), hostPath(b), a, b);
  }

  Status removeFile(const std::string& path) override {
    return removeFileAt(AT_FDCWD, hostPath(path), path);
  }

  Status syncDirectory(const std::string& path) override {
    int descriptor = ::open(hostPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return hostFailure("opening the directory", path, errno);
    Status status = syncOpenDirectory(descriptor, false, path);
    ::close(descriptor);
    return status;
  }

  // Resolved one component at a time (SafePath), then opened for reading through the last, so
  // that the directory can be synced through the descriptor; a directory that may be searched
  // but not read is held only as the place its names are reached from.
  Status openDirectory(const std::string& path, std::unique_ptr<Directory>* directory) override {
    int place = -1;
    Status status = SafePath(path).resolve(&place);
    if (!status.isOk()) return status;
    bool placeOnly = false;
    int descriptor = ::openat(place, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0 && errno == EACCES) {
      placeOnly = true;
      descriptor = place;
      place = -1;
    }
    const int openError = errno;
    if (place >= 0) ::close(place);
    if (descriptor < 0) return hostFailure("opening the directory", path, openError);
    *directory = std::make_unique<PosixDirectory>(descriptor, placeOnly, path);
    return Status::ok();
  }

  std::optional<std::string> environment(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  std::int64_t now() override { return static_cast<std::int64_t>(std::time(nullptr)); }

  std::chrono::steady_clock::time_point monotonicNow() override {
    return std::chrono::steady_clock::now();
  }

  LocalTime localTime(std::int64_t secondsSinceEpoch) override {
    std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
    struct tm parts;
    LocalTime local;
    if (::localtime_r(&time, &parts) == nullptr) return local;
    local.year = parts.tm_year + 1900;
    local.month = parts.tm_mon + 1;
    local.day = parts.tm_mday;
    local.weekday = parts.tm_wday;
    local.hour = parts.tm_hour;
    local.minute = parts.tm_min;
    local.second = parts.tm_sec;
    return local;
  }

  Status userRights(UserRights* rights) override {
    *rights = UserRights{};
    rights->user = ::geteuid();
    rights->groups = {static_cast<std::uint32_t>(::getegid())};
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> supplementary(count > 0 ? static_cast<std::size_t>(count) : 0);
    const int got = supplementary.empty() ? 0 : ::getgroups(count, supplementary.data());
    if (count < 0 || got < 0)
      return Status::systemError("reading the groups of the process", errno);
    for (int i = 0; i < got; ++i) rights->groups.push_back(supplementary[i]);
    std::uint64_t effective = 0;
    Status status = effectiveCapabilities(&effective);
    const auto holds = [effective](int capability) {
      return (effective & (std::uint64_t{1} << capability)) != 0;
    };
    rights->changesOwners = holds(CAP_CHOWN);
    rights->keepsSetIds = holds(CAP_FSETID);
    rights->ownsEveryFile = holds(CAP_FOWNER);
    rights->setsFileCapabilities = holds(CAP_SETFCAP);
    return status;
  }

  // Where the system refuses the raise, the soft limit stays.
  std::uint64_t raiseOpenFileLimit() override {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return Host::raiseOpenFileLimit();
    const auto wanted = static_cast<rlim_t>(openFileLimitToAskFor(limit.rlim_cur, limit.rlim_max));
    if (wanted != limit.rlim_cur) {
      struct rlimit raised = limit;
      raised.rlim_cur = wanted;
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return static_cast<std::uint64_t>(limit.rlim_cur);
  }

  void catchStopSignals() override { catchPosixStopSignals(); }
  std::optional<StopSignal> stopRequested() override { return posixStopRequested(); }
  void endBySignal(const StopSignal& signal) override { endByPosixSignal(signal); }
};

}  // namespace

bool holeSearchShowsNoHole(int errorNumber) {
  return errorNumber == ENXIO || errorNumber == EINVAL;
}

bool syncfsMakesFilesDurable(std::uint64_t fileSystemType) {
  return fileSystemType != kFuseFileSystemType;
}

std::uint64_t openFileLimitToAskFor(std::uint64_t soft, std::uint64_t hard) {
  return std::max(soft, std::min(hard, kOpenFileLimitCeiling));
}

Host& posixHost() {
  static PosixHost host;
  return host;
}

}  // namespace histsweep
