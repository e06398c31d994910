// The host's inode flags of a real file, as lsattr shows them and chattr changes them, for tests
// of files a purge may not replace (immutable, append-only) and of the flags it keeps.
#pragma once

#include <string>

namespace histsweep::testing {

// The flags (FS_IOC_GETFLAGS bits) of `path`, not following a link; -1 when the file system has
// none or the file cannot be opened.
long hostFlagsOf(const std::string& path);

// Sets (`on`) or clears the flag bits `bits` of `path` as chattr does; false when refused.
bool changeFlag(const std::string& path, int bits, bool on);

}  // namespace histsweep::testing
