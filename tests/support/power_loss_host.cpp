/*
 * Models which bytes and names of one directory would outlast a power loss, by wrapping the files
 * and directories it opens. Opened files pass through follow(), which keys them by device and
 * inode in `files_`; a successful sync copies their contents into that entry, and a successful
 * sync of the directory rebuilds `durableNames_`, the map from names to keys. durableState() joins
 * the two maps, and simulatePowerLoss() writes the result to the real directory and starts the
 * model afresh. The bookkeeping uses system calls of its own, so it adds no calls to the host
 * below.
 */
#include "support/power_loss_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/host_path.h"

namespace histsweep::testing {
namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path) {
  throw std::runtime_error("power loss host: " + what + " " + path + ": " + std::strerror(errno));
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The path as the file system takes it. The host below may resolve a relative path elsewhere
// than this process does (a FaultHost with a working directory), so only absolute ones are
// modelled.
std::string absolutePath(const std::string& path) {
  std::string real = hostPath(path);
  if (real.empty() || real.front() != '/') {
    throw std::runtime_error("power loss host: not an absolute path: " + path);
  }
  return real;
}

std::string readAll(int descriptor, const std::string& path) {
  std::string contents;
  char chunk[65536];
  for (;;) {
    // Reading at an explicit offset, the number of bytes gathered so far, takes the file from its
    // start each time without moving the descriptor's own position, so that one descriptor serves
    // every later sync.
    const ssize_t got =
        ::pread(descriptor, chunk, sizeof chunk, static_cast<off_t>(contents.size()));
    if (got < 0) {
      if (errno == EINTR) continue;
      fail("reading", path);
    }
    if (got == 0) return contents;
    contents.append(chunk, static_cast<std::size_t>(got));
  }
}

void writeNewFile(const std::string& path, const std::string& contents) {
  // O_EXCL turns a name that is still there into an error, so that no leftover file is overwritten
  // in place.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) fail("creating", path);
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t put = ::write(descriptor, contents.data() + done, contents.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      ::close(descriptor);
      fail("writing", path);
    }
    done += static_cast<std::size_t>(put);
  }
  if (::close(descriptor) != 0) fail("closing", path);
}

}  // namespace

// A file opened through the power loss host: tells the host when its sync succeeded.
class PowerLossFile final : public FileWrapper {
 public:
  PowerLossFile(PowerLossHost& host, std::unique_ptr<File> target, PowerLossHost::Key key)
      : FileWrapper(std::move(target)), host_(host), key_(key) {}

  Status sync() override {
    Status status = FileWrapper::sync();
    // A failed sync leaves the contents of the last one that worked.
    if (status.isOk()) host_.fileSynced(key_);
    return status;
  }

 private:
  PowerLossHost& host_;
  PowerLossHost::Key key_;
};

// A directory opened through the power loss host: follows the files it opens, and tells the host
// when its sync or the sync of its file system succeeded.
class PowerLossDirectory final : public DirectoryWrapper {
 public:
  PowerLossDirectory(PowerLossHost& host, std::unique_ptr<Directory> target, std::string real,
                     std::uint64_t device)
      : DirectoryWrapper(std::move(target)), host_(host), real_(std::move(real)), device_(device) {}

  Status openFile(const std::string& name, FileMode mode, std::unique_ptr<File>* file) override {
    std::unique_ptr<File> opened;
    // The open comes first, as it may create the file that follow() then looks up by path.
    Status status = target().openFile(name, mode, &opened);
    if (!status.isOk()) return status;
    *file =
        std::make_unique<PowerLossFile>(host_, std::move(opened), host_.follow(real_ + "/" + name));
    return status;
  }
  Status sync() override {
    Status status = target().sync();
    if (status.isOk()) host_.directorySynced(real_);
    return status;
  }
  Status syncFileSystem() override {
    Status status = target().syncFileSystem();
    if (status.isOk()) host_.fileSystemSynced(device_);
    return status;
  }

 private:
  PowerLossHost& host_;
  const std::string real_;      // the directory's path as the file system takes it
  const std::uint64_t device_;  // of the file system that held it when it was opened
};

PowerLossHost::PowerLossHost(Host& target, std::string directory)
    : HostWrapper(target), directory_(withoutTrailingSlashes(absolutePath(directory))) {
  struct stat info;
  if (::stat(directory_.c_str(), &info) != 0) fail("looking up", directory_);
  // The directory is known by identity, so that isTheDirectory() accepts any spelling of its path.
  directoryKey_ = Key{info.st_dev, info.st_ino};
  startFromDirectory();
}

PowerLossHost::~PowerLossHost() { forgetFiles(); }

Status PowerLossHost::openFile(const std::string& path, FileMode mode,
                               std::unique_ptr<File>* file) {
  // Checked before the call below, so that a refused path leaves nothing opened or created.
  const std::string real = absolutePath(path);
  std::unique_ptr<File> opened;
  Status status = target().openFile(path, mode, &opened);
  if (!status.isOk()) return status;
  *file = std::make_unique<PowerLossFile>(*this, std::move(opened), follow(real));
  return status;
}

