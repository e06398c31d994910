// The rules a purge obeys, each with its message, written once: the purge and the dry run ask
// the same ones, the purge before it acts and the dry run instead of acting.
#pragma once

#include <cstdint>
#include <string>

#include "dupes/purged_file.h"
#include "platform/host.h"

namespace histsweep::purging {

class PurgeContext;

// Whether a pack created at `created` is kept at `now` with the age limit of `dupeHistory` days
// (purgeAgeLimit): its age is below the limit, or it was created after now.
bool isKept(std::uint32_t created, std::int64_t now, std::int32_t dupeHistory);

// A history or an index that is a symbolic link, which a purge would break by replacing it.
Status symbolicLinkRefusal(const std::string& path);
// A directory where the purge keeps a temporary file.
Status directoryAtTemporaryRefusal(const std::string& path);
// Another name took the place of one the purge worked on.
Status nameReplacedRefusal(const std::string& path);
// A file the purge read has another size than it took under the history's lock.
Status grownOrShrunkRefusal(const std::string& path, std::uint64_t size, std::uint64_t now);
// Another file stands under the name of one the purge read.
Status replacedUnderTheLockRefusal(const std::string& path);
// What a purge must do to the file or directory `named` with inode flags `flags`: replace it,
// or tidy a leftover. A refusal when it is immutable or append-only (chattr +i, +a), or ok.
enum class Must { replace, tidyIn, tidy };
Status refuseFlags(std::uint32_t flags, const std::string& named, Must must);

// The leftover at the temporary name of `file`, about to be removed or put back under its own
// name: a refusal when it or the dupe directory is immutable or append-only.
Status refuseTidying(PurgeContext& context, const PurgedFile& file);

// The history, every index and the dupe directory, whose files a purge that writes replaces: a
// refusal when one is immutable or append-only.
Status refuseUnchangeable(PurgeContext& context, const PurgedFiles& files);

// Ok when the new file `path` came out with the `wanted` permission bits: `given` otherwise.
Status refuseLostBits(const std::string& path, std::uint32_t wanted, std::uint32_t given);

}  // namespace histsweep::purging
