// Reading and setting the owner, group, permission bits, extended attributes and inode flags of
// an open file or directory on a POSIX system with extended attributes and inode flags (Linux):
// what a file that replaces another keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

namespace histsweep {

// The attributes of the file open as `descriptor`; `path` names it in a failure. A file system
// without extended attributes gives none.
Status readFileAttributes(int descriptor, const std::string& path, FileAttributes* attributes);

// The extended attributes of the file open as `descriptor`; none on a file system without them.
Status readExtendedAttributes(int descriptor, const std::string& path,
                              std::vector<ExtendedAttribute>* extended);

// Gives the file open as `descriptor` exactly `attributes`, in the order File::setAttributes
// describes; `path` names it in a failure. With `known`, the file's owner and group are taken to
// be those, without asking the system.
Status applyFileAttributes(int descriptor, const std::string& path,
                           const FileAttributes& attributes, const FileFacts* known = nullptr);

// The InodeFlag bits of the file or directory open as `descriptor` (FS_IOC_GETFLAGS); `path`
// names it in a failure. A file system without inode flags (ENOTTY, ENOSYS, EOPNOTSUPP or
// EINVAL, as FUSE and older tmpfs give) gives none and ok.
Status readInodeFlags(int descriptor, const std::string& path, std::uint32_t* flags);

// Gives the file open as `descriptor` exactly the InodeFlag bits `flags` (FS_IOC_SETFLAGS);
// the flags InodeFlag does not know stay as they are. Asking for no flags on a file system
// without any is ok; asking for one it cannot give fails with the system error (EOPNOTSUPP,
// EINVAL, ENOTTY). `path` names the file in a failure.
Status writeInodeFlags(int descriptor, const std::string& path, std::uint32_t flags);

}  // namespace histsweep
