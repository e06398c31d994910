/*
 * Keeps a whole file system in maps, so that code written against the host interface runs without
 * a disk. Each path is reduced to a key by mapPath, and files and directories are looked up by
 * that key; findFile does so where an existing file is needed and picks the errno when there is
 * none. Opening a file gives a MemoryFile that shares the stored byte string, so a write through
 * one handle shows at once in the host and in other handles on that file. Handles test in usable
 * whether they are closed or read-only before they touch the bytes.
 */
#include "memory_host.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/host_path.h"

namespace histsweep::fuzzing {
namespace {

constexpr char kCarriageReturn = '\r';
// readTextFile ends the text at the first byte of this value, leaving out that byte and all after
// it.
constexpr char kEndOfText = 26;
// Shared by all files here, so two identities differ in their inode alone.
constexpr std::uint64_t kMemoryDevice = 1;

// A path as the host stores it, and whether it was written with a separator at its end.
struct MappedPath {
  std::string key;  // components joined by '/'; "" is the current directory
  bool endsWithSeparator = false;
  bool empty = false;  // the empty path names nothing, not even the current directory
};

// Splits at '/' and drops empty and "." parts: "a//./b/" gives the key "a/b" with
// endsWithSeparator set. ".." is not resolved but kept as a name like another.
MappedPath mapPath(const std::string& path) {
  const std::string mapped = hostPath(path);
  MappedPath result;
  result.empty = mapped.empty();
  result.endsWithSeparator = !mapped.empty() && mapped.back() == '/';
  // The leading '/' stays in the key, so that "/a" and "a" are different files.
  if (!mapped.empty() && mapped.front() == '/') result.key = "/";
  std::size_t start = 0;
  // start may equal the size, as after "a/"; substr then gives an empty part, which is dropped.
  while (start <= mapped.size()) {
    std::size_t end = mapped.find('/', start);
    if (end == std::string::npos) end = mapped.size();
    const std::string part = mapped.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!result.key.empty() && result.key != "/") result.key += '/';
      result.key += part;
    }
    start = end + 1;
  }
  return result;
}

// The directory that holds `key`: everything before its last '/'.
std::string parentOf(const std::string& key) {
  // "a/b" gives "a", "a" gives "" and "/a" gives "/". Both "" and "/" are their own parents, so a
  // loop that climbs must stop at them itself.
  const std::size_t slash = key.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return key.substr(0, slash);
}

std::string nameOf(const std::string& key) {
  const std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

Status failure(const char* operation, const std::string& path, int errorNumber) {
  return Status::systemError(std::string(operation) + " " + path, errorNumber);
}

}  // namespace

// The handle holds its own reference to the bytes and its own copy of the id, so both outlive the
// removal or replacement of the name.
MemoryFile::MemoryFile(std::shared_ptr<std::string> bytes, FileId id, bool writable,
                       bool appendOnly)
    : bytes_(std::move(bytes)), id_(id), writable_(writable), appendOnly_(appendOnly) {}

Status MemoryFile::usable(bool writing) const {
  if (closed_ || (writing && !writable_)) return Status::systemError("using a memory file", EBADF);
  return Status::ok();
}

Status MemoryFile::readAt(std::uint64_t offset, void* buffer, std::size_t length,
                          std::size_t* bytesRead) {
  *bytesRead = 0;
  Status status = usable(false);
  if (!status.isOk()) return status;
  // Reading at or past the end succeeds with no bytes; returning here also keeps the subtraction
  // below from wrapping.
  if (offset >= bytes_->size()) return Status::ok();
  // With 10 bytes stored, a read of 4 at offset 8 has 2 available and gives 2.
  const std::size_t available = bytes_->size() - static_cast<std::size_t>(offset);
  *bytesRead = length < available ? length : available;
  std::memcpy(buffer, bytes_->data() + offset, *bytesRead);
  return Status::ok();
}

