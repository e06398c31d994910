// The names of an echo area's dupe history file, its index file and the temporary files of a
// purge. All lie in the configuration's dupeHistoryDir, which ends with its backslash.
#pragma once

#include <optional>
#include <string>

#include "config/areas/area.h"
#include "config/config.h"

namespace histsweep {

// The name part of an area's files, lower-cased in ASCII: the area name, or for a dosFile area
// the last component of its file name, after its last '\' or '/', whichever comes later (the
// whole file name when it has neither; the area name when it has no file name). Every '/' and
// '\' left in it, which only an area name can hold, becomes '_', so a name never leaves the
// directory.
std::string dupeNamePart(const Area& area);

// dupeHistoryDir + name part + ".dup"; nothing when the configuration has no dupeHistoryDir.
std::optional<std::string> dupeFileName(const Config& config, const Area& area);
// The history name + ".index"; for a dosFile area, name part + ".idx".
std::optional<std::string> dupeIndexFileName(const Config& config, const Area& area);

struct DupeFileNames {
  std::string history;
  std::string index;
  std::string temporaryHistory;  // history + ".tmp"
  std::string temporaryIndex;    // history + ".index.tmp"
};

std::optional<DupeFileNames> dupeFileNames(const Config& config, const Area& area);
// The same names inside `directory`, which ends with its separator or is empty (the names alone).
DupeFileNames dupeFileNamesIn(const std::string& directory, const Area& area);

}  // namespace histsweep
