// Everything histSweep asks of the host system: files, directories, the environment and the
// clock. There is one implementation for POSIX systems (posix_host.h); tests put a wrapper in
// front of it that fails chosen calls or fakes the clock. Paths are given as the configuration
// writes them, with backslashes; the implementation maps them (host_path.h).
//
// Every call that can fail gives a Status naming the operation, the file and the system error.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace histsweep {

// Identifies a file independently of the name it was reached by.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

enum class EntryKind { none, file, directory };

// What a name in a directory is: the name itself, never what a symbolic link points to.
enum class NameKind { none, regularFile, directory, symbolicLink, other };

struct NameInfo {
  NameKind kind = NameKind::none;
  FileId id;               // of the name itself: the link, when it is a symbolic link
  std::uint64_t size = 0;  // of a regular file
  // Of the InodeFlag bits, kInodeImmutable and kInodeAppendOnly where the host tells them without
  // opening the file (none where it cannot): a file that has either may not be removed or renamed.
  std::uint32_t inodeFlags = 0;
};

// One extended attribute of a file: POSIX ACLs (system.posix_acl_access) and security labels
// (security.*) are extended attributes too.
struct ExtendedAttribute {
  std::string name;
  std::string value;
  bool operator==(const ExtendedAttribute&) const = default;
};

// What a file that takes another's place must keep of it, so that every user who could use the
// old file can use the new one, and nobody else.
struct FileAttributes {
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t permissions = 0;  // the mode's permission bits, set-ID and sticky bits included
  std::vector<ExtendedAttribute> extended;  // as the system lists them
  bool operator==(const FileAttributes&) const = default;
};

// The inode flags a file or directory may carry (chattr), as the host's own bits are mapped to
// them. Only these are known to histSweep; a file system without flags has none.
enum InodeFlag : std::uint32_t {
  kInodeImmutable = 1u << 0,      // i: no change at all, not even a rename or a new name
  kInodeAppendOnly = 1u << 1,     // a: written only at the end, never renamed or removed
  kInodeNoDump = 1u << 2,         // d: left out of backups by dump
  kInodeNoAccessTime = 1u << 3,   // A: reads do not change its access time
  kInodeNoCopyOnWrite = 1u << 4,  // C: written in place; takes effect only on an empty file
  kInodeCompressed = 1u << 5,     // c: stored compressed
};

// What the user a run acts as may do to a file it makes, as the system decides who may give a
// file an owner, a group, a mode and extended attributes.
struct UserRights {
  std::uint32_t user = 0;             // the effective user
  std::vector<std::uint32_t> groups;  // the effective group, then the supplementary groups
  bool changesOwners = true;          // CAP_CHOWN: gives a file any owner and any group
  bool keepsSetIds = true;            // CAP_FSETID: a set-group-ID bit it gives is never dropped
  bool ownsEveryFile = true;          // CAP_FOWNER: sets the mode and ACL of another's file
  bool setsFileCapabilities = true;   // CAP_SETFCAP: gives a file security.capability
  bool operator==(const UserRights&) const = default;
};

// A calendar time broken down in the local time zone.
struct LocalTime {
  int year = 1970;  // e.g. 2026
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int weekday = 4;  // 0 Sunday to 6 Saturday
  int hour = 0;     // 0 to 23
  int minute = 0;
  int second = 0;
};

enum class FileMode {
  read,          // existing file, reading only
  readNoFollow,  // existing regular file, reading only; a symbolic link at the name fails (ELOOP)
  readWrite,     // existing file, reading and writing, contents kept
  createNew,     // a new file that must not exist yet, reading and writing; any name already there,
                 // a symbolic link too, fails (EEXIST). Only its owner may use it until its
                 // permissions are set
  truncate,      // created or emptied, reading and writing
  create,        // created if missing, contents kept, reading and writing
  append,        // created if missing; every write goes to the end
};

// Which advisory lock of a file is taken.
enum class LockKind {
  exclusive,  // held alone, as lock() takes it
  shared,     // held with other shared holders, as lockShared() takes it
};

// What a file is, as its inode tells: which file, its size, owner, group and permission bits.
struct FileFacts {
  FileId id;
  std::uint64_t size = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t permissions = 0;  // the mode's permission bits, set-ID and sticky bits included
};

