// The names of an echo area's dupe history file, its index file and the temporary files of a
// purge. All lie in the configuration's dupeHistoryDir, which ends with its backslash.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// An index of a dupe history and the temporary name a purge writes it under.
struct DupeIndexNames {
  std::string index;
  std::string temporaryIndex;
  bool operator==(const DupeIndexNames&) const = default;
};

// The distinct index names of `areas`, which share one dupe history (their name parts are the
// same), in the order of the areas that first name them, inside `directory` as for
// dupeFileNamesIn. Only two can differ: the index of the areas without dosFile (history +
// ".index") and that of the dosFile areas (name part + ".idx"). The temporary name of an index
// is history + ".index.tmp", as for one area, except for the ".idx" index beside a ".index" one,
// which takes its own name + ".tmp". Empty only for no areas.
std::vector<DupeIndexNames> dupeIndexNamesIn(const std::string& directory,
                                             const std::vector<const Area*>& areas);

}  // namespace histsweep