Status PowerLossHost::syncDirectory(const std::string& path) {
  const std::string real = absolutePath(path);
  Status status = target().syncDirectory(path);
  if (status.isOk()) directorySynced(real);
  return status;
}

Status PowerLossHost::openDirectory(const std::string& path,
                                    std::unique_ptr<Directory>* directory) {
  const std::string real = withoutTrailingSlashes(absolutePath(path));
  std::unique_ptr<Directory> opened;
  Status status = target().openDirectory(path, &opened);
  if (!status.isOk()) return status;
  struct stat info;
  // The device is looked up now, for a later syncFileSystem() to pick out the files it covers.
  if (::stat(real.c_str(), &info) != 0) fail("looking up", real);
  *directory = std::make_unique<PowerLossDirectory>(*this, std::move(opened), real, info.st_dev);
  return status;
}

void PowerLossHost::directorySynced(const std::string& real) {
  if (!isTheDirectory(real)) return;
  // Names are rebuilt from the directory as it is, so removed and renamed ones fall away. follow()
  // returns the existing key for a known file and leaves its durable contents alone; a file first
  // seen here gets empty ones.
  durableNames_.clear();
  for (const std::string& name : regularFiles()) {
    durableNames_[name] = follow(directory_ + "/" + name);
  }
}

std::map<std::string, std::string> PowerLossHost::durableState() const {
  std::map<std::string, std::string> state;
  // at() finds each key: names and files are cleared together, and no single file is ever dropped.
  for (const auto& [name, key] : durableNames_) state[name] = files_.at(key).durableContents;
  return state;
}

void PowerLossHost::simulatePowerLoss() {
  // Taken before forgetFiles() empties both maps.
  const std::map<std::string, std::string> survivors = durableState();
  forgetFiles();
  // Removing every regular file and writing the survivors anew also undoes renames and exchanges,
  // as the durable names alone decide what is written.
  for (const std::string& name : regularFiles()) {
    const std::string real = directory_ + "/" + name;
    if (::unlink(real.c_str()) != 0) fail("removing", real);
  }
  for (const auto& [name, contents] : survivors) writeNewFile(directory_ + "/" + name, contents);
  startFromDirectory();
}

void PowerLossHost::fileSynced(const Key& key) {
  auto file = files_.find(key);
  if (file == files_.end()) return;  // opened before a simulated power loss
  file->second.durableContents = readAll(file->second.descriptor, directory_);
}

void PowerLossHost::fileSystemSynced(std::uint64_t device) {
  for (auto& [key, file] : files_) {
    if (key.first == device) file.durableContents = readAll(file.descriptor, directory_);
  }
}

void PowerLossHost::startFromDirectory() {
  for (const std::string& name : regularFiles()) {
    const std::string real = directory_ + "/" + name;
    const Key key = follow(real);
    // Unlike a file met later, one found here counts as synced, so the empty contents from
    // follow() are filled in.
    TrackedFile& file = files_.at(key);
    file.durableContents = readAll(file.descriptor, real);
    durableNames_[name] = key;
  }
}

void PowerLossHost::forgetFiles() {
  // The open descriptors kept the inodes alive; once they are closed the numbers may be used
  // again, so the keys must go too.
  for (auto& [key, file] : files_) ::close(file.descriptor);
  files_.clear();
  durableNames_.clear();
}

PowerLossHost::Key PowerLossHost::follow(const std::string& real) {
  const int descriptor = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) fail("following", real);
  struct stat info;
  if (::fstat(descriptor, &info) != 0) fail("looking up a file in", directory_);
  const Key key{info.st_dev, info.st_ino};
  // emplace() keeps an entry that is already there, with its descriptor and durable contents, so
  // the second descriptor is closed.
  if (!files_.emplace(key, TrackedFile{descriptor, std::string()}).second) ::close(descriptor);
  return key;
}

bool PowerLossHost::isTheDirectory(const std::string& real) const {
  struct stat info;
  // stat() follows links, so a symbolic link to the directory matches too; a path that cannot be
  // looked up does not.
  return ::stat(real.c_str(), &info) == 0 && Key{info.st_dev, info.st_ino} == directoryKey_;
}

std::vector<std::string> PowerLossHost::regularFiles() const {
  DIR* directory = ::opendir(directory_.c_str());
  if (directory == nullptr) fail("listing", directory_);
  std::vector<std::string> names;
  while (const struct dirent* entry = ::readdir(directory)) {
    struct stat info;
    // Links are not followed, so that a link to a regular file is not counted as one.
    if (::fstatat(::dirfd(directory), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode)) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(directory);
  return names;
}

}  // namespace histsweep::testing
