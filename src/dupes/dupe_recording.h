// The tosser's side of dupe checking. A message of an echo area is known by its sender,
// addressee, subject and MSGID. The area's history file is read into a tree the first time a
// message of the area is checked; a message whose identity is in it, or was seen before in the
// same run, is a dupe; a new identity is kept, and all identities of the run are written to the
// history as one new pack.
//
// The trees of an area live beside its configuration record, in AreaDupes, because the
// configuration knows nothing of the dupe subsystem; the caller keeps one AreaDupes per area.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/areas/area.h"
#include "config/config.h"
#include "dupes/avl_tree.h"
#include "dupes/dupe_entry.h"
#include "log/log_file.h"
#include "platform/host.h"

namespace histsweep {

using DupeTree = AvlTree<DupeEntry>;

// An area's dupe trees: both absent until the area's first checked message with a MSGID.
struct AreaDupes {
  std::optional<DupeTree> loadedDupes;  // the history read from the file
  std::optional<DupeTree> newDupes;     // the identities recorded in this run
};

// What the dupe operations need of their surroundings: the host, the configuration (for the
// file names) and the log they report to (none: nothing is logged).
struct DupeRecorder {
  Host& host;
  const Config& config;
  LogFile* log = nullptr;
};

// The message being checked: its kludge lines begin with the byte 0x01 and end with a carriage
// return.
struct DupeMessage {
  std::string_view fromName;
  std::string_view toName;
  std::string_view subject;
  std::optional<std::string_view> text;
};

// Releases an entry. Gives 1.
int freeDupeEntry(DupeEntry&& entry);

// The kludge line that begins with `name`, up to its carriage return or the end of the text,
// without the 0x01 before it; nothing when the first occurrence of `name` does not follow a
// 0x01 byte.
std::optional<std::string> getKludge(std::optional<std::string_view> text, std::string_view name);

// The area's history as a tree; an unreadable file gives an empty tree. Logs "Reading dupes of
// %s." and, when the file cannot be read, "Error reading dupes." at level '2'.
DupeTree loadAreaDupes(const DupeRecorder& recorder, const Area& area);

// 1 when an equal entry is in the history or among the new entries; both trees must exist.
int isKnownDupe(const AreaDupes& dupes, const DupeEntry& entry);

// 1 when the message is no dupe (or is not checked: dupe checking off, or no MSGID kludge),
// 0 when it is one. A new identity is kept among the area's new entries.
int checkDupe(const DupeRecorder& recorder, const Area& area, AreaDupes& dupes,
              const DupeMessage& message);

// Writes the new entries as one pack, created now, to the area's history, making the file when
// it does not exist or is empty (addDupePack). 0 when there was nothing to write or the pack was
// written, 1 when the history could not be written, and 1 too when the pack was written but
// begins 4 GiB or more into the history, where the index cannot point at it (the pack is in the
// history: do not write it again; keep fewer days of history). The new entries stay as they are.
int saveNewDupes(const DupeRecorder& recorder, const Area& area, const AreaDupes& dupes);

// Releases both trees; the area starts again as if nothing had been checked.
void freeAreaDupes(AreaDupes& dupes);

}  // namespace histsweep
