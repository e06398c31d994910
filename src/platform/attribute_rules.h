// The rules by which the system lets a user give a file of its own the owner, group, extended
// attributes and permission bits of another file, as File::setAttributes gives them, and the
// texts of their failures: written once, for the host that applies attributes and for whoever
// predicts, writing nothing, what applying them would meet.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host.h"

namespace histsweep {

// A mode's permission bits as four octal digits ("0644").
std::string octalPermissions(std::uint32_t permissions);

// What failing to give a file `what` is told as, followed by the file's path: "keeping the owner
// 1000 and group 1000 on", "keeping the extended attribute NAME on", "keeping the permissions
// 0644 on".
std::string keepingOwnerAndGroup(std::uint32_t owner, std::uint32_t group);
std::string keepingExtendedAttribute(const std::string& name);
std::string keepingPermissions(std::uint32_t permissions);

// What a file owned by `owner` and `group`, made by a user with `rights`, comes out with when it
// is given `wanted` (File::setAttributes): ok, or the failure the system gives (EPERM), named as
// the host names it with `path`. The owner stays only the user's own without CAP_CHOWN, and the
// group only one of the user's groups; a POSIX ACL and the mode are set by the file's owner or
// with CAP_FOWNER; security.capability needs CAP_SETFCAP; other security.* names are a security
// module's labels, which decides alone: taken to be kept. user.* names need write permission,
// which the owner of the file has.
Status predictSetAttributes(const FileAttributes& wanted, const UserRights& rights,
                            std::uint32_t owner, std::uint32_t group, const std::string& path);

// The permission bits such a file comes out with once it is given `wanted`, where the system
// drops without an error a set-group-ID bit of a group the user is not in, without CAP_FSETID.
std::uint32_t predictedPermissions(const FileAttributes& wanted, const UserRights& rights);

}  // namespace histsweep
