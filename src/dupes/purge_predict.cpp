#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "dupes/purge_run.h"
#include "platform/host_path.h"

// What a dry run asks where the purge would write. The purge learns of a refusal only when it
// makes a name or gives a new file the old one's attributes; a dry run asks the system the same
// questions without changing anything, and applies the rules the system applies to the answers,
// so that it fails where the purge would, for the same reason and with the same kind of message.
//
// What it cannot know without writing: a full disk or quota, a failing device, a security module
// that refuses a write or a label (a new file may be given the old label by the module itself,
// or be refused one that the rules below allow), and what changes between the dry run and the
// purge.
namespace histsweep::purging {
namespace {

constexpr std::uint32_t kSetGroupId = 02000;

std::string octal(std::uint32_t permissions) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(permissions));
  return text;
}

bool inGroups(const UserRights& rights, std::uint32_t group) {
  return std::find(rights.groups.begin(), rights.groups.end(), group) != rights.groups.end();
}

// Whether a user with `rights` may give its own new file the extended attribute `name`, where
// `ownsTheFile` says that the file's owner is the user or the user may act as any owner. A
// POSIX ACL is set by the file's owner only; security.capability needs CAP_SETFCAP. trusted.*
// names need CAP_SYS_ADMIN, but a user without it is never shown them, so none is ever found to
// keep. Other security.* names are labels of a security module, which decides alone and may give
// the new file the label itself: they are taken to be kept. user.* names need write permission,
// which the owner of the new file has.
bool maySetAttribute(const UserRights& rights, bool ownsTheFile, const std::string& name) {
  if (name == "security.capability") return rights.setsFileCapabilities;
  if (name.starts_with("system.posix_acl_")) return ownsTheFile;
  return true;
}

}  // namespace

Status Purge::predictNameChanges() {
  if (!nameChanges_) nameChanges_ = directory_.mayChangeNames();
  return *nameChanges_;
}

// The purge changes names when it writes a new history or index, removes an index, or tidies
// the leftovers of an interrupted purge; it then gives each new file its model's attributes, the
// history first, as writeTemporaryFiles does.
Status Purge::predictWrites() {
  const bool leftovers = temporaryHistoryExists_ || anyTemporaryIndex();
  if (!anyChange() && !leftovers) return Status::ok();
  Status status = predictNameChanges();
  if (status.isOk() && historyChanges_) status = predictKeptAttributes(*history_, names_.history);
  for (Index& index : indexes_) {
    if (!status.isOk() || !index.changes || report_.packsKept == 0) continue;
    // An index made where none stood takes the history's attributes.
    status = predictKeptAttributes(index.file ? *index.file : *history_, index.name);
  }
  return status;
}

// The rules the system applies when TemporaryFile::keepAttributes gives the new file, owned by
// the user and by the group the directory gives, the old file's attributes in File::setAttributes'
// order: the owner stays only the user's own without CAP_CHOWN, and the group becomes only one of
// the user's groups; extended attributes (maySetAttribute); the mode, set by the file's owner or
// with CAP_FOWNER; and the set-group-ID bit, which the system drops without an error for a user
// outside the file's group who lacks CAP_FSETID. A set-user-ID bit the owner may always set.
Status Purge::predictKeptAttributes(File& model, const std::string& target) {
  FileAttributes old;
  Status status = model.attributes(&old);
  if (status.isOk() && !newFileRights_) {
    NewFileRights asked;
    status = host_.userRights(&asked.user);
    if (status.isOk()) status = directory_.newFileOwner(&asked.owner, &asked.group);
    if (status.isOk()) newFileRights_ = asked;
  }
  if (!status.isOk()) return status;
  const UserRights& rights = newFileRights_->user;
  const std::uint32_t owner = newFileRights_->owner;
  const std::uint32_t group = newFileRights_->group;
  const std::string newFile = "a new " + hostPath(pathOf(target));
  const bool inFileGroup = inGroups(rights, old.group);

  if (old.owner != owner || old.group != group) {
    const bool mayChown =
        rights.changesOwners || (old.owner == owner && (old.group == group || inFileGroup));
    if (!mayChown) {
      return Status::systemError("keeping the owner " + std::to_string(old.owner) + " and group " +
                                     std::to_string(old.group) + " on " + newFile,
                                 EPERM);
    }
  }
  const bool ownsTheFile = old.owner == rights.user || rights.ownsEveryFile;
  for (const ExtendedAttribute& attribute : old.extended) {
    if (!maySetAttribute(rights, ownsTheFile, attribute.name)) {
      return Status::systemError(
          "keeping the extended attribute " + attribute.name + " on " + newFile, EPERM);
    }
  }
  if (!ownsTheFile) {
    return Status::systemError(
        "keeping the permissions " + octal(old.permissions) + " on " + newFile, EPERM);
  }
  if ((old.permissions & kSetGroupId) != 0 && !rights.keepsSetIds && !inFileGroup) {
    return refuse(PurgeReason::permission,
                  hostPath(pathOf(target)) + ": the set-group-ID bit of mode " +
                      octal(old.permissions) +
                      " could not be kept on a new file (the system would give " +
                      octal(old.permissions & ~kSetGroupId) +
                      "): the system drops a set-ID bit for a user who may not set it; a run as "
                      "root keeps it");
  }
  return Status::ok();
}

}  // namespace histsweep::purging