// An open binary file. Every byte is stored unchanged. Destroying it closes it, ignoring any
// error; call close() to learn of one.
class File {
 public:
  virtual ~File() = default;
  // Reads up to `length` bytes from `offset`; *bytesRead is below `length` only at end of file.
  virtual Status readAt(std::uint64_t offset, void* buffer, std::size_t length,
                        std::size_t* bytesRead) = 0;
  // Writes all `length` bytes at `offset`, or fails.
  virtual Status writeAt(std::uint64_t offset, const void* data, std::size_t length) = 0;
  // Writes all `length` bytes at the end of the file, or fails.
  virtual Status append(const void* data, std::size_t length) = 0;
  virtual Status size(std::uint64_t* bytes) = 0;
  // Cuts or extends the file to `length` bytes.
  virtual Status truncate(std::uint64_t length) = 0;
  // Which file this is, whatever name it has now.
  virtual Status identity(FileId* id) = 0;
  // The file's owner, group, permission bits and extended attributes.
  virtual Status attributes(FileAttributes* attributes) = 0;
  // What the file was when it was opened, without asking the host again where the open asked
  // already (the POSIX host does for every file it opens and did not make); a file it made is
  // asked once. The default asks identity(), size() and attributes().
  virtual Status openedFacts(FileFacts* facts);
  // What the file is now, asked of the host. The default asks as openedFacts does.
  virtual Status facts(FileFacts* facts) { return File::openedFacts(facts); }
  // The file's extended attributes as they are now. The default takes them from attributes().
  virtual Status extendedAttributes(std::vector<ExtendedAttribute>* extended);
  // Gives the file exactly `attributes`: first the owner and group, then the extended
  // attributes (one the file has and `attributes` lacks is removed), then the permission bits,
  // so that at no moment more users may use it than `attributes` let. Fails at the first that
  // cannot be set, naming it; what was set before stays set.
  virtual Status setAttributes(const FileAttributes& attributes) = 0;
  // Takes the file's advisory lock for writing, waiting while another holder has it. Every
  // writer of a dupe history holds it; it is released when the file is closed.
  virtual Status lock() = 0;
  // Takes the file's advisory lock for reading, waiting while a writer has it; other readers
  // may hold it at the same time. Released when the file is closed.
  virtual Status lockShared() = 0;
  // Takes the file's advisory lock of `kind` as lock() and lockShared() do, but waits at most
  // `limit` while another holder keeps it; a limit of zero or less tries once and does not
  // wait. When the time is up the file is not locked and the failure has the kind locked, with
  // the message of lockHeldElsewhere(path, limit) (lock_wait.h). Released when the file is
  // closed.
  virtual Status lockWithin(LockKind kind, std::chrono::milliseconds limit) = 0;
  // Flushes the file's data to the storage device.
  virtual Status sync() = 0;
  // The file's inode flags (InodeFlag). A file system without flags gives none and ok.
  virtual Status inodeFlags(std::uint32_t* flags) {
    *flags = 0;
    return Status::ok();
  }
  // Gives the file exactly the InodeFlag bits `flags`, every other flag it has kept as it is.
  virtual Status setInodeFlags(std::uint32_t flags) {
    (void)flags;
    return Status::ok();
  }
  // Where the first hole at or after `offset` begins: a range that holds no data, as a sparse
  // file has (some file systems count a range allocated but never written as one too). The end
  // of the file counts as a hole, so a file without holes gives its size, as does an offset at
  // or past the end, and so does every file of a host or file system that cannot tell holes.
  virtual Status findHole(std::uint64_t offset, std::uint64_t* hole) {
    (void)offset;
    return size(hole);
  }
  // Asks the system to start writing the given bytes to the device now, without waiting; a
  // hint that lets a later sync() finish sooner. Guarantees nothing.
  virtual void startWriteback(std::uint64_t offset, std::uint64_t length) {
    (void)offset;
    (void)length;
  }
  virtual Status close() = 0;
  // Copies `length` bytes from `fromOffset` of this file to `toOffset` of `target`; fails when
  // this file ends first. The POSIX host copies inside the kernel where it can.
  virtual Status copyTo(File& target, std::uint64_t fromOffset, std::uint64_t toOffset,
                        std::uint64_t length);
};

