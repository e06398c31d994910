/*
 * Stands between the code under test and a real host, so that a test can make one chosen call
 * fail. A counted call first goes through FaultHost::check(), which numbers it and either returns
 * an injected error or lets it pass to the real host, with paths resolved against a working
 * directory of the test's choice. Files and directories opened here are wrapped too and report
 * back to the same FaultHost, so one set of counters and faults covers them all. Tests can also
 * replace the clock, environment, user rights, open file limit and the place of a hole.
 */
#include "support/fault_host.h"

namespace histsweep::testing {
namespace {

// Owns the real file but only refers to the host, which must therefore outlive every file opened
// through it.
class FaultFile final : public File {
 public:
  FaultFile(FaultHost& host, std::unique_ptr<File> target, std::string path)
      : host_(host), target_(std::move(target)), path_(std::move(path)) {}

  Status readAt(std::uint64_t offset, void* buffer, std::size_t length,
                std::size_t* bytesRead) override {
    // A fault is returned before the real file is touched, so an injected failure leaves its
    // content and position as they were.
    Status fault = host_.check(HostCall::fileRead, path_);
    // A failed read reports zero bytes, so a caller that looks at the count does not take an old
    // value for data.
    if (!fault.isOk()) {
      *bytesRead = 0;
      return fault;
    }
    // Notes the range asked for, before the read, so a read that comes back short or fails in the
    // real file is noted in full; one failed by injection is not noted.
    host_.noteRead(path_, offset, length);
    return target_->readAt(offset, buffer, length, bytesRead);
  }
  Status writeAt(std::uint64_t offset, const void* data, std::size_t length) override {
    Status fault = host_.check(HostCall::fileWrite, path_);
    return fault.isOk() ? target_->writeAt(offset, data, length) : fault;
  }
  Status append(const void* data, std::size_t length) override {
    Status fault = host_.check(HostCall::fileAppend, path_);
    return fault.isOk() ? target_->append(data, length) : fault;
  }
  Status size(std::uint64_t* bytes) override {
    Status fault = host_.check(HostCall::fileSize, path_);
    return fault.isOk() ? target_->size(bytes) : fault;
  }
  Status truncate(std::uint64_t length) override {
    Status fault = host_.check(HostCall::fileTruncate, path_);
    return fault.isOk() ? target_->truncate(length) : fault;
  }
  Status identity(FileId* id) override {
    Status fault = host_.check(HostCall::fileIdentity, path_);
    return fault.isOk() ? target_->identity(id) : fault;
  }
  Status attributes(FileAttributes* attributes) override {
    Status fault = host_.check(HostCall::fileAttributes, path_);
    return fault.isOk() ? target_->attributes(attributes) : fault;
  }
  // Shares its kind with attributes(), so both move the same counter: after one attributes() call,
  // this is the second fileAttributes call.
  Status extendedAttributes(std::vector<ExtendedAttribute>* extended) override {
    Status fault = host_.check(HostCall::fileAttributes, path_);
    return fault.isOk() ? target_->extendedAttributes(extended) : fault;
  }
  // Counted as fileIdentity, not as fileFacts; a fault planted for fileFacts does not reach it.
  Status openedFacts(FileFacts* facts) override {
    Status fault = host_.check(HostCall::fileIdentity, path_);
    return fault.isOk() ? target_->openedFacts(facts) : fault;
  }
  Status facts(FileFacts* facts) override {
    Status fault = host_.check(HostCall::fileFacts, path_);
    return fault.isOk() ? target_->facts(facts) : fault;
  }
  Status setAttributes(const FileAttributes& attributes) override {
    Status fault = host_.check(HostCall::fileSetAttributes, path_);
    return fault.isOk() ? target_->setAttributes(attributes) : fault;
  }
  Status inodeFlags(std::uint32_t* flags) override {
    Status fault = host_.check(HostCall::fileInodeFlags, path_);
    return fault.isOk() ? target_->inodeFlags(flags) : fault;
  }
  Status setInodeFlags(std::uint32_t flags) override {
    Status fault = host_.check(HostCall::fileSetInodeFlags, path_);
    return fault.isOk() ? target_->setInodeFlags(flags) : fault;
  }
  Status lock() override {
    Status fault = host_.check(HostCall::fileLock, path_);
    return fault.isOk() ? target_->lock() : fault;
  }
  Status lockShared() override {
    Status fault = host_.check(HostCall::fileLockShared, path_);
    return fault.isOk() ? target_->lockShared() : fault;
  }
  // An injected fault returns at once, without waiting for any part of the limit.
  Status lockWithin(LockKind kind, std::chrono::milliseconds limit) override {
    Status fault = host_.check(HostCall::fileLockWithin, path_);
    return fault.isOk() ? target_->lockWithin(kind, limit) : fault;
  }
  Status sync() override {
    Status fault = host_.check(HostCall::fileSync, path_);
    return fault.isOk() ? target_->sync() : fault;
  }
  Status close() override {
    Status fault = host_.check(HostCall::fileClose, path_);
    // The real file is closed even when a fault is injected, so a test of a failing close leaks no
    // descriptor. The injected error then hides the real result.
    Status closed = target_->close();
    return fault.isOk() ? closed : fault;
  }
  // A planted hole can only bring the answer forward. With one planted at 4096 and the real one at
  // 8192, a search from 0 gives 4096 and a search from 5000 still gives 8192.
  Status findHole(std::uint64_t offset, std::uint64_t* hole) override {
    Status status = host_.check(HostCall::fileFindHole, path_);
    if (status.isOk()) status = target_->findHole(offset, hole);
    const std::optional<std::uint64_t> planted = host_.holeAt(path_);
    // The status is tested first because *hole is only meaningful after a search that succeeded.
    if (status.isOk() && planted && offset <= *planted && *planted < *hole) *hole = *planted;
    return status;
  }
  // Has no status through which to fail, so it is passed on uncounted and does not shift the
  // numbers of later calls.
  void startWriteback(std::uint64_t offset, std::uint64_t length) override {
    target_->startWriteback(offset, length);
  }
  // Counts as one fileCopy on the source; the target's fileWrite counter does not move, so a fault
  // for writes does not stop a copy.
  Status copyTo(File& target, std::uint64_t fromOffset, std::uint64_t toOffset,
                std::uint64_t length) override {
    Status fault = host_.check(HostCall::fileCopy, path_);
    if (!fault.isOk()) return fault;
    host_.noteRead(path_, fromOffset, length);
    // The real file is handed the real target, not its wrapper. A target that is no FaultFile
    // gives null here and is passed as it is.
    auto* wrapped = dynamic_cast<FaultFile*>(&target);
    return target_->copyTo(wrapped ? *wrapped->target_ : target, fromOffset, toOffset, length);
  }