Status MemoryFile::writeAt(std::uint64_t offset, const void* data, std::size_t length) {
  Status status = usable(true);
  if (!status.isOk()) return status;
  // An append-only handle ignores the offset and writes at the current end.
  if (appendOnly_) return append(data, length);
  // An empty write must not extend the file, even when its offset lies past the end.
  if (length == 0) return Status::ok();
  const auto end = static_cast<std::size_t>(offset) + length;
  // Writing 3 bytes at offset 6 of a 4-byte file resizes it to 9; bytes 4 and 5 stay zero.
  if (bytes_->size() < end) bytes_->resize(end, '\0');
  std::memcpy(bytes_->data() + offset, data, length);
  return Status::ok();
}

Status MemoryFile::append(const void* data, std::size_t length) {
  Status status = usable(true);
  if (!status.isOk()) return status;
  bytes_->append(static_cast<const char*>(data), length);
  return Status::ok();
}

Status MemoryFile::size(std::uint64_t* bytes) {
  Status status = usable(false);
  if (status.isOk()) *bytes = bytes_->size();
  return status;
}

// Cuts the file or extends it with zero bytes, for every handle that shares it.
Status MemoryFile::truncate(std::uint64_t length) {
  Status status = usable(true);
  if (status.isOk()) bytes_->resize(static_cast<std::size_t>(length), '\0');
  return status;
}

Status MemoryFile::identity(FileId* id) {
  Status status = usable(false);
  if (status.isOk()) *id = id_;
  return status;
}

Status MemoryFile::attributes(FileAttributes* attributes) {
  Status status = usable(false);
  if (status.isOk()) *attributes = FileAttributes{0, 0, 0644, {}};
  return status;
}

// Changes nothing, yet a read-only handle is still refused with EBADF.
Status MemoryFile::setAttributes(const FileAttributes&) { return usable(true); }

Status MemoryFile::lock() { return usable(false); }

Status MemoryFile::lockShared() { return usable(false); }

Status MemoryFile::lockWithin(LockKind, std::chrono::milliseconds) { return usable(false); }

Status MemoryFile::sync() { return usable(false); }

// A second close reports EBADF. The reference to the bytes is kept until the handle is destroyed.
Status MemoryFile::close() {
  Status status = usable(false);
  closed_ = true;
  return status;
}

void MemoryHost::addFile(const std::string& path, std::string contents) {
  StoredFile& file = files_[mapPath(path).key];
  // A new string replaces the old one instead of being written into it, so handles already open
  // keep the earlier contents and id.
  file.bytes = std::make_shared<std::string>(std::move(contents));
  file.id = FileId{kMemoryDevice, nextInode_++};
}

void MemoryHost::addDirectory(const std::string& path) {
  // Adds the missing ancestors too: "a/b/c" inserts "a/b/c", "a/b" and "a". The current directory
  // and the root are not stored; lookups take them as present.
  for (std::string key = mapPath(path).key; !key.empty() && key != "/"; key = parentOf(key)) {
    directories_.insert(key);
  }
}

void MemoryHost::setEnvironment(const std::string& name, std::string value) {
  environment_[name] = std::move(value);
}

std::optional<std::string> MemoryHost::fileContents(const std::string& path) const {
  const auto found = files_.find(mapPath(path).key);
  if (found == files_.end()) return std::nullopt;
  return *found->second.bytes;
}

MemoryHost::StoredFile* MemoryHost::findFile(const std::string& path, const char* operation,
                                             Status* failed) {
  const MappedPath mapped = mapPath(path);
  // The empty path has the same key as ".", so the flag must be tested to keep it from passing for
  // the current directory.
  const bool isDirectory = !mapped.empty && (mapped.key.empty() || mapped.key == "/" ||
                                             directories_.contains(mapped.key));
  if (isDirectory) {
    *failed = failure(operation, path, EISDIR);
    return nullptr;
  }
  const auto found = files_.find(mapped.key);
  // openFile creates a file only after this error, so ENOENT must stand for a missing name and not
  // for the other failures.
  if (mapped.empty || found == files_.end()) {
    *failed = failure(operation, path, ENOENT);
    return nullptr;
  }
  if (mapped.endsWithSeparator) {
    *failed = failure(operation, path, ENOTDIR);
    return nullptr;
  }
  // Points into the map, and stays valid until this entry is erased; adding other files does not
  // move it.
  return &found->second;
}