// A File that passes every call on to the file it wraps, so that a double overrides only the
// calls it changes. A copy to another wrapped file is made between the files below both
// wrappers, as it would be without them.
class FileWrapper : public File {
 public:
  explicit FileWrapper(std::unique_ptr<File> target) : target_(std::move(target)) {}
  File& target() { return *target_; }

  Status readAt(std::uint64_t offset, void* buffer, std::size_t length,
                std::size_t* bytesRead) override {
    return target_->readAt(offset, buffer, length, bytesRead);
  }
  Status writeAt(std::uint64_t offset, const void* data, std::size_t length) override {
    return target_->writeAt(offset, data, length);
  }
  Status append(const void* data, std::size_t length) override {
    return target_->append(data, length);
  }
  Status size(std::uint64_t* bytes) override { return target_->size(bytes); }
  Status truncate(std::uint64_t length) override { return target_->truncate(length); }
  Status identity(FileId* id) override { return target_->identity(id); }
  Status attributes(FileAttributes* attributes) override { return target_->attributes(attributes); }
  Status openedFacts(FileFacts* facts) override { return target_->openedFacts(facts); }
  Status facts(FileFacts* facts) override { return target_->facts(facts); }
  Status extendedAttributes(std::vector<ExtendedAttribute>* extended) override {
    return target_->extendedAttributes(extended);
  }
  Status setAttributes(const FileAttributes& attributes) override {
    return target_->setAttributes(attributes);
  }
  Status lock() override { return target_->lock(); }
  Status lockShared() override { return target_->lockShared(); }
  Status lockWithin(LockKind kind, std::chrono::milliseconds limit) override {
    return target_->lockWithin(kind, limit);
  }
  Status sync() override { return target_->sync(); }
  Status inodeFlags(std::uint32_t* flags) override { return target_->inodeFlags(flags); }
  Status setInodeFlags(std::uint32_t flags) override { return target_->setInodeFlags(flags); }
  Status findHole(std::uint64_t offset, std::uint64_t* hole) override {
    return target_->findHole(offset, hole);
  }
  void startWriteback(std::uint64_t offset, std::uint64_t length) override {
    target_->startWriteback(offset, length);
  }
  Status close() override { return target_->close(); }
  Status copyTo(File& target, std::uint64_t fromOffset, std::uint64_t toOffset,
                std::uint64_t length) override {
    auto* wrapped = dynamic_cast<FileWrapper*>(&target);
    return target_->copyTo(wrapped ? wrapped->target() : target, fromOffset, toOffset, length);
  }

 private:
  std::unique_ptr<File> target_;
};

// A text file read a piece at a time, as DOS text (Host::readTextFile), so that reading a large
// file needs no more memory than a piece of it.
class TextSource {
 public:
  virtual ~TextSource() = default;
  // Reads the next characters of the text, at most `capacity`, into `buffer`. *got is 0 only at
  // the end of the text. A failure names the file and the system error.
  virtual Status read(char* buffer, std::size_t capacity, std::size_t* got) = 0;
};

// A name a listing of a directory found, with its kind where the listing told it.
struct ListedName {
  std::string name;
  NameKind kind = NameKind::none;  // none: not told
};

// A directory held open. Every name in it is reached through the open directory, never through
// its path again: once it is open, a rename, a swap or a link put in place of the directory or of
// any directory above it changes nothing these calls reach. A name is one component, without
// '/' or a backslash. Each call has the contract of the Host call of the same name; a failure names
// the file as path() joined with the name, as the host writes it.
// The path of `name` inside `directory`: joined with a backslash unless `directory` is empty or
// ends with a separator.
std::string directoryEntryPath(const std::string& directory, const std::string& name);

