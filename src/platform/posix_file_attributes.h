// Reading and setting the owner, group, permission bits and extended attributes of an open file
// on a POSIX system with extended attributes (Linux): what a file that replaces another keeps.
#pragma once

#include <string>

#include "platform/host.h"

namespace histsweep {

// The attributes of the file open as `descriptor`; `path` names it in a failure. A file system
// without extended attributes gives none.
Status readFileAttributes(int descriptor, const std::string& path, FileAttributes* attributes);

// Gives the file open as `descriptor` exactly `attributes`, in the order File::setAttributes
// describes; `path` names it in a failure.
Status applyFileAttributes(int descriptor, const std::string& path,
                           const FileAttributes& attributes);

}  // namespace histsweep
