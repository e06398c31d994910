// The host on a POSIX system.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace histsweep {

// The process's one POSIX host; it holds no state of its own.
Host& posixHost();

// The type statfs gives a FUSE file system, fuseblk included (FUSE_SUPER_MAGIC).
constexpr std::uint64_t kFuseFileSystemType = 0x65735546;

// Whether syncfs makes the files of a file system of `fileSystemType` (statfs's f_type) durable,
// as Directory::syncFileSystem() needs: not on FUSE, where the kernel passes it on to no server.
bool syncfsMakesFilesDurable(std::uint64_t fileSystemType);

// The soft limit of open files that raiseOpenFileLimit() raises toward where the hard limit has
// no bound or lies beyond it.
constexpr std::uint64_t kOpenFileLimitCeiling = std::uint64_t{1} << 20;

// The soft limit of open files that raiseOpenFileLimit() asks for, given the limits `soft` and
// `hard` (getrlimit's; no bound is the largest number): the hard limit, but no more than
// kOpenFileLimitCeiling, and never less than `soft`.
std::uint64_t openFileLimitToAskFor(std::uint64_t soft, std::uint64_t hard);

}  // namespace histsweep