class Directory {
 public:
  virtual ~Directory() = default;
  // The path the directory was opened by, as it was given.
  virtual const std::string& path() const = 0;
  virtual Status lookUpName(const std::string& name, NameInfo* info) = 0;
  virtual Status openFile(const std::string& name, FileMode mode, std::unique_ptr<File>* file) = 0;
  virtual Status renameFile(const std::string& from, const std::string& to) = 0;
  virtual Status exchangeFiles(const std::string& a, const std::string& b) = 0;
  virtual Status removeFile(const std::string& name) = 0;
  // Makes the renames and removals inside the directory durable.
  virtual Status sync() = 0;
  // Every name in the directory, without "." and "..", in no order, as one reading of it finds
  // them, each with its kind where the reading tells it (none where it does not). Fails with the
  // kind notSupported where the directory cannot be read (held only as a place) and by default.
  virtual Status listNames(std::vector<ListedName>* names);
  // Makes the data and attributes of every file on the file system that holds the directory
  // durable, in one wait for them all (syncfs), as File::sync() makes one file's; the names in a
  // directory are made durable by its sync() alone. Where the file system does not make files
  // durable for it (FUSE passes it on to no file system) it fails with EOPNOTSUPP without waiting,
  // and so does the default: each file must then be synced by itself.
  virtual Status syncFileSystem();
  // The directory's own inode flags (InodeFlag); none where the host has none.
  virtual Status inodeFlags(std::uint32_t* flags) {
    *flags = 0;
    return Status::ok();
  }
  // Ok when the effective user may make, rename and remove names in the directory and make them
  // durable, as the system answers without changing anything: write and search permission (and
  // read permission, to sync a directory held only as a place), a file system mounted for
  // writing, no immutable flag. Otherwise the failure the system gives (EACCES, EROFS, EPERM),
  // naming the directory. The default allows it.
  virtual Status mayChangeNames() { return Status::ok(); }
  // Ok when the effective user may remove `name` from the directory or rename it, as far as the
  // system answers it beyond mayChangeNames without changing anything: in a directory whose
  // sticky bit is set, only the owner of the name or of the directory may, or a user who may act
  // as any owner (CAP_FOWNER). Otherwise EPERM, named as removing the name would be. Ok where
  // nothing stands at the name. The default allows it.
  virtual Status mayRemoveName(const std::string& name) {
    (void)name;
    return Status::ok();
  }
  // The owner and group that a file made in the directory now is given: the effective user, and
  // the directory's group where its set-group-ID bit is set, else the effective group. The
  // default gives user 0 and group 0, as UserRights does.
  virtual Status newFileOwner(std::uint32_t* owner, std::uint32_t* group) {
    *owner = 0;
    *group = 0;
    return Status::ok();
  }
};

// A Directory that passes every call on to the directory it wraps, so that a double overrides
// only the calls it changes.
class DirectoryWrapper : public Directory {
 public:
  explicit DirectoryWrapper(std::unique_ptr<Directory> target) : target_(std::move(target)) {}
  Directory& target() { return *target_; }

  const std::string& path() const override { return target_->path(); }
  Status lookUpName(const std::string& name, NameInfo* info) override {
    return target_->lookUpName(name, info);
  }
  Status openFile(const std::string& name, FileMode mode, std::unique_ptr<File>* file) override {
    return target_->openFile(name, mode, file);
  }
  Status renameFile(const std::string& from, const std::string& to) override {
    return target_->renameFile(from, to);
  }
  Status exchangeFiles(const std::string& a, const std::string& b) override {
    return target_->exchangeFiles(a, b);
  }
  Status removeFile(const std::string& name) override { return target_->removeFile(name); }
  Status sync() override { return target_->sync(); }
  Status listNames(std::vector<ListedName>* names) override { return target_->listNames(names); }
  Status syncFileSystem() override { return target_->syncFileSystem(); }
  Status inodeFlags(std::uint32_t* flags) override { return target_->inodeFlags(flags); }
  Status mayChangeNames() override { return target_->mayChangeNames(); }
  Status mayRemoveName(const std::string& name) override { return target_->mayRemoveName(name); }
  Status newFileOwner(std::uint32_t* owner, std::uint32_t* group) override {
    return target_->newFileOwner(owner, group);
  }

 private:
  std::unique_ptr<Directory> target_;
};