 private:
  FaultHost& host_;
  std::unique_ptr<File> target_;
  // The path as the caller gave it, used in fault messages and to look up a planted hole.
  std::string path_;
};

// The host's own open directory, each call counted and failed as its path call is.
class FaultDirectory final : public Directory {
 public:
  // `path` as it was given, before the host resolved it.
  FaultDirectory(FaultHost& host, std::unique_ptr<Directory> target, std::string path)
      : host_(host), target_(std::move(target)), path_(std::move(path)) {}

  // Gives back the unresolved path, so callers see the name they opened even when a working
  // directory was put before it.
  const std::string& path() const override { return path_; }
  // Uses the same kind as the host's lookup by path, so the two share a counter: one lookup by
  // path and then one here make this the second.
  Status lookUpName(const std::string& name, NameInfo* info) override {
    Status fault = host_.check(HostCall::lookUpName, at(name));
    return fault.isOk() ? target_->lookUpName(name, info) : fault;
  }
  Status openFile(const std::string& name, FileMode mode, std::unique_ptr<File>* file) override {
    Status fault = host_.check(HostCall::openFile, at(name));
    if (!fault.isOk()) return fault;
    // Opened into a local first, so that *file changes only on success and then holds the wrapper,
    // whose reads and writes are counted too.
    std::unique_ptr<File> opened;
    Status status = target_->openFile(name, mode, &opened);
    if (status.isOk()) *file = std::make_unique<FaultFile>(host_, std::move(opened), at(name));
    return status;
  }
  // One call, reported under the old name; the new name does not appear in an injected error.
  Status renameFile(const std::string& from, const std::string& to) override {
    Status fault = host_.check(HostCall::renameFile, at(from));
    return fault.isOk() ? target_->renameFile(from, to) : fault;
  }
  Status exchangeFiles(const std::string& a, const std::string& b) override {
    Status fault = host_.check(HostCall::exchangeFiles, at(a));
    return fault.isOk() ? target_->exchangeFiles(a, b) : fault;
  }
  Status removeFile(const std::string& name) override {
    Status fault = host_.check(HostCall::removeFile, at(name));
    return fault.isOk() ? target_->removeFile(name) : fault;
  }
  Status sync() override {
    Status fault = host_.check(HostCall::syncDirectory, path());
    return fault.isOk() ? target_->sync() : fault;
  }
  Status listNames(std::vector<ListedName>* names) override {
    Status fault = host_.check(HostCall::directoryListNames, path());
    // Names left from an earlier listing must not pass for the result of a failed one.
    if (!fault.isOk()) names->clear();
    return fault.isOk() ? target_->listNames(names) : fault;
  }
  Status syncFileSystem() override {
    Status fault = host_.check(HostCall::syncFileSystem, path());
    return fault.isOk() ? target_->syncFileSystem() : fault;
  }
  Status inodeFlags(std::uint32_t* flags) override {
    Status fault = host_.check(HostCall::directoryInodeFlags, path());
    return fault.isOk() ? target_->inodeFlags(flags) : fault;
  }
  Status mayChangeNames() override {
    Status fault = host_.check(HostCall::directoryMayChangeNames, path());
    return fault.isOk() ? target_->mayChangeNames() : fault;
  }
  Status newFileOwner(std::uint32_t* owner, std::uint32_t* group) override {
    Status fault = host_.check(HostCall::directoryNewFileOwner, path());
    return fault.isOk() ? target_->newFileOwner(owner, group) : fault;
  }
  Status mayRemoveName(const std::string& name) override {
    Status fault = host_.check(HostCall::directoryMayRemoveName, at(name));
    return fault.isOk() ? target_->mayRemoveName(name) : fault;
  }