Status MemoryHost::readTextFile(const std::string& path, std::string* text, FileId* id) {
  text->clear();
  Status status;
  const StoredFile* file = findFile(path, "opening", &status);
  if (file == nullptr) return status;
  *id = file->id;
  // Every carriage return goes, not just one before a newline: "a\r\nb" becomes "a\nb".
  for (char byte : *file->bytes) {
    if (byte == kEndOfText) break;
    if (byte != kCarriageReturn) text->push_back(byte);
  }
  return Status::ok();
}

Status MemoryHost::canOpenForReading(const std::string& path) {
  // findFile sets the status only when it fails, so a file that is found leaves it as constructed
  // here.
  Status status;
  findFile(path, "opening", &status);
  return status;
}

Status MemoryHost::entryKind(const std::string& path, EntryKind* kind) {
  const MappedPath mapped = mapPath(path);
  *kind = EntryKind::none;
  // A name that does not exist is no error: the call succeeds with the kind none.
  if (mapped.empty) return Status::ok();
  if (mapped.key.empty() || mapped.key == "/" || directories_.contains(mapped.key)) {
    *kind = EntryKind::directory;
  } else if (files_.contains(mapped.key) && !mapped.endsWithSeparator) {
    *kind = EntryKind::file;
  }
  return Status::ok();
}

Status MemoryHost::lookUpName(const std::string& path, NameInfo* info) {
  EntryKind kind = EntryKind::none;
  Status status = entryKind(path, &kind);
  *info = NameInfo{};
  if (kind == EntryKind::directory) info->kind = NameKind::directory;
  if (kind == EntryKind::file) {
    info->kind = NameKind::regularFile;
    info->id = files_.at(mapPath(path).key).id;
  }
  return status;
}

Status MemoryHost::listDirectory(const std::string& path, std::vector<std::string>* names) {
  EntryKind kind = EntryKind::none;
  entryKind(path, &kind);
  if (kind != EntryKind::directory) {
    const bool isFile = files_.contains(mapPath(path).key);
    return failure("listing", path, isFile ? ENOTDIR : ENOENT);
  }
  // A null list asks only whether the directory can be listed.
  if (names == nullptr) return Status::ok();
  names->clear();
  const std::string key = mapPath(path).key;
  for (const auto& [name, file] : files_) {
    // Takes direct children alone: listing "a" gives "b" for "a/b" but nothing for "a/b/c". Files
    // come first and directories after them, each group in key order.
    if (parentOf(name) == key) names->push_back(nameOf(name));
  }
  for (const std::string& name : directories_) {
    if (parentOf(name) == key) names->push_back(nameOf(name));
  }
  return Status::ok();
}

Status MemoryHost::openFile(const std::string& path, FileMode mode, std::unique_ptr<File>* file) {
  Status status;
  StoredFile* stored = findFile(path, "opening", &status);
  // A missing file is the one failure that may go on, since some modes create it; a directory is
  // refused in every mode.
  const bool missing = stored == nullptr && status.isNotFound();
  if (stored == nullptr && !missing) return status;
  const MappedPath mapped = mapPath(path);
  switch (mode) {
    case FileMode::read:
    case FileMode::readNoFollow:
    case FileMode::readWrite:
      if (missing) return status;
      break;
    case FileMode::createNew:
      if (!missing) return failure("opening", path, EEXIST);
      break;
    case FileMode::truncate:
    case FileMode::create:
    case FileMode::append:
      break;
  }
  if (missing) {
    if (mapped.empty || mapped.endsWithSeparator) return status;
    EntryKind parent = EntryKind::none;
    // A name without '/' has the parent "", which entryKind would take for the empty path, so "."
    // is passed instead.
    entryKind(parentOf(mapped.key).empty() ? "." : parentOf(mapped.key), &parent);
    if (parent != EntryKind::directory) return status;
    addFile(path, "");
    stored = &files_[mapped.key];
  } else if (mode == FileMode::truncate) {
    // Empties the shared string in place: the id stays, and handles already open see the file
    // become empty.
    stored->bytes->clear();
  }
  *file = std::make_unique<MemoryFile>(stored->bytes, stored->id,
                                       mode != FileMode::read && mode != FileMode::readNoFollow,
                                       mode == FileMode::append);
  return Status::ok();
}