// A directory that could not be opened (`opening`, the failure of Host::openDirectory): every call
// fails with that system error, named as the host's call of the same name on `path` joined with
// the name would be named, or, where the opening was refused (an unsafe path), with that very
// refusal. Where nothing stands at `path`, or it is no directory (ENOENT, ENOTDIR), lookUpName
// finds nothing at any name (kind none, ok), as the host's lookUpName does for a name below such
// a path. The caller owns it.
std::unique_ptr<Directory> unopenedDirectory(std::string path, const Status& opening);

// A signal that asks the process to stop: SIGTERM (what a service manager sends at shutdown,
// and kill by default), SIGINT (Ctrl-C) or SIGHUP (the terminal went away).
struct StopSignal {
  int number = 0;    // as the system numbers it; a shell reports the process's end as 128 + it
  std::string name;  // "SIGTERM", "SIGINT", "SIGHUP"
  bool operator==(const StopSignal&) const = default;
};

class Host {
 public:
  virtual ~Host() = default;

  // Reads a whole file as DOS text into *text: every carriage return byte is dropped and a
  // byte 26 ends the text. *id identifies the file. Only regular files and pipes are text
  // files: a directory fails with EISDIR (the kind notAFile), a device or socket with EINVAL of
  // the kind notSupported. A FIFO opens without waiting for a writer; with none, its text is
  // empty.
  virtual Status readTextFile(const std::string& path, std::string* text, FileId* id) = 0;
  // Opens a file to read it as DOS text a piece at a time, with the checks and the failures of
  // readTextFile; *id identifies the file. The default reads the whole text with readTextFile
  // and serves it from memory, so a wrapper that changes readTextFile changes both.
  virtual Status openTextFile(const std::string& path, std::unique_ptr<TextSource>* source,
                              FileId* id);
  // Ok when `path` is not a directory and opens for reading.
  virtual Status canOpenForReading(const std::string& path) = 0;
  // What `path` names: *kind is none (and the result ok) when nothing exists there.
  virtual Status entryKind(const std::string& path, EntryKind* kind) = 0;
  // What the last component of `path` is, without following it when it is a symbolic link:
  // kind none (and the result ok) when nothing stands there.
  virtual Status lookUpName(const std::string& path, NameInfo* info) = 0;
  // The names of a directory's entries, without "." and "..", in no particular order. With
  // `names` null, only tests that the directory can be listed.
  virtual Status listDirectory(const std::string& path, std::vector<std::string>* names) = 0;

  virtual Status openFile(const std::string& path, FileMode mode, std::unique_ptr<File>* file) = 0;
  virtual Status fileSize(const std::string& path, std::uint64_t* bytes) = 0;
  // Which file `path` names now; notFound when it names none.
  virtual Status fileIdentity(const std::string& path, FileId* id) = 0;
  // Renames `from` to `to`, replacing a file of that name in one step.
  virtual Status renameFile(const std::string& from, const std::string& to) = 0;
  // Swaps the files that two names stand for, in one step; both must exist. Fails with EINVAL
  // or ENOSYS where the file system cannot do it.
  virtual Status exchangeFiles(const std::string& a, const std::string& b) = 0;
  // Removes the name; a symbolic link is removed itself, never what it points to.
  virtual Status removeFile(const std::string& path) = 0;
  // Makes the renames and removals inside a directory durable.
  virtual Status syncDirectory(const std::string& path) = 0;
  // Opens the directory `path` and holds it open (Directory). The POSIX host resolves the path one
  // component at a time and refuses one that a user other than root (or than the process's own)
  // could have redirected: after a component of such a user, the next one (a symbolic link
  // counting as one, which is followed; an absolute target starting again from "/") must be that
  // user's too. ".." and a loop of links are refused the same way. A refusal has the kind
  // permission and names the two components of the unsafe step. The default reaches each name
  // through this host's calls on `path` joined with the name, so that a wrapper that changes
  // those calls changes the directory's too, and checks nothing more.
  virtual Status openDirectory(const std::string& path, std::unique_ptr<Directory>* directory);

