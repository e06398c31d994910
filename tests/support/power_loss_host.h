// A host for crash tests that knows what of one scratch directory would survive a power loss,
// conservatively:
// - a file's contents survive only as of its last successful File::sync() through this host; a
//   file that existed when the host was created counts as synced with the contents it had then,
//   a file created later and never synced survives empty. A sync through a file that this host
//   did not open (one opened before it was made, or on the host below) is not seen;
// - a successful syncFileSystem() of a Directory opened through this host makes the contents of
//   every file the host follows on that directory's file system (device) durable as they are
//   now, whoever opened and wrote them, as a sync of each would. A file the host does not follow
//   (made through the host below and not yet seen by a sync of the directory) gains nothing by
//   it, and no name is made durable by it; one that fails counts for nothing;
// - the directory's names survive only as of the directory's last successful syncDirectory() or
//   sync() of a Directory opened through this host:
//   a name created by openFile, renameFile or exchangeFiles, a name moved or exchanged away and
//   a removed name all come back as they were at that sync. The directory as it was when the
//   host was created counts as synced. A sync under any path that reaches the directory
//   (another spelling, a symbolic link) counts; a sync of another directory, or one that
//   fails, counts for nothing.
// Files are followed by identity (device and inode), not by name, so that a file synced and
// then renamed keeps its synced contents under whatever name the directory durably gives it.
// The host keeps every file it has seen open, so that no inode number is reused while it lives.
//
// A Directory opened through this host is the host's below, followed as the path calls are: a
// file it opens is followed, its sync counts as a sync of the directory it was opened by. Put it
// in front of a FaultHost or of posixHost(). The directory and the paths given to
// openFile, syncDirectory and openDirectory must be absolute (backslashes are taken as '/'): the
// host below may resolve a relative one elsewhere. Only the regular files directly inside the
// directory are modelled; every other call is passed on unchanged. A relative path, and a failure
// of the host's own bookkeeping, throw std::runtime_error; a refused call is not passed on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace histsweep::testing {

class PowerLossFile;
class PowerLossDirectory;

class PowerLossHost : public HostWrapper {
 public:
  PowerLossHost(Host& target, std::string directory);
  ~PowerLossHost() override;
  PowerLossHost(const PowerLossHost&) = delete;
  PowerLossHost& operator=(const PowerLossHost&) = delete;

  Status openFile(const std::string& path, FileMode mode, std::unique_ptr<File>* file) override;
  Status syncDirectory(const std::string& path) override;
  Status openDirectory(const std::string& path, std::unique_ptr<Directory>* directory) override;

  // The names and contents the directory would hold after a power loss now.
  std::map<std::string, std::string> durableState() const;
  // Rewrites the real directory to durableState(): every durable name gets the durable contents
  // of the file it durably names, every other file is removed. Afterwards the directory as it
  // now is counts as durable. Files still open through this host are no longer followed.
  void simulatePowerLoss();

 private:
  friend class PowerLossFile;
  friend class PowerLossDirectory;
  using Key = std::pair<std::uint64_t, std::uint64_t>;  // device, inode
  struct TrackedFile {
    int descriptor = -1;  // read-only; holds the inode so that its number is not reused
    std::string durableContents;
  };

  // Follows every regular file of the directory as it is now, all of it durable.
  void startFromDirectory();
  // The directory at the absolute path `real` has been synced: its names now are durable when it
  // is the directory.
  void directorySynced(const std::string& real);
  // A file opened through this host has been synced: its contents now are durable.
  void fileSynced(const Key& key);
  // The file system `device` has been synced: the contents now of every file followed on it are
  // durable.
  void fileSystemSynced(std::uint64_t device);
  void forgetFiles();
  // Follows the file at the real path `real`, unless it is followed already; a new file starts
  // with no durable contents. Gives the file's key.
  Key follow(const std::string& real);
  // Whether the absolute path `real` names the directory.
  bool isTheDirectory(const std::string& real) const;
  // The names of the regular files in the directory now.
  std::vector<std::string> regularFiles() const;

  std::string directory_;
  Key directoryKey_;
  std::map<Key, TrackedFile> files_;
  std::map<std::string, Key> durableNames_;
};

}  // namespace histsweep::testing
