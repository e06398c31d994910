// Whole-program runs of histSweep, as root or as "nobody", over a dupe directory that other users
// can write: names a neighbour planted at the temporary names of a purge, a history or an index
// that is a symbolic link out of the directory, a dupe directory that is a link, and histories
// whose owner, group, permissions and extended attributes the new files must keep.
//
// Every case makes, in a scratch directory, the configuration, the dupe directory with the area
// NET.CHAT (a history with a pack to drop and one to keep, and its index) and whatever the case
// adds, and beside them the directory "outside" with a victim file of root's and a name that must
// never come to exist. After the run every entry of the scratch directory is compared with what
// the case says: kind, bytes or link target, owner, group, permissions and extended attributes.
// The outside directory must be exactly as before, times included, and inotify must have seen
// nothing happen there while histSweep ran.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_run.h"
#include "cli/purge_case.h"
#include "support/history_builder.h"
#include "support/ownership.h"
#include "support/reachable_dir.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::uint32_t kRoot = 0;

// The names of the area NET.CHAT in its dupe directory.
const std::string kHistory = "net.chat.dup";
const std::string kIndex = "net.chat.dup.index";
const std::string kTemporaryHistory = "net.chat.dup.tmp";
const std::string kTemporaryIndex = "net.chat.dup.index.tmp";

// Outside the dupe directory: what a neighbour would like a purge run as root to write.
const std::string kOutside = "outside";
const std::string kVictim = "outside/victim";
const std::string kVictimBytes = "root's own file, which no purge may open, change or remove\n";
const std::string kNeverCreated = "outside/never";

// Everything that would show histSweep reaching outside the dupe directory: writing, creating,
// changing, removing or moving an entry, and opening or reading one, which only following a
// neighbour's link would do.
constexpr std::uint32_t kOutsideEvents = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MODIFY |
                                         IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_OPEN |
                                         IN_ACCESS | IN_DELETE_SELF | IN_MOVE_SELF;

// ---------------------------------------------------------------------------------------------
// What stands at a name, looked at without following it.

struct Entry {
  std::string kind = "none";  // "file", "directory", "symbolic link", "fifo", "other" or "none"
  std::string content;        // a file's bytes, a link's target
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t permissions = 0;  // set-ID and sticky bits included
  std::map<std::string, std::string> extendedAttributes;
  std::string stamp;  // when asked for: size, inode, links, modification and change times
  bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& entry, std::ostream* out) {
  *out << entry.kind;
  if (entry.kind == "none") return;
  char permissions[8];
  std::snprintf(permissions, sizeof permissions, "%04o", static_cast<unsigned>(entry.permissions));
  *out << " " << entry.owner << ":" << entry.group << " " << permissions << " "
       << ::testing::PrintToString(entry.content);
  for (const auto& [name, value] : entry.extendedAttributes) {
    *out << " " << name << "=" << ::testing::PrintToString(value);
  }
  if (!entry.stamp.empty()) *out << " " << entry.stamp;
}

// No name or value of an extended attribute is longer than this on Linux.
constexpr std::size_t kExtendedAttributeLimit = 64 * 1024;

bool refusesExtendedAttributes(int errorNumber) {
  return errorNumber == ENOTSUP || errorNumber == EOPNOTSUPP;
}

std::map<std::string, std::string> extendedAttributesOf(const std::string& path) {
  std::map<std::string, std::string> attributes;
  std::string names(kExtendedAttributeLimit, '\0');
  const ssize_t listed = ::llistxattr(path.c_str(), names.data(), names.size());
  if (listed < 0) {
    if (refusesExtendedAttributes(errno)) return attributes;
    throw std::runtime_error("listing the extended attributes of " + path);
  }
  names.resize(static_cast<std::size_t>(listed));
  for (std::size_t start = 0; start < names.size(); start = names.find('\0', start) + 1) {
    const std::string name = names.c_str() + start;
    // XFS shows a file's ACLs to root a second time, in its own form, under these names; the
    // system.posix_acl_* attributes are the ones a case sets and checks.
    if (name == "trusted.SGI_ACL_FILE" || name == "trusted.SGI_ACL_DEFAULT") continue;
    std::string value(kExtendedAttributeLimit, '\0');
    const ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (got < 0) throw std::runtime_error("reading " + name + " of " + path);
    value.resize(static_cast<std::size_t>(got));
    attributes[name] = value;
  }
  return attributes;
}

