#include "platform/posix_file_attributes.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/attribute_rules.h"
#include "platform/host_path.h"

namespace histsweep {
namespace {

constexpr mode_t kPermissionBits = 07777;
// A list or a value that keeps growing between asking its size and reading it is given up
// after this many tries.
constexpr int kReadAttempts = 8;

// Whether the file system has no extended attributes at all.
bool unsupported(int errorNumber) { return errorNumber == ENOTSUP || errorNumber == ENOSYS; }

// Reads something whose size the system gives first, `read(buffer, size)` giving the size
// read or -1; the buffer grows when the thing grew in the meantime.
template <typename Read>
bool readSized(Read read, std::string* bytes, int* errorNumber) {
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    const ssize_t size = read(nullptr, 0);
    if (size < 0) {
      *errorNumber = errno;
      return false;
    }
    bytes->resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got = read(bytes->data(), bytes->size());
    if (got >= 0) {
      bytes->resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) {
      *errorNumber = errno;
      return false;
    }
  }
  *errorNumber = ERANGE;
  return false;
}

// The names of the file's extended attributes; none where the file system has none.
Status listNames(int descriptor, const std::string& path, std::vector<std::string>* names) {
  names->clear();
  std::string list;
  int errorNumber = 0;
  const bool read =
      readSized([descriptor](char* buffer,
                             std::size_t size) { return ::flistxattr(descriptor, buffer, size); },
                &list, &errorNumber);
  if (!read) {
    if (unsupported(errorNumber)) return Status::ok();
    return hostFailure("listing the extended attributes of", path, errorNumber);
  }
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t end = std::min(list.find('\0', start), list.size());
    if (end > start) names->push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return Status::ok();
}

// The host's inode flag bit of each InodeFlag.
struct FlagBit {
  std::uint32_t flag;
  unsigned int hostBit;
};
constexpr FlagBit kFlagBits[] = {
    {kInodeImmutable, FS_IMMUTABLE_FL}, {kInodeAppendOnly, FS_APPEND_FL},
    {kInodeNoDump, FS_NODUMP_FL},       {kInodeNoAccessTime, FS_NOATIME_FL},
    {kInodeNoCopyOnWrite, FS_NOCOW_FL}, {kInodeCompressed, FS_COMPR_FL},
};

// The host's flags of the open file; none on a file system without flags.
Status readHostFlags(int descriptor, const std::string& path, unsigned int* hostFlags) {
  int value = 0;  // the kernel reads and writes an int, whatever the request's type says
  *hostFlags = 0;
  if (::ioctl(descriptor, FS_IOC_GETFLAGS, &value) == 0) {
    *hostFlags = static_cast<unsigned int>(value);
    return Status::ok();
  }
  // A file system without inode flags, or one that cannot give this file any.
  if (Status::kindOf(errno) == Status::Kind::notSupported) return Status::ok();
  return hostFailure("reading the inode flags of", path, errno);
}

}  // namespace

Status readInodeFlags(int descriptor, const std::string& path, std::uint32_t* flags) {
  *flags = 0;
  unsigned int hostFlags = 0;
  Status status = readHostFlags(descriptor, path, &hostFlags);
  for (const FlagBit& bit : kFlagBits) {
    if ((hostFlags & bit.hostBit) != 0) *flags |= bit.flag;
  }
  return status;
}

Status writeInodeFlags(int descriptor, const std::string& path, std::uint32_t flags) {
  unsigned int hostFlags = 0;
  Status status = readHostFlags(descriptor, path, &hostFlags);
  if (!status.isOk()) return status;
  unsigned int wanted = hostFlags;
  for (const FlagBit& bit : kFlagBits) {
    wanted = (flags & bit.flag) != 0 ? wanted | bit.hostBit : wanted & ~bit.hostBit;
  }
  // Nothing to change; on a file system without flags, that is asking for none.
  if (wanted == hostFlags) return Status::ok();
  int value = static_cast<int>(wanted);
  if (::ioctl(descriptor, FS_IOC_SETFLAGS, &value) != 0) {
    return hostFailure("setting the inode flags of", path, errno);
  }
  return Status::ok();
}

Status readExtendedAttributes(int descriptor, const std::string& path,
                              std::vector<ExtendedAttribute>* extended) {
  extended->clear();
  std::vector<std::string> names;
  Status status = listNames(descriptor, path, &names);
  if (!status.isOk()) return status;
  for (const std::string& name : names) {
    ExtendedAttribute attribute{name, std::string()};
    int errorNumber = 0;
    const bool read = readSized(
        [descriptor, &name](char* buffer, std::size_t size) {
          return ::fgetxattr(descriptor, name.c_str(), buffer, size);
        },
        &attribute.value, &errorNumber);
    if (!read) {
      if (errorNumber == ENODATA) continue;  // removed since it was listed
      return hostFailure("reading the extended attribute " + name + " of", path, errorNumber);
    }
    extended->push_back(std::move(attribute));
  }
  return Status::ok();
}

Status readFileAttributes(int descriptor, const std::string& path, FileAttributes* attributes) {
  struct stat info;
  if (::fstat(descriptor, &info) != 0) return hostFailure("looking up", path, errno);
  attributes->owner = info.st_uid;
  attributes->group = info.st_gid;
  attributes->permissions = info.st_mode & kPermissionBits;
  return readExtendedAttributes(descriptor, path, &attributes->extended);
}

Status applyFileAttributes(int descriptor, const std::string& path,
                           const FileAttributes& attributes, const FileFacts* known) {
  FileAttributes current;
  Status status;
  if (known != nullptr) {
    current.owner = known->owner;
    current.group = known->group;
    status = readExtendedAttributes(descriptor, path, &current.extended);
  } else {
    status = readFileAttributes(descriptor, path, &current);
  }
  if (!status.isOk()) return status;
  if (current.owner != attributes.owner || current.group != attributes.group) {
    if (::fchown(descriptor, attributes.owner, attributes.group) != 0) {
      return hostFailure(keepingOwnerAndGroup(attributes.owner, attributes.group), path, errno);
    }
  }

  // What the file got by itself (an ACL inherited from the directory's default ACL, a label)
  // and the old file did not have is taken away; then the old file's are set.
  for (const ExtendedAttribute& had : current.extended) {
    const bool kept =
        std::any_of(attributes.extended.begin(), attributes.extended.end(),
                    [&had](const ExtendedAttribute& wanted) { return wanted.name == had.name; });
    if (!kept && ::fremovexattr(descriptor, had.name.c_str()) != 0 && errno != ENODATA) {
      return hostFailure("removing the extended attribute " + had.name + " from", path, errno);
    }
  }
  for (const ExtendedAttribute& wanted : attributes.extended) {
    const bool same = std::find(current.extended.begin(), current.extended.end(), wanted) !=
                      current.extended.end();
    if (same) continue;
    if (::fsetxattr(descriptor, wanted.name.c_str(), wanted.value.data(), wanted.value.size(), 0) !=
        0) {
      return hostFailure(keepingExtendedAttribute(wanted.name), path, errno);
    }
  }

  if (::fchmod(descriptor, static_cast<mode_t>(attributes.permissions & kPermissionBits)) != 0) {
    return hostFailure(keepingPermissions(attributes.permissions), path, errno);
  }
  return Status::ok();
}

}  // namespace histsweep
