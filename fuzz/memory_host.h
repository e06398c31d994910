// A host whose files and directories live in memory, so that a fuzz target never touches the
// disk. Paths are mapped as on the POSIX host (every backslash becomes '/'); empty and "."
// components are then ignored and names compared byte for byte. A directory exists only when
// it has been added; a file is a name with its bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/host.h"

namespace histsweep::fuzzing {

// An open file over bytes held in memory, shared with the host that opened it. Reads and
// writes behave as on POSIX: reading past the end gives fewer bytes, writing past it extends
// the file with zero bytes, which are data: the file has no holes (findHole gives its size). A
// file opened for reading only refuses every write with EBADF.
class MemoryFile final : public File {
 public:
  MemoryFile(std::shared_ptr<std::string> bytes, FileId id, bool writable, bool appendOnly);

  Status readAt(std::uint64_t offset, void* buffer, std::size_t length,
                std::size_t* bytesRead) override;
  Status writeAt(std::uint64_t offset, const void* data, std::size_t length) override;
  Status append(const void* data, std::size_t length) override;
  Status size(std::uint64_t* bytes) override;
  Status truncate(std::uint64_t length) override;
  Status identity(FileId* id) override;
  // Memory files have no owner of their own: every one is root's, mode 0644, without extended
  // attributes, and setting attributes changes nothing.
  Status attributes(FileAttributes* attributes) override;
  Status setAttributes(const FileAttributes& attributes) override;
  Status lock() override;
  Status lockShared() override;
  // No other process shares a memory host: every lock is had at once.
  Status lockWithin(LockKind kind, std::chrono::milliseconds limit) override;
  Status sync() override;
  Status close() override;

 private:
  Status usable(bool writing) const;

  std::shared_ptr<std::string> bytes_;
  FileId id_;
  bool writable_;
  bool appendOnly_;
  bool closed_ = false;
};

class MemoryHost final : public Host {
 public:
  // Adds or replaces the file `path` with `contents`.
  void addFile(const std::string& path, std::string contents);
  void addDirectory(const std::string& path);
  void setEnvironment(const std::string& name, std::string value);
  void setNow(std::int64_t secondsSinceEpoch) { now_ = secondsSinceEpoch; }
  // The bytes of the file `path`, or nothing when there is no such file.
  std::optional<std::string> fileContents(const std::string& path) const;

  Status readTextFile(const std::string& path, std::string* text, FileId* id) override;
  Status canOpenForReading(const std::string& path) override;
  Status entryKind(const std::string& path, EntryKind* kind) override;
  // Memory hosts have no symbolic links: a name is a file, a directory or nothing.
  Status lookUpName(const std::string& path, NameInfo* info) override;
  Status listDirectory(const std::string& path, std::vector<std::string>* names) override;
  Status openFile(const std::string& path, FileMode mode, std::unique_ptr<File>* file) override;
  Status fileSize(const std::string& path, std::uint64_t* bytes) override;
  Status fileIdentity(const std::string& path, FileId* id) override;
  Status renameFile(const std::string& from, const std::string& to) override;
  Status exchangeFiles(const std::string& a, const std::string& b) override;
  Status removeFile(const std::string& path) override;
  Status syncDirectory(const std::string& path) override;
  std::optional<std::string> environment(const std::string& name) override;
  std::int64_t now() override { return now_; }
  // Stands still but for setNow, which moves it with the clock of dates.
  std::chrono::steady_clock::time_point monotonicNow() override {
    return std::chrono::steady_clock::time_point(std::chrono::seconds(now_));
  }
  // The time in UTC, whatever the process's time zone.
  LocalTime localTime(std::int64_t secondsSinceEpoch) override;

 private:
  struct StoredFile {
    std::shared_ptr<std::string> bytes;
    FileId id;
  };

  // The stored file `path` names; null with *failure set when it names none or a directory.
  StoredFile* findFile(const std::string& path, const char* operation, Status* failure);

  std::map<std::string, StoredFile> files_;  // by mapped path
  std::set<std::string> directories_;        // by mapped path
  std::map<std::string, std::string> environment_;
  std::int64_t now_ = 0;
  std::uint64_t nextInode_ = 1;
};

}  // namespace histsweep::fuzzing
