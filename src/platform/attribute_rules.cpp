/*
 * Answers in advance what File::setAttributes would meet, from plain values alone.
 * predictSetAttributes takes owner and group, extended attributes and permission bits in the order
 * they are applied and gives the first failure, worded by the three text functions.
 * predictedPermissions covers the one change that raises no error, so a caller needs both answers.
 */
#include "platform/attribute_rules.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/host_path.h"

namespace histsweep {
namespace {

constexpr std::uint32_t kSetGroupId = 02000;

bool inGroups(const UserRights& rights, std::uint32_t group) {
  return std::find(rights.groups.begin(), rights.groups.end(), group) != rights.groups.end();
}

bool maySetAttribute(const UserRights& rights, bool ownsTheFile, const std::string& name) {
  if (name == "security.capability") return rights.setsFileCapabilities;
  if (name.starts_with("system.posix_acl_")) return ownsTheFile;
  return true;
}

}  // namespace

std::string octalPermissions(std::uint32_t permissions) {
  // Four digits at least: 0644 gives "0644" and 02755 gives "2755". Even a full 32-bit value needs
  // only 11 octal digits, so 16 bytes hold it.
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(permissions));
  return text;
}

std::string keepingOwnerAndGroup(std::uint32_t owner, std::uint32_t group) {
  return "keeping the owner " + std::to_string(owner) + " and group " + std::to_string(group) +
         " on";
}

std::string keepingExtendedAttribute(const std::string& name) {
  return "keeping the extended attribute " + name + " on";
}

std::string keepingPermissions(std::uint32_t permissions) {
  return "keeping the permissions " + octalPermissions(permissions) + " on";
}

Status predictSetAttributes(const FileAttributes& wanted, const UserRights& rights,
                            std::uint32_t owner, std::uint32_t group, const std::string& path) {
  if (wanted.owner != owner || wanted.group != group) {
    // Say user 1000 is in groups 1000 and 50 and the file is 1000:1000. Without changesOwners,
    // 1000:50 passes, while 1000:60 and 1001:1000 fail.
    const bool mayChown =
        rights.changesOwners ||
        (wanted.owner == owner && (wanted.group == group || inGroups(rights, wanted.group)));
    if (!mayChown) {
      return hostFailure(keepingOwnerAndGroup(wanted.owner, wanted.group), path, EPERM);
    }
  }
  // Judged by the wanted owner, not the present one, because the change of owner comes first and
  // the later steps meet the file as it then is.
  const bool ownsTheFile = wanted.owner == rights.user || rights.ownsEveryFile;
  for (const ExtendedAttribute& attribute : wanted.extended) {
    if (!maySetAttribute(rights, ownsTheFile, attribute.name)) {
      return hostFailure(keepingExtendedAttribute(attribute.name), path, EPERM);
    }
  }
  if (!ownsTheFile) return hostFailure(keepingPermissions(wanted.permissions), path, EPERM);
  return Status::ok();
}

std::uint32_t predictedPermissions(const FileAttributes& wanted, const UserRights& rights) {
  if ((wanted.permissions & kSetGroupId) != 0 && !rights.keepsSetIds &&
      !inGroups(rights, wanted.group)) {
    // For example 02755 becomes 0755; the other bits stay.
    return wanted.permissions & ~kSetGroupId;
  }
  return wanted.permissions;
}

}  // namespace histsweep