std::string kindOf(mode_t mode) {
  if (S_ISREG(mode)) return "file";
  if (S_ISDIR(mode)) return "directory";
  if (S_ISLNK(mode)) return "symbolic link";
  if (S_ISFIFO(mode)) return "fifo";
  return "other";
}

std::string timeText(const timespec& time) {
  return std::to_string(time.tv_sec) + "." + std::to_string(time.tv_nsec);
}

// A FIFO is never opened here: only a regular file's bytes are read.
Entry entryAt(const std::string& path, bool stamped) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return Entry{};
    throw std::runtime_error("lstat " + path);
  }
  Entry entry;
  entry.kind = kindOf(info.st_mode);
  if (S_ISREG(info.st_mode)) entry.content = readWholeFile(path);
  if (S_ISLNK(info.st_mode)) entry.content = fs::read_symlink(path).string();
  entry.owner = info.st_uid;
  entry.group = info.st_gid;
  entry.permissions = info.st_mode & 07777;
  entry.extendedAttributes = extendedAttributesOf(path);
  if (stamped) {
    entry.stamp = "size " + std::to_string(info.st_size) + " inode " + std::to_string(info.st_ino) +
                  " links " + std::to_string(info.st_nlink) + " modified " +
                  timeText(info.st_mtim) + " changed " + timeText(info.st_ctim);
  }
  return entry;
}

// Compares name by name, so that a failure names the entry that differs.
void expectSameEntries(const std::map<std::string, Entry>& actual,
                       const std::map<std::string, Entry>& expected) {
  std::set<std::string> names;
  for (const auto& [name, entry] : actual) names.insert(name);
  for (const auto& [name, entry] : expected) names.insert(name);
  const auto at = [](const std::map<std::string, Entry>& entries, const std::string& name) {
    const auto found = entries.find(name);
    return found == entries.end() ? Entry{} : found->second;
  };
  for (const std::string& name : names) EXPECT_EQ(at(actual, name), at(expected, name)) << name;
}

// ---------------------------------------------------------------------------------------------
// inotify.

std::string eventNames(std::uint32_t mask) {
  static const std::pair<std::uint32_t, const char*> kNames[] = {
      {IN_ACCESS, "IN_ACCESS"},       {IN_MODIFY, "IN_MODIFY"},
      {IN_ATTRIB, "IN_ATTRIB"},       {IN_CLOSE_WRITE, "IN_CLOSE_WRITE"},
      {IN_OPEN, "IN_OPEN"},           {IN_MOVED_FROM, "IN_MOVED_FROM"},
      {IN_MOVED_TO, "IN_MOVED_TO"},   {IN_CREATE, "IN_CREATE"},
      {IN_DELETE, "IN_DELETE"},       {IN_DELETE_SELF, "IN_DELETE_SELF"},
      {IN_MOVE_SELF, "IN_MOVE_SELF"}, {IN_Q_OVERFLOW, "IN_Q_OVERFLOW"},
      {IN_IGNORED, "IN_IGNORED"},     {IN_ISDIR, "IN_ISDIR"},
      {IN_UNMOUNT, "IN_UNMOUNT"},     {IN_CLOSE_NOWRITE, "IN_CLOSE_NOWRITE"},
  };
  std::string names;
  for (const auto& [bit, name] : kNames) {
    if ((mask & bit) != 0) names += (names.empty() ? "" : "|") + std::string(name);
  }
  return names;
}

// What inotify reports for a directory and its entries from construction on.
class DirectoryWatch {
 public:
  DirectoryWatch(const std::string& path, std::uint32_t events)
      : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (descriptor_ < 0 || ::inotify_add_watch(descriptor_, path.c_str(), events) < 0) {
      throw std::runtime_error("watching " + path + ": " + std::strerror(errno));
    }
  }
  ~DirectoryWatch() { ::close(descriptor_); }
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // The events so far, oldest first, each as its names and the entry's ("IN_CREATE never").
  std::vector<std::string> events() {
    std::vector<std::string> seen;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
      if (got < 0 && errno == EAGAIN) return seen;
      if (got <= 0) throw std::runtime_error("reading inotify events");
      for (ssize_t at = 0; at < got;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const std::string name = event.len > 0 ? buffer + at + sizeof event : "";
        seen.push_back(eventNames(event.mask) + " " + name);
        at += static_cast<ssize_t>(sizeof event + event.len);
      }
    }
  }

 private:
  int descriptor_;
};

