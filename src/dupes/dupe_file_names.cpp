#include "dupes/dupe_file_names.h"

#include "config/ascii_text.h"
#include "config/path_parts.h"

namespace histsweep {

std::string dupeNamePart(const Area& area) {
  std::string part = area.dosFile && area.fileName ? asciiLowered(lastComponent(*area.fileName))
                                                   : asciiLowered(area.areaName.value_or(""));
  for (char& c : part) {
    if (c == '/' || c == '\\') c = '_';
  }
  return part;
}

std::optional<std::string> dupeFileName(const Config& config, const Area& area) {
  if (!config.dupeHistoryDir) return std::nullopt;
  return *config.dupeHistoryDir + dupeNamePart(area) + ".dup";
}

std::optional<std::string> dupeIndexFileName(const Config& config, const Area& area) {
  if (!config.dupeHistoryDir) return std::nullopt;
  if (area.dosFile) return *config.dupeHistoryDir + dupeNamePart(area) + ".idx";
  return *config.dupeHistoryDir + dupeNamePart(area) + ".dup.index";
}

std::optional<DupeFileNames> dupeFileNames(const Config& config, const Area& area) {
  if (!config.dupeHistoryDir) return std::nullopt;
  return dupeFileNamesIn(*config.dupeHistoryDir, area);
}

DupeFileNames dupeFileNamesIn(const std::string& directory, const Area& area) {
  const std::string history = directory + dupeNamePart(area) + ".dup";
  const std::string index = directory + dupeNamePart(area) + (area.dosFile ? ".idx" : ".dup.index");
  return DupeFileNames{history, index, history + ".tmp", history + ".index.tmp"};
}

}  // namespace histsweep
