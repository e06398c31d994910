// Who may use a file, for tests on real files: the unprivileged user the tests become, the
// attributes a file has as the host reads them, and POSIX ACLs in the form the kernel keeps them
// in the extended attributes system.posix_acl_access and system.posix_acl_default.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "platform/host.h"

namespace histsweep::testing {

// The user "nobody" and the group "nogroup", which the tests become when they run as root.
constexpr std::uint32_t kNobody = 65534;

// Runs `work` in a child process as nobody (in the group nogroup alone) under `umask`; gives the
// child's exit status: what `work` returned, 99 when the child could not become nobody, -1 when it
// did not end normally.
int runAsNobody(mode_t umask, const std::function<int()>& work);

// The owner, group, permissions and extended attributes of the file at `path`, as posixHost()
// reads them; a test failure when they cannot be read.
FileAttributes attributesOf(const std::string& path);

// An ACL: the version 2 as a 32-bit number, then per entry its tag and permissions (16 bits
// each) and the user or group it names (32 bits), all little-endian, in the order of the tags
// and, within a tag, of the ids.
constexpr std::uint16_t kAclUserObject = 0x01;
constexpr std::uint16_t kAclNamedUser = 0x02;
constexpr std::uint16_t kAclGroupObject = 0x04;
constexpr std::uint16_t kAclMask = 0x10;
constexpr std::uint16_t kAclOthers = 0x20;
constexpr std::uint16_t kRead = 4;
constexpr std::uint16_t kWrite = 2;
constexpr std::uint16_t kExecute = 1;
constexpr std::uint32_t kNobodyNamed = 0xFFFFFFFF;  // the id of an entry that names no one

struct AclEntry {
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id = kNobodyNamed;
};

std::string aclBytes(std::initializer_list<AclEntry> entries);

}  // namespace histsweep::testing
