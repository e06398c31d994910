// One file that a purge replaces: the history, or one of its indexes, with its two names, what
// stood under each when the purge looked, the old file and the new one, and what the commit did
// with the names. Every step of a purge is one loop over these values: looking, recovering what
// an interrupted purge left, refusing what may not be replaced, writing, making durable,
// committing, failing and taking back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"

namespace histsweep::purging {

enum class FileRole { history, index };

// The name of the file and the temporary name a purge writes it under.
struct FileNames {
  std::string name;
  std::string temporary;
};

// What stands at the temporary name, as the purge knows it.
enum class AtTemporary {
  nothing,
  leftover,  // a regular file an interrupted purge left: an unfinished copy, or the only copy
  newFile,   // the new file this purge made
  oldCopy,   // the old file, moved there by the commit and kept until its taking back is not needed
};

// What the commit did with the names, which taking back undoes.
enum class CommitStep {
  none,
  exchanged,   // the new file and the old one exchanged names
  renamedIn,   // the new file was renamed onto its name, where nothing stood
  movedAside,  // the old index went to the temporary name: no pack is left for it to list
  replaced,    // the new file was renamed over the old one, which is gone: no taking back
};

// The old file, open from the moment the purge reads it (the history: from its lock) to the end.
struct OldFile {
  std::unique_ptr<File> file;
  FileFacts facts;          // as it was opened; its size is the one taken under the lock
  std::uint32_t flags = 0;  // its inode flags (InodeFlag)
};

// The new file, made at the temporary name and written there.
struct NewFile {
  std::unique_ptr<File> file;  // open until the commit; the history's holds its lock
  FileId id;
};

struct PurgedFile {
  FileRole role = FileRole::history;
  FileNames names;
  NameInfo atName;       // what stood at the name when the purge last looked
  NameInfo atTemporary;  // and at the temporary name
  // A dry run reads a file that stands only under its temporary name there, where the purge would
  // first put it back.
  bool readsTemporary = false;
  OldFile old;
  NewFile made;
  AtTemporary temporary = AtTemporary::nothing;
  CommitStep step = CommitStep::none;
  FileId oldCopy;        // the file the commit left at the temporary name, for taking back
  bool changes = false;  // the scan found it to be written anew (an index: or removed)

  // The name the old file is read from.
  const std::string& source() const { return readsTemporary ? names.temporary : names.name; }
  bool exists() const { return atName.kind != NameKind::none || readsTemporary; }
};

// The history first, then every index of it.
using PurgedFiles = std::vector<PurgedFile>;

}  // namespace histsweep::purging