  // The value of an environment variable, or nothing when it is not set.
  virtual std::optional<std::string> environment(const std::string& name) = 0;
  // Seconds since 1970-01-01 00:00:00 UTC.
  virtual std::int64_t now() = 0;
  // The monotonic clock: it never goes back and does not follow changes of the time of day.
  // For measuring how long something takes, never for dates.
  virtual std::chrono::steady_clock::time_point monotonicNow() = 0;
  virtual LocalTime localTime(std::int64_t secondsSinceEpoch) = 0;
  // The effective user of the process with its groups and the rights it holds over the files it
  // makes. The default, for hosts that cannot tell, is user 0 in group 0 with every right.
  virtual Status userRights(UserRights* rights) {
    *rights = UserRights{};
    rights->groups = {0};
    return Status::ok();
  }
  // Raises the process's soft limit of open files toward its hard limit, as far as the system
  // lets it, and gives the soft limit as it then is. The default, for hosts that cannot tell,
  // raises nothing and gives 1024.
  virtual std::uint64_t raiseOpenFileLimit() { return 1024; }

  // From now on a stop signal asks the process to stop instead of ending it: the first that
  // comes is noted (stopRequested), and each lock wait with a limit (File::lockWithin) ends at
  // once, and from then on, with the kind stopped; a second stop signal ends the process at once,
  // as if none had been caught. A stop signal that the process was started with ignored (nohup)
  // stays ignored. Other calls go on as before: the system restarts what a signal interrupts.
  // The default, for hosts without signals, catches nothing.
  virtual void catchStopSignals() {}
  // The first stop signal that came since catchStopSignals, if any.
  virtual std::optional<StopSignal> stopRequested() { return std::nullopt; }
  // Ends the process by `signal` as its default action does, so that whoever started it sees that
  // (a shell: status 128 + its number; a service manager: a stop). Returns only where the signal
  // does not end the process, as the default does.
  virtual void endBySignal(const StopSignal& signal) { (void)signal; }
};

// Forwards every call to another host; derive from it to change a few calls.
class HostWrapper : public Host {
 public:
  explicit HostWrapper(Host& target) : target_(target) {}
  Host& target() { return target_; }

  Status readTextFile(const std::string& path, std::string* text, FileId* id) override {
    return target_.readTextFile(path, text, id);
  }
  Status canOpenForReading(const std::string& path) override {
    return target_.canOpenForReading(path);
  }
  Status entryKind(const std::string& path, EntryKind* kind) override {
    return target_.entryKind(path, kind);
  }
  Status lookUpName(const std::string& path, NameInfo* info) override {
    return target_.lookUpName(path, info);
  }
  Status listDirectory(const std::string& path, std::vector<std::string>* names) override {
    return target_.listDirectory(path, names);
  }
  Status openFile(const std::string& path, FileMode mode, std::unique_ptr<File>* file) override {
    return target_.openFile(path, mode, file);
  }
  Status fileSize(const std::string& path, std::uint64_t* bytes) override {
    return target_.fileSize(path, bytes);
  }
  Status fileIdentity(const std::string& path, FileId* id) override {
    return target_.fileIdentity(path, id);
  }
  Status renameFile(const std::string& from, const std::string& to) override {
    return target_.renameFile(from, to);
  }
  Status exchangeFiles(const std::string& a, const std::string& b) override {
    return target_.exchangeFiles(a, b);
  }
  Status removeFile(const std::string& path) override { return target_.removeFile(path); }
  Status syncDirectory(const std::string& path) override { return target_.syncDirectory(path); }
  std::optional<std::string> environment(const std::string& name) override {
    return target_.environment(name);
  }
  std::int64_t now() override { return target_.now(); }
  std::chrono::steady_clock::time_point monotonicNow() override { return target_.monotonicNow(); }
  LocalTime localTime(std::int64_t secondsSinceEpoch) override {
    return target_.localTime(secondsSinceEpoch);
  }
  Status userRights(UserRights* rights) override { return target_.userRights(rights); }
  std::uint64_t raiseOpenFileLimit() override { return target_.raiseOpenFileLimit(); }
  void catchStopSignals() override { target_.catchStopSignals(); }
  std::optional<StopSignal> stopRequested() override { return target_.stopRequested(); }
  void endBySignal(const StopSignal& signal) override { target_.endBySignal(signal); }

 private:
  Host& target_;
};

}  // namespace histsweep
