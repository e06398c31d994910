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

// Whether a search for a hole that the system refused with `errorNumber` (lseek's SEEK_HOLE) means
// that the file shows no hole before its end, so that File::findHole gives its size: ENXIO (the
// offset lies at or past the end) and EINVAL (the host cannot look for holes, as a FUSE server
// may answer, or the offset lies beyond what it can seek to). Any other error fails the search.
bool holeSearchShowsNoHole(int errorNumber);

// The soft limit of open files that raiseOpenFileLimit() raises toward where the hard limit has
// no bound or lies beyond it.
constexpr std::uint64_t kOpenFileLimitCeiling = std::uint64_t{1} << 20;

// The soft limit of open files that raiseOpenFileLimit() asks for, given the limits `soft` and
// `hard` (getrlimit's; no bound is the largest number): the hard limit, but no more than
// kOpenFileLimitCeiling, and never less than `soft`.
std::uint64_t openFileLimitToAskFor(std::uint64_t soft, std::uint64_t hard);

}  // namespace histsweep
