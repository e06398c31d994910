// A host for tests: forwards to a real host, and can
// - fail the Nth call of a kind, or the Nth call of any kind, with a chosen system error;
// - run a hook before every call (a crash test ends the process there);
// - fake the clock, the environment, the rights of the user it runs as and its limit of open
//   files;
// - resolve relative paths inside a scratch directory instead of the current directory.
// A directory it opens is the host's own held open directory, and every call of it is counted
// and can fail as the path call of the same name: lookUpName, openFile (its files are this
// host's too), renameFile, exchangeFiles, removeFile, its sync as syncDirectory, its
// syncFileSystem as syncFileSystem, and its inode flags as directoryInodeFlags; its
// mayChangeNames, newFileOwner, mayRemoveName and listNames are counted and failed as
// directoryMayChangeNames, directoryNewFileOwner, directoryMayRemoveName and directoryListNames.
// A file's identity and what its open learnt (openedFacts) are counted as fileIdentity, its
// extended attributes as fileAttributes, and what it is now (facts) as fileFacts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace histsweep::testing {

enum class HostCall {
  readTextFile,
  openTextFile,
  canOpenForReading,
  entryKind,
  lookUpName,
  listDirectory,
  openFile,
  fileRead,
  fileWrite,
  fileAppend,
  fileSize,
  fileTruncate,
  fileIdentity,
  fileAttributes,  // extendedAttributes too
  fileFacts,
  fileSetAttributes,
  fileInodeFlags,
  fileSetInodeFlags,
  fileLock,
  fileLockShared,
  fileLockWithin,
  fileSync,
  fileClose,
  fileCopy,
  fileFindHole,
  pathSize,
  pathIdentity,
  renameFile,
  exchangeFiles,
  removeFile,
  openDirectory,
  directoryInodeFlags,
  directoryMayChangeNames,
  directoryNewFileOwner,
  directoryMayRemoveName,
  directoryListNames,
  userRights,
  syncFileSystem,  // a Directory's syncFileSystem
  syncDirectory,   // a Directory's sync too
};
constexpr std::size_t kHostCallKinds = static_cast<std::size_t>(HostCall::syncDirectory) + 1;

const char* hostCallName(HostCall call);

class FaultHost : public HostWrapper {
 public:
  explicit FaultHost(Host& target);

  // Fails the nth call (counted from 1) of `kind` with `errorNumber`; the call is not passed on.
  void failCall(HostCall kind, int nth, int errorNumber);
  // Fails the nth call of any kind, counted over every kind.
  void failAnyCall(int nth, int errorNumber);
  int calls(HostCall kind) const { return counts_[static_cast<std::size_t>(kind)]; }
  int totalCalls() const { return total_; }
  // Runs before every call is counted, with its kind and its number over every kind.
  void setBeforeCall(std::function<void(HostCall, int)> hook) { beforeCall_ = std::move(hook); }
  // Runs for every range of a file that a read or a copy asks for, with the file's path as it was
  // opened, before the call is passed on.
  using ReadObserver =
      std::function<void(const std::string& path, std::uint64_t offset, std::uint64_t length)>;
  void setReadObserver(ReadObserver observer) { readObserver_ = std::move(observer); }
  void noteRead(const std::string& path, std::uint64_t offset, std::uint64_t length) const {
    if (readObserver_) readObserver_(path, offset, length);
  }

  // Makes a search for holes in every file named `fileName` (the last part of its path) from at
  // or before `hole` find one there, where the file shows none before it: as a file with a range
  // never written from `hole` on would.
  void setHoleAt(const std::string& fileName, std::uint64_t hole) { holes_[fileName] = hole; }
  std::optional<std::uint64_t> holeAt(const std::string& path) const;

  void setNow(std::int64_t secondsSinceEpoch) { now_ = secondsSinceEpoch; }
  // Overrides a variable; an override of nothing makes the variable unset.
  void setEnvironment(const std::string& name, std::optional<std::string> value) {
    environment_[name] = std::move(value);
  }
  // Makes userRights give `rights` instead of the process's own.
  void setUserRights(UserRights rights) { userRights_ = std::move(rights); }
  // Makes raiseOpenFileLimit give `limit`, raising nothing, instead of the process's own.
  void setOpenFileLimit(std::uint64_t limit) { openFileLimit_ = limit; }
  // Paths that do not begin with '/' or '\' are taken inside `directory`.
  void setWorkingDirectory(std::string directory) { workingDirectory_ = std::move(directory); }
  // Stop signals are never caught in the test's own process: catchStopSignals is only noted,
  // stopRequested gives what requestStop set (a hook can set it at a chosen call), and
  // endBySignal notes the signal and returns.
  void requestStop(StopSignal signal) { stop_ = std::move(signal); }
  bool stopSignalsCaught() const { return stopSignalsCaught_; }
  const std::optional<StopSignal>& endedBy() const { return endedBy_; }

  // Gives the failure to inject for this call, or ok; counts the call.
  Status check(HostCall kind, const std::string& what);
  std::string resolve(const std::string& path) const;

  Status readTextFile(const std::string& path, std::string* text, FileId* id) override;
  Status openTextFile(const std::string& path, std::unique_ptr<TextSource>* source,
                      FileId* id) override;
  Status canOpenForReading(const std::string& path) override;
  Status entryKind(const std::string& path, EntryKind* kind) override;
  Status lookUpName(const std::string& path, NameInfo* info) override;
  Status listDirectory(const std::string& path, std::vector<std::string>* names) override;
  Status openFile(const std::string& path, FileMode mode, std::unique_ptr<File>* file) override;
  Status fileSize(const std::string& path, std::uint64_t* bytes) override;
  Status fileIdentity(const std::string& path, FileId* id) override;
  Status renameFile(const std::string& from, const std::string& to) override;
  Status exchangeFiles(const std::string& a, const std::string& b) override;
  Status removeFile(const std::string& path) override;
  Status syncDirectory(const std::string& path) override;
  Status openDirectory(const std::string& path, std::unique_ptr<Directory>* directory) override;
  std::optional<std::string> environment(const std::string& name) override;
  std::int64_t now() override;
  Status userRights(UserRights* rights) override;
  std::uint64_t raiseOpenFileLimit() override;
  void catchStopSignals() override { stopSignalsCaught_ = true; }
  std::optional<StopSignal> stopRequested() override { return stop_; }
  void endBySignal(const StopSignal& signal) override { endedBy_ = signal; }

 private:
  struct Fault {
    std::optional<HostCall> kind;  // none: any kind
    int nth;
    int errorNumber;
  };

  std::array<int, kHostCallKinds> counts_{};
  int total_ = 0;
  std::vector<Fault> faults_;
  std::function<void(HostCall, int)> beforeCall_;
  ReadObserver readObserver_;
  std::map<std::string, std::uint64_t> holes_;
  std::optional<std::int64_t> now_;
  std::map<std::string, std::optional<std::string>> environment_;
  std::optional<UserRights> userRights_;
  std::optional<std::uint64_t> openFileLimit_;
  std::string workingDirectory_;
  bool stopSignalsCaught_ = false;
  std::optional<StopSignal> stop_;
  std::optional<StopSignal> endedBy_;
};

}  // namespace histsweep::testing