 private:
  // Joins the directory's path and the name, so that an injected error names the entry as a call
  // by path would.
  std::string at(const std::string& name) const { return directoryEntryPath(path(), name); }

  FaultHost& host_;
  std::unique_ptr<Directory> target_;
  const std::string path_;
};

}  // namespace

const char* hostCallName(HostCall call) {
  switch (call) {  // -Wswitch names every kind that lacks a name here
    case HostCall::readTextFile:
      return "readTextFile";
    case HostCall::openTextFile:
      return "openTextFile";
    case HostCall::canOpenForReading:
      return "canOpenForReading";
    case HostCall::entryKind:
      return "entryKind";
    case HostCall::lookUpName:
      return "lookUpName";
    case HostCall::listDirectory:
      return "listDirectory";
    case HostCall::openFile:
      return "openFile";
    case HostCall::fileRead:
      return "fileRead";
    case HostCall::fileWrite:
      return "fileWrite";
    case HostCall::fileAppend:
      return "fileAppend";
    case HostCall::fileSize:
      return "fileSize";
    case HostCall::fileTruncate:
      return "fileTruncate";
    case HostCall::fileIdentity:
      return "fileIdentity";
    case HostCall::fileAttributes:
      return "fileAttributes";
    case HostCall::fileFacts:
      return "fileFacts";
    case HostCall::fileSetAttributes:
      return "fileSetAttributes";
    case HostCall::fileInodeFlags:
      return "fileInodeFlags";
    case HostCall::fileSetInodeFlags:
      return "fileSetInodeFlags";
    case HostCall::fileLock:
      return "fileLock";
    case HostCall::fileLockShared:
      return "fileLockShared";
    case HostCall::fileLockWithin:
      return "fileLockWithin";
    case HostCall::fileSync:
      return "fileSync";
    case HostCall::fileClose:
      return "fileClose";
    case HostCall::fileCopy:
      return "fileCopy";
    case HostCall::fileFindHole:
      return "fileFindHole";
    case HostCall::pathSize:
      return "pathSize";
    case HostCall::pathIdentity:
      return "pathIdentity";
    case HostCall::renameFile:
      return "renameFile";
    case HostCall::exchangeFiles:
      return "exchangeFiles";
    case HostCall::removeFile:
      return "removeFile";
    case HostCall::openDirectory:
      return "openDirectory";
    case HostCall::directoryInodeFlags:
      return "directoryInodeFlags";
    case HostCall::directoryMayChangeNames:
      return "directoryMayChangeNames";
    case HostCall::directoryNewFileOwner:
      return "directoryNewFileOwner";
    case HostCall::directoryMayRemoveName:
      return "directoryMayRemoveName";
    case HostCall::directoryListNames:
      return "directoryListNames";
    case HostCall::userRights:
      return "userRights";
    case HostCall::syncFileSystem:
      return "syncFileSystem";
    case HostCall::syncDirectory:
      return "syncDirectory";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, which
  // would silence the compiler's warning about a missing one.
  return "unknown";
}

FaultHost::FaultHost(Host& target) : HostWrapper(target) {}

// Plans one failure: nth counts calls of this kind from 1. With (fileWrite, 2, ENOSPC) the first
// write passes, the second fails and a third passes again.
void FaultHost::failCall(HostCall kind, int nth, int errorNumber) {
  faults_.push_back(Fault{kind, nth, errorNumber});
}

// An empty kind makes nth count calls of all kinds together, which lets a test fail call 1, 2, 3
// and so on in turn.
void FaultHost::failAnyCall(int nth, int errorNumber) {
  faults_.push_back(Fault{std::nullopt, nth, errorNumber});
}

// Every injected error comes from here. A call is counted whether or not it fails, and since a
// counter meets nth once, a retry after a fault gets through unless another fault is planned for
// it.
Status FaultHost::check(HostCall kind, const std::string& what) {
  // Runs before the counters move, so the hook can change the files just ahead of the call; it
  // gets the overall number this call is about to take.
  if (beforeCall_) beforeCall_(kind, total_ + 1);
  const int ofKind = ++counts_[static_cast<std::size_t>(kind)];
  const int overall = ++total_;
  // Faults are tried in the order they were planned; if two match the same call, the first gives
  // the error number.
  for (const Fault& fault : faults_) {
    const bool hit =
        fault.kind ? (*fault.kind == kind && fault.nth == ofKind) : fault.nth == overall;
    if (hit) {
      return Status::systemError(std::string("injected ") + hostCallName(kind) + " " + what,
                                 fault.errorNumber);
    }
  }
  return Status::ok();
}

// Holes are planted by bare file name: "/tmp/t/area.dup" and "area.dup" both look up "area.dup",
// so a hole applies to files of that name in any directory.
std::optional<std::uint64_t> FaultHost::holeAt(const std::string& path) const {
  const std::size_t slash = path.find_last_of("/\\");
  const auto planted = holes_.find(slash == std::string::npos ? path : path.substr(slash + 1));
  if (planted == holes_.end()) return std::nullopt;
  return planted->second;
}

// With the working directory "/tmp/t", "config" becomes "/tmp/t/config". Empty paths and those
// starting with either slash stay as they are, as does everything when no directory is set.
std::string FaultHost::resolve(const std::string& path) const {
  if (workingDirectory_.empty() || path.empty() || path[0] == '/' || path[0] == '\\') return path;
  return workingDirectory_ + "/" + path;
}

Status FaultHost::readTextFile(const std::string& path, std::string* text, FileId* id) {
  // The path is checked as given and resolved only for the real host, so injected messages do not
  // depend on where the scratch directory lies.
  Status fault = check(HostCall::readTextFile, path);
  return fault.isOk() ? target().readTextFile(resolve(path), text, id) : fault;
}

Status FaultHost::openTextFile(const std::string& path, std::unique_ptr<TextSource>* source,
                               FileId* id) {
  Status fault = check(HostCall::openTextFile, path);
  return fault.isOk() ? target().openTextFile(resolve(path), source, id) : fault;
}

Status FaultHost::canOpenForReading(const std::string& path) {
  Status fault = check(HostCall::canOpenForReading, path);
  return fault.isOk() ? target().canOpenForReading(resolve(path)) : fault;
}

Status FaultHost::entryKind(const std::string& path, EntryKind* kind) {
  Status fault = check(HostCall::entryKind, path);
  return fault.isOk() ? target().entryKind(resolve(path), kind) : fault;
}

Status FaultHost::lookUpName(const std::string& path, NameInfo* info) {
  Status fault = check(HostCall::lookUpName, path);
  return fault.isOk() ? target().lookUpName(resolve(path), info) : fault;
}

Status FaultHost::listDirectory(const std::string& path, std::vector<std::string>* names) {
  Status fault = check(HostCall::listDirectory, path);
  return fault.isOk() ? target().listDirectory(resolve(path), names) : fault;
}

// The wrapper keeps the unresolved path, and *file is left alone on failure.
Status FaultHost::openFile(const std::string& path, FileMode mode, std::unique_ptr<File>* file) {
  Status fault = check(HostCall::openFile, path);
  if (!fault.isOk()) return fault;
  std::unique_ptr<File> opened;
  Status status = target().openFile(resolve(path), mode, &opened);
  if (status.isOk()) *file = std::make_unique<FaultFile>(*this, std::move(opened), path);
  return status;
}

// Counted as pathSize, apart from the fileSize of an open file, so a test can fail one without the
// other.
Status FaultHost::fileSize(const std::string& path, std::uint64_t* bytes) {
  Status fault = check(HostCall::pathSize, path);
  return fault.isOk() ? target().fileSize(resolve(path), bytes) : fault;
}

Status FaultHost::fileIdentity(const std::string& path, FileId* id) {
  Status fault = check(HostCall::pathIdentity, path);
  return fault.isOk() ? target().fileIdentity(resolve(path), id) : fault;
}

Status FaultHost::renameFile(const std::string& from, const std::string& to) {
  Status fault = check(HostCall::renameFile, from);
  // Both names are resolved, since either may be relative to the test's working directory.
  return fault.isOk() ? target().renameFile(resolve(from), resolve(to)) : fault;
}

Status FaultHost::exchangeFiles(const std::string& a, const std::string& b) {
  Status fault = check(HostCall::exchangeFiles, a);
  return fault.isOk() ? target().exchangeFiles(resolve(a), resolve(b)) : fault;
}

Status FaultHost::removeFile(const std::string& path) {
  Status fault = check(HostCall::removeFile, path);
  return fault.isOk() ? target().removeFile(resolve(path)) : fault;
}

Status FaultHost::syncDirectory(const std::string& path) {
  Status fault = check(HostCall::syncDirectory, path);
  return fault.isOk() ? target().syncDirectory(resolve(path)) : fault;
}

Status FaultHost::openDirectory(const std::string& path, std::unique_ptr<Directory>* directory) {
  Status fault = check(HostCall::openDirectory, path);
  if (!fault.isOk()) return fault;
  std::unique_ptr<Directory> opened;
  Status status = target().openDirectory(resolve(path), &opened);
  // From here on calls by name go through the wrapper, whose lookups, opens, renames and removals
  // continue the counters of the calls by path.
  if (status.isOk()) *directory = std::make_unique<FaultDirectory>(*this, std::move(opened), path);
  return status;
}

// Not counted and cannot fail; a variable the test did not set is still read from the real host.
std::optional<std::string> FaultHost::environment(const std::string& name) {
  auto overridden = environment_.find(name);
  if (overridden != environment_.end()) return overridden->second;
  return target().environment(name);
}

// A set time stands still until the test changes it; reading it is not a counted call.
std::int64_t FaultHost::now() { return now_ ? *now_ : target().now(); }

Status FaultHost::userRights(UserRights* rights) {
  // The fault comes before the rights a test has set, so a failure can be injected with or without
  // them. There is no path to name, hence the fixed text.
  Status fault = check(HostCall::userRights, "the process");
  if (!fault.isOk()) return fault;
  if (!userRights_) return target().userRights(rights);
  *rights = *userRights_;
  return Status::ok();
}

// With a limit set by the test, the real host is not asked and the process's own limit is not
// raised here.
std::uint64_t FaultHost::raiseOpenFileLimit() {
  return openFileLimit_ ? *openFileLimit_ : target().raiseOpenFileLimit();
}

}  // namespace histsweep::testing
