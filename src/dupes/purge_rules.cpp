/*
 * Holds the purge's decisions that need no writing: whether a pack is young enough to keep, and
 * whether a name, a flag or a permission forbids the change. Each refusal is a Status whose kind
 * reasonOf later turns into the reason reported, and whose text tells the user what stands in the
 * way. The two checks that take a context fetch the directory's flags, then pass them and the
 * file's own flags through refuseFlags, stopping at the first that is not ok.
 */
#include "dupes/purge_rules.h"

#include "dupes/purge.h"
#include "dupes/purge_context.h"
#include "platform/attribute_rules.h"
#include "platform/host_path.h"

namespace histsweep::purging {
namespace {

// What the set-ID and sticky bits are called, for the bit of them that `lost` holds.
std::string lostBits(std::uint32_t lost) {
  // Names one bit, the highest lost: for 06000 the text speaks of the set-user-ID bit alone.
  // Ordinary permission bits fall through to the general words.
  if ((lost & 04000) != 0) return "the set-user-ID bit";
  if ((lost & 02000) != 0) return "the set-group-ID bit";
  if ((lost & 01000) != 0) return "the sticky bit";
  return "the permissions";
}

// Completes the sentence "a purge must ... and may not" in refuseFlags, so each text has to start
// with a verb.
const char* mustText(Must must) {
  switch (must) {
    case Must::replace:
      return "replace its files";
    case Must::tidyIn:
      return "tidy the leftovers of an interrupted purge in it";
    case Must::tidy:
      return "remove this leftover of an interrupted purge or put it back";
  }
  return "replace its files";
}

std::string dupeDirectoryNamed(const PurgeContext& context) {
  return "the dupe directory " + hostPath(context.directoryPath());
}

}  // namespace

bool isKept(std::uint32_t created, std::int64_t now, std::int32_t dupeHistory) {
  // A pack dated in the future is kept. Without this test the negative difference would wrap to a
  // huge unsigned age and the pack would be dropped.
  if (static_cast<std::int64_t>(created) > now) return true;
  const auto age = static_cast<std::uint64_t>(now - static_cast<std::int64_t>(created));
  // The limit itself is too old: with `now` 1000 and `created` 900 the age is 100, kept under a
  // limit of 101 but not under one of 100.
  return age < purgeAgeLimit(dupeHistory);
}

Status symbolicLinkRefusal(const std::string& path) {
  return Status::refused(Status::Kind::symbolicLink,
                         hostPath(path) +
                             " is a symbolic link: histSweep replaces the files of a dupe history "
                             "and would break it (a link of the whole dupe directory works)");
}

Status directoryAtTemporaryRefusal(const std::string& path) {
  return Status::refused(
      Status::Kind::notAFile,
      hostPath(path) + " is a directory, where the purge keeps a temporary file");
}

Status nameReplacedRefusal(const std::string& path) {
  return Status::refused(Status::Kind::replaced,
                         hostPath(path) +
                             " is not the file the purge wrote or found there: another name took "
                             "its place while the purge worked");
}

// `now` is a size, not a time: how far the reader got. A history of 5000 bytes under the lock
// whose read from 0 yields 4196 is reported with 4196.
Status grownOrShrunkRefusal(const std::string& path, std::uint64_t size, std::uint64_t now) {
  return Status::refused(Status::Kind::changed,
                         hostPath(path) + " changed while it was purged: it had " +
                             std::to_string(size) + " bytes under the history's lock and has " +
                             std::to_string(now) +
                             " now; something wrote it without the lock, and the area is left as "
                             "it was");
}

Status replacedUnderTheLockRefusal(const std::string& path) {
  return Status::refused(Status::Kind::changed,
                         hostPath(path) +
                             " changed while it was purged: another file stands under its name; "
                             "something replaced it without the history's lock, and the area is "
                             "left as it was");
}

Status refuseFlags(std::uint32_t flags, const std::string& named, Must must) {
  // Where both flags are set, immutable wins, and the message names chattr -i alone.
  const bool immutable = (flags & kInodeImmutable) != 0;
  if (!immutable && (flags & kInodeAppendOnly) == 0) return Status::ok();
  return Status::refused(
      Status::Kind::permission,
      named + (immutable ? " is immutable (chattr +i)" : " is append-only (chattr +a)") +
          ": a purge must " + mustText(must) + " and may not; " +
          (immutable ? "chattr -i" : "chattr -a") + " lets it");
}

// Needs `atTemporary` as lookAtTemporary filled it. The directory is asked first, since removing
// or renaming a name changes the directory, whatever the file's own flags allow.
Status refuseTidying(PurgeContext& context, const PurgedFile& file) {
  std::uint32_t directory = 0;
  Status status = context.directoryFlags(&directory);
  if (status.isOk()) status = refuseFlags(directory, dupeDirectoryNamed(context), Must::tidyIn);
  if (status.isOk()) {
    status = refuseFlags(file.atTemporary.inodeFlags,
                         hostPath(context.pathOf(file.names.temporary)), Must::tidy);
  }
  return status;
}

// Runs once the old files are open and their flags read. The caller holds a refusal back until the
// scan finds something to write, but ends the purge at once on any other error.
Status refuseUnchangeable(PurgeContext& context, const PurgedFiles& files) {
  std::uint32_t flags = 0;
  Status status = context.directoryFlags(&flags);
  if (status.isOk()) status = refuseFlags(flags, dupeDirectoryNamed(context), Must::replace);
  for (const PurgedFile& file : files) {
    // Without an old file open there is nothing to replace, as for an index that does not exist
    // yet.
    if (!status.isOk() || !file.old.file) continue;
    // The message uses source(), the name the file was opened under, which can be the temporary
    // one.
    status = refuseFlags(file.old.flags, hostPath(context.pathOf(file.source())), Must::replace);
  }
  return status;
}

Status refuseLostBits(const std::string& path, std::uint32_t wanted, std::uint32_t given) {
  if (given == wanted) return Status::ok();
  // For wanted 02755 and given 0755, `lost` is 02000 and the set-group-ID bit is named. For wanted
  // 0644 and given 0600 it is 044, which gives "the permissions".
  const std::uint32_t lost = wanted & ~given;
  return Status::refused(
      Status::Kind::permission,
      hostPath(path) + ": " + lostBits(lost != 0 ? lost : given) + " of mode " +
          octalPermissions(wanted) + " could not be kept (the system gave " +
          octalPermissions(given) +
          "): the system drops a set-ID bit for a user who may not set it; a run as root keeps it");
}

}  // namespace histsweep::purging