// The events up to and including the first that removed `name` or moved it away: those of what
// a case put there, before the purge makes a file of its own under that name.
std::vector<std::string> eventsUntilRemoved(const std::vector<std::string>& events,
                                            const std::string& name) {
  std::vector<std::string> until;
  for (const std::string& event : events) {
    until.push_back(event);
    if (event == "IN_DELETE " + name || event == "IN_MOVED_FROM " + name) break;
  }
  return until;
}

// ---------------------------------------------------------------------------------------------
// The scratch directory of a case: what the case makes, how histSweep is run, and what the run
// must give.

// Who a name the case makes belongs to, and who may use it.
struct Ownership {
  std::uint32_t owner;
  std::uint32_t group;
  std::uint32_t permissions;
};

constexpr Ownership kRootsFile{kRoot, kRoot, 0644};
constexpr Ownership kRootsDirectory{kRoot, kRoot, 0755};
constexpr Ownership kNobodysFile{kNobody, kNobody, 0664};
constexpr Ownership kNobodysDirectory{kNobody, kNobody, 0755};
// Dupe directories a neighbour may write: one that everybody may write, and one that belongs
// to the neighbour's group.
constexpr Ownership kWritableByAll{kRoot, kRoot, 0777};
constexpr Ownership kNeighboursDirectory{kNobody, kNobody, 0775};

class Neighbourhood {
 public:
  Neighbourhood() {
    file("config", kConfigHead + areaLine("NET.CHAT"), kRootsFile);
    directory(kOutside, kRootsDirectory);
    file(kVictim, kVictimBytes, {kRoot, kRoot, 0600});
  }

  std::string path(const std::string& name) const { return dir_.file(name); }
  const std::string& root() const { return dir_.path(); }

  // The directory the dupe histories are in (relative to the scratch directory): "dupes", or
  // the directory a link of that name points to.
  void dupeDirectory(const Ownership& ownership, const std::string& name = "dupes") {
    directory(name, ownership);
    dupes_ = name;
  }
  const std::string& dupes() const { return dupes_; }
  std::string dupeFile(const std::string& name) const { return dupes_ + "/" + name; }