Status MemoryHost::fileSize(const std::string& path, std::uint64_t* bytes) {
  Status status;
  const StoredFile* file = findFile(path, "reading the size of", &status);
  if (file != nullptr) *bytes = file->bytes->size();
  return status;
}

Status MemoryHost::fileIdentity(const std::string& path, FileId* id) {
  Status status;
  const StoredFile* file = findFile(path, "looking up", &status);
  if (file != nullptr) *id = file->id;
  return status;
}

Status MemoryHost::renameFile(const std::string& from, const std::string& to) {
  Status status;
  StoredFile* file = findFile(from, "renaming", &status);
  if (file == nullptr) return status;
  const MappedPath target = mapPath(to);
  if (target.empty || directories_.contains(target.key)) {
    return failure("renaming", from + " to " + to, target.empty ? ENOENT : EISDIR);
  }
  // Copied before the erase, which destroys the entry that file points to. The id moves with the
  // bytes, and a file already at the target is replaced.
  StoredFile moved = *file;
  files_.erase(mapPath(from).key);
  files_[target.key] = std::move(moved);
  return Status::ok();
}

Status MemoryHost::exchangeFiles(const std::string& a, const std::string& b) {
  Status status;
  StoredFile* first = findFile(a, "exchanging", &status);
  if (first == nullptr) return status;
  StoredFile* second = findFile(b, "exchanging", &status);
  if (second == nullptr) return status;
  // Both names were found before anything changes. Bytes and id swap together, so an open handle
  // follows its bytes to the other name.
  std::swap(*first, *second);
  return Status::ok();
}

Status MemoryHost::removeFile(const std::string& path) {
  Status status;
  if (findFile(path, "removing", &status) == nullptr) return status;
  // Only the name goes; open handles can still read and write the bytes.
  files_.erase(mapPath(path).key);
  return Status::ok();
}

Status MemoryHost::syncDirectory(const std::string& path) {
  EntryKind kind = EntryKind::none;
  entryKind(path, &kind);
  // A plain file gives ENOENT here too, where listDirectory gives ENOTDIR.
  if (kind != EntryKind::directory) return failure("opening the directory", path, ENOENT);
  return Status::ok();
}

std::optional<std::string> MemoryHost::environment(const std::string& name) {
  const auto found = environment_.find(name);
  if (found == environment_.end()) return std::nullopt;
  return found->second;
}

LocalTime MemoryHost::localTime(std::int64_t secondsSinceEpoch) {
  const auto time = static_cast<std::time_t>(secondsSinceEpoch);
  struct tm parts;
  LocalTime local;
  // gmtime_r fails when the year does not fit its field; the caller then gets a default LocalTime.
  if (::gmtime_r(&time, &parts) == nullptr) return local;
  // tm counts years from 1900 and months from 0: second 0 has tm_year 70 and tm_mon 0, which give
  // 1970 and 1. The weekday is passed on as it is, with 0 for Sunday.
  local.year = parts.tm_year + 1900;
  local.month = parts.tm_mon + 1;
  local.day = parts.tm_mday;
  local.weekday = parts.tm_wday;
  local.hour = parts.tm_hour;
  local.minute = parts.tm_min;
  local.second = parts.tm_sec;
  return local;
}

}  // namespace histsweep::fuzzing