  void file(const std::string& name, const std::string& bytes, const Ownership& ownership) {
    dir_.write(name, bytes);
    made(name, "file", bytes, ownership);
  }
  void directory(const std::string& name, const Ownership& ownership) {
    if (::mkdir(path(name).c_str(), 0700) != 0) throw std::runtime_error("mkdir " + name);
    made(name, "directory", "", ownership);
  }
  // A neighbour's link unless `owner` says otherwise.
  void link(const std::string& name, const std::string& target, std::uint32_t owner = kNobody) {
    fs::create_symlink(target, path(name));
    made(name, "symbolic link", target, {owner, owner, 0777});
  }
  void fifo(const std::string& name) {
    if (::mkfifo(path(name).c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + name);
    made(name, "fifo", "", {kNobody, kNobody, 0644});
  }
  // False when the file system refuses the attribute.
  bool extendedAttribute(const std::string& name, const std::string& attribute,
                         const std::string& value) {
    if (::lsetxattr(path(name).c_str(), attribute.c_str(), value.data(), value.size(), 0) != 0) {
      if (refusesExtendedAttributes(errno)) return false;
      throw std::runtime_error("setting " + attribute + " on " + name + ": " +
                               std::strerror(errno));
    }
    for (std::map<std::string, Entry>* entries : {&before, &after}) {
      if (entries->count(name) != 0) entries->at(name).extendedAttributes[attribute] = value;
    }
    return true;
  }

  // What must differ after the run from what the case made.
  void expectContent(const std::string& name, const std::string& bytes) {
    after.at(name).content = bytes;
  }
  void expectGone(const std::string& name) { after.erase(name); }
  void expectNewFile(const std::string& name, const std::string& bytes,
                     const Ownership& ownership) {
    after[name] =
        Entry{"file", bytes, ownership.owner, ownership.group, ownership.permissions, {}, {}};
  }
  void expectFailure(const std::string& message) {
    standardError = "Could not purge the dupe history of net.chat: " + message + "\n";
    status = 1;
  }

  // Everything in the scratch directory but the outside directory, as it stands now.
  std::map<std::string, Entry> entries() const {
    std::map<std::string, Entry> entries;
    for (const auto& top : fs::directory_iterator(root())) {
      const std::string name = top.path().filename().string();
      if (name != kOutside) addTree(entries, name, false);
    }
    return entries;
  }
  // The outside directory and everything in it, with sizes and times.
  std::map<std::string, Entry> outsideEntries() const {
    std::map<std::string, Entry> entries;
    addTree(entries, kOutside, true);
    return entries;
  }

  const std::uint32_t now = static_cast<std::uint32_t>(std::time(nullptr));
  // The scratch directory's entries, outside ones aside, before the run and as they must be
  // after it.
  std::map<std::string, Entry> before;
  std::map<std::string, Entry> after;
  Launch launch;
  std::string standardError;
  int status = 0;
  std::vector<std::string> neverOpened;  // names in the dupe directory, removed unopened
  std::vector<std::string> notes;        // what the case could not check here, and why
  std::optional<std::string> skipped;    // why the case cannot run here at all

 private:
  // Gives the name its owner and permissions and expects it to stay as it is. Outside entries
  // are compared with what stood there before the run instead.
  void made(const std::string& name, const std::string& kind, const std::string& content,
            const Ownership& ownership) {
    const std::string where = path(name);
    if (::lchown(where.c_str(), ownership.owner, ownership.group) != 0) {
      throw std::runtime_error("chown " + name);
    }
    if (kind != "symbolic link" && ::chmod(where.c_str(), ownership.permissions) != 0) {
      throw std::runtime_error("chmod " + name);
    }
    if (name == kOutside || name.starts_with(kOutside + "/")) return;
    Entry entry;
    entry.kind = kind;
    entry.content = content;
    entry.owner = ownership.owner;
    entry.group = ownership.group;
    entry.permissions = ownership.permissions;
    // Only what the system gives every new name, a security label say, is taken as it is.
    entry.extendedAttributes = extendedAttributesOf(where);
    before[name] = after[name] = entry;
  }

  void addTree(std::map<std::string, Entry>& entries, const std::string& name, bool stamped) const {
    entries[name] = entryAt(path(name), stamped);
    if (entries[name].kind != "directory") return;
    for (const auto& below : fs::recursive_directory_iterator(path(name))) {
      entries[below.path().lexically_relative(root()).string()] =
          entryAt(below.path().string(), stamped);
    }
  }

  // Open to "nobody", whose runs read the configuration and the dupe directory.
  ReachableDir dir_;
  std::string dupes_ = "dupes";
};

// The area's history, with a pack to drop and one to keep, and its index.
HistoryBuilder areaFiles(Neighbourhood& hood, const Ownership& history, const Ownership& index) {
  HistoryBuilder builder = oldThenYoung(hood.now);
  hood.file(hood.dupeFile(kHistory), builder.history(), history);
  hood.file(hood.dupeFile(kIndex), builder.index(), index);
  return builder;
}

// After the run the history and the index hold only the young pack; all else they keep.
void expectPurged(Neighbourhood& hood, const HistoryBuilder& history) {
  const auto [historyAfter, indexAfter] = keptPacks(history, {1});
  hood.expectContent(hood.dupeFile(kHistory), historyAfter);
  hood.expectContent(hood.dupeFile(kIndex), indexAfter);
}

const std::string kLinkRefused =
    " is a symbolic link: histSweep replaces the files of a dupe history and would break it (a "
    "link of the whole dupe directory works)";

// ---------------------------------------------------------------------------------------------
// The cases.

// A neighbour's link at a temporary name goes as a name; the purge then runs as if it had never
// been there, and never writes through it: neither to the victim nor to a new file outside.
void linkAt(Neighbourhood& hood, const std::string& name, const std::string& target) {
  hood.dupeDirectory(kWritableByAll);
  const HistoryBuilder history = areaFiles(hood, kRootsFile, kRootsFile);
  hood.link(hood.dupeFile(name), hood.path(target));
  expectPurged(hood, history);
  hood.expectGone(hood.dupeFile(name));
}

// Where the history or the index is missing, a link at its temporary name stands where an
// interrupted purge would have left it. It is not taken for that: it goes, and with nothing to
// purge the area is left as it is.
// Without an index, the history is purged all the same and given a new index, which takes the
// history's owner, group and mode, not the link's or the run's.
void linkWhereALeftoverWouldBe(Neighbourhood& hood, const std::string& missing,
                               const std::string& temporary) {
  hood.dupeDirectory(kNeighboursDirectory);
  const HistoryBuilder history = oldThenYoung(hood.now);
  const Ownership historys{kNobody, kNobody, 0640};
  if (missing != kHistory) hood.file(hood.dupeFile(kHistory), history.history(), historys);
  if (missing != kIndex) hood.file(hood.dupeFile(kIndex), history.index(), kRootsFile);
  hood.link(hood.dupeFile(temporary), hood.path(kVictim));
  hood.expectGone(hood.dupeFile(temporary));
  if (missing == kIndex) {
    const auto [historyAfter, indexAfter] = keptPacks(history, {1});
    hood.expectContent(hood.dupeFile(kHistory), historyAfter);
    hood.expectNewFile(hood.dupeFile(kIndex), indexAfter, historys);
  }
}

// A FIFO at a temporary name goes as a name, unopened: nobody can make a purge wait on it or
// read what it writes.
void fifoAt(Neighbourhood& hood, const std::string& name) {
  hood.dupeDirectory(kNeighboursDirectory);
  const HistoryBuilder history = areaFiles(hood, kRootsFile, kRootsFile);
  hood.fifo(hood.dupeFile(name));
  expectPurged(hood, history);
  hood.expectGone(hood.dupeFile(name));
  hood.neverOpened.push_back(name);
}

// A directory at a temporary name stops the area, the directory and what is in it untouched.
void directoryAt(Neighbourhood& hood, const std::string& name) {
  hood.dupeDirectory(kNeighboursDirectory);
  areaFiles(hood, kRootsFile, kRootsFile);
  hood.directory(hood.dupeFile(name), kNobodysDirectory);
  hood.file(hood.dupeFile(name + "/planted"), "a neighbour's file\n", kNobodysFile);
  hood.expectFailure("dupes/" + name + " is a directory, where the purge keeps a temporary file");
}

// The history or the index is a link to the real file, kept outside: the area is refused and
// both the link and the file it points to stay as they are.
void linkedOutside(Neighbourhood& hood, const std::string& linked) {
  hood.dupeDirectory(kWritableByAll);
  const HistoryBuilder history = oldThenYoung(hood.now);
  for (const auto& [name, bytes] :
       {std::pair{kHistory, history.history()}, std::pair{kIndex, history.index()}}) {
    if (name != linked) {
      hood.file(hood.dupeFile(name), bytes, kRootsFile);
      continue;
    }
    hood.file(kOutside + "/" + name, bytes, kRootsFile);
    hood.link(hood.dupeFile(name), hood.path(kOutside + "/" + name), kRoot);
  }
  hood.expectFailure("dupes/" + linked + kLinkRefused);
}

// The sysop's link of the whole dupe directory is purged through and stays.
void dupeDirectoryIsALink(Neighbourhood& hood) {
  hood.dupeDirectory(kRootsDirectory, "spool");
  hood.link("dupes", hood.path("spool"), kRoot);
  expectPurged(hood, areaFiles(hood, kRootsFile, kRootsFile));
}

// Files of a neighbour's, each with its own owner, group, permissions and user attribute, purged
// as root: the new files have exactly the old ones'.
void attributesKept(Neighbourhood& hood, const Ownership& history, const Ownership& index) {
  hood.dupeDirectory(kNeighboursDirectory);
  const HistoryBuilder builder = areaFiles(hood, history, index);
  const bool attributes =
      hood.extendedAttribute(hood.dupeFile(kHistory), "user.neighbour", "the history's own") &&
      hood.extendedAttribute(hood.dupeFile(kIndex), "user.neighbour", "the index's own");
  if (!attributes) {
    hood.notes.push_back(
        "The file system refuses user extended attributes: only the owner, group and "
        "permissions are checked.");
  }
  expectPurged(hood, builder);
}

// The owner purges under umask 077: the history stays readable to the group and others.
void ownerUnderUmask077(Neighbourhood& hood) {
  hood.dupeDirectory(kNobodysDirectory);
  expectPurged(hood, areaFiles(hood, kNobodysFile, {kNobody, kNobody, 0644}));
  hood.launch.unprivileged = true;
  hood.launch.umask = 077;
}

// A history whose ACL lets "nobody" write it; the index has none and must get none.
void accessAclKept(Neighbourhood& hood) {
  hood.dupeDirectory(kNeighboursDirectory);
  const HistoryBuilder history = areaFiles(hood, {kRoot, kRoot, 0660}, kRootsFile);
  const std::string acl = aclBytes({{kAclUserObject, kRead | kWrite},
                                    {kAclNamedUser, kRead | kWrite, kNobody},
                                    {kAclGroupObject, kRead},
                                    {kAclMask, kRead | kWrite},
                                    {kAclOthers, 0}});
  if (!hood.extendedAttribute(hood.dupeFile(kHistory), "system.posix_acl_access", acl)) {
    hood.skipped = "the file system refuses POSIX ACLs";
  }
  expectPurged(hood, history);
}

// The dupe directory's default ACL would give "nobody" and everybody else the new files; the new
// history and index keep their old owner-only permissions and get no ACL.
void defaultAclOfTheDupeDirectory(Neighbourhood& hood) {
  hood.dupeDirectory(kNeighboursDirectory);
  // Made before the default ACL is set, so that they have none.
  const HistoryBuilder history = areaFiles(hood, {kRoot, kRoot, 0600}, {kRoot, kRoot, 0600});
  const std::uint16_t all = kRead | kWrite | kExecute;
  const std::string acl = aclBytes({{kAclUserObject, all},
                                    {kAclNamedUser, kRead | kWrite, kNobody},
                                    {kAclGroupObject, all},
                                    {kAclMask, all},
                                    {kAclOthers, kRead | kWrite}});
  if (!hood.extendedAttribute(hood.dupes(), "system.posix_acl_default", acl)) {
    hood.skipped = "the file system refuses POSIX ACLs";
  }
  expectPurged(hood, history);
}

// "nobody" may write the dupe directory and root's history, but cannot give a new file root as
// its owner: the area fails and leaves everything as it was.
void ownerCannotBeKept(Neighbourhood& hood) {
  hood.dupeDirectory(kNeighboursDirectory);
  areaFiles(hood, {kRoot, kRoot, 0666}, {kRoot, kRoot, 0666});
  hood.launch.unprivileged = true;
  hood.expectFailure(
      "keeping the owner 0 and group 0 on dupes/net.chat.dup.tmp: Operation not permitted");
}

struct NeighbourCase {
  const char* name;
  void (*build)(Neighbourhood& hood);
};

void PrintTo(const NeighbourCase& neighbour, std::ostream* out) { *out << neighbour.name; }

const NeighbourCase kCases[] = {
    {"LinkToTheVictimAtTheTemporaryHistory",
     [](Neighbourhood& hood) { linkAt(hood, kTemporaryHistory, kVictim); }},
    {"LinkToTheVictimAtTheTemporaryIndex",
     [](Neighbourhood& hood) { linkAt(hood, kTemporaryIndex, kVictim); }},
    {"DanglingLinkAtTheTemporaryHistory",
     [](Neighbourhood& hood) { linkAt(hood, kTemporaryHistory, kNeverCreated); }},
    {"DanglingLinkAtTheTemporaryIndex",
     [](Neighbourhood& hood) { linkAt(hood, kTemporaryIndex, kNeverCreated); }},
    {"LinkToTheVictimAtTheTemporaryHistoryWithoutAHistory",
     [](Neighbourhood& hood) { linkWhereALeftoverWouldBe(hood, kHistory, kTemporaryHistory); }},
    {"LinkToTheVictimAtTheTemporaryIndexWithoutAnIndex",
     [](Neighbourhood& hood) { linkWhereALeftoverWouldBe(hood, kIndex, kTemporaryIndex); }},
    {"FifoAtTheTemporaryHistory", [](Neighbourhood& hood) { fifoAt(hood, kTemporaryHistory); }},
    {"FifoAtTheTemporaryIndex", [](Neighbourhood& hood) { fifoAt(hood, kTemporaryIndex); }},
    {"DirectoryAtTheTemporaryHistory",
     [](Neighbourhood& hood) { directoryAt(hood, kTemporaryHistory); }},
    {"DirectoryAtTheTemporaryIndex",
     [](Neighbourhood& hood) { directoryAt(hood, kTemporaryIndex); }},
    {"HistoryIsALinkToAHistoryOutside", [](Neighbourhood& hood) { linkedOutside(hood, kHistory); }},
    {"IndexIsALinkToAnIndexOutside", [](Neighbourhood& hood) { linkedOutside(hood, kIndex); }},
    {"DupeDirectoryIsALink", dupeDirectoryIsALink},
    {"OwnerGroupModeAndAttributesKept0664",
     [](Neighbourhood& hood) { attributesKept(hood, kNobodysFile, kNobodysFile); }},
    {"OwnerGroupModeAndAttributesKept0640",
     [](Neighbourhood& hood) {
       attributesKept(hood, {kNobody, kNobody, 0640}, {kRoot, kNobody, 0660});
     }},
    {"OwnerUnderUmask077KeepsMode0664", ownerUnderUmask077},
    {"AccessAclKept", accessAclKept},
    {"DefaultAclOfTheDupeDirectoryNotInherited", defaultAclOfTheDupeDirectory},
    {"OwnerCannotBeKept", ownerCannotBeKept},
};

// ---------------------------------------------------------------------------------------------
// Running a case.

class HostileNeighbourTest : public ::testing::TestWithParam<NeighbourCase> {};

TEST_P(HostileNeighbourTest, LeavesEveryFileAsItMust) {
  if (::geteuid() != 0) GTEST_SKIP() << "the cases make files of root's and of nobody's";
  Neighbourhood hood;
  GetParam().build(hood);
  if (hood.skipped) GTEST_SKIP() << *hood.skipped;
  for (const std::string& note : hood.notes) std::cout << note << "\n";
  expectSameEntries(hood.entries(), hood.before);
  ASSERT_FALSE(HasFailure()) << "the case did not make what it says it made";
  const std::map<std::string, Entry> outsideBefore = hood.outsideEntries();

  DirectoryWatch outside(hood.path(kOutside), kOutsideEvents);
  DirectoryWatch dupes(hood.path(hood.dupes()), IN_OPEN | IN_DELETE | IN_MOVED_FROM);
  const ProgramRun run =
      runProgram(HISTSWEEP_BINARY, {}, hood.root(), baseEnvironment(), hood.launch);
  const std::vector<std::string> outsideEvents = outside.events();
  const std::vector<std::string> dupeEvents = dupes.events();
  if (run.status == kCannotDropPrivileges) {
    GTEST_SKIP() << "cannot run without root's privileges here";
  }

  EXPECT_EQ(run.standardOutput, kBanner + "net.chat\n");
  EXPECT_EQ(run.standardError, hood.standardError);
  EXPECT_EQ(run.status, hood.status);
  expectSameEntries(hood.entries(), hood.after);

  EXPECT_THAT(outsideEvents, IsEmpty()) << "histSweep reached into the outside directory";
  expectSameEntries(hood.outsideEntries(), outsideBefore);
  EXPECT_FALSE(pathExists(hood.path(kNeverCreated)));
  for (const std::string& name : hood.neverOpened) {
    const std::vector<std::string> whileItStood = eventsUntilRemoved(dupeEvents, name);
    EXPECT_THAT(whileItStood, Contains("IN_DELETE " + name)) << "it was not removed as a name";
    EXPECT_THAT(whileItStood, Not(Contains("IN_OPEN " + name)));
  }
}

INSTANTIATE_TEST_SUITE_P(HostileNeighbours, HostileNeighbourTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NeighbourCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace histsweep::testing
