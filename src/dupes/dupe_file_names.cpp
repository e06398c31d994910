#include "dupes/dupe_file_names.h"

#include <algorithm>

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

std::vector<DupeIndexNames> dupeIndexNamesIn(const std::string& directory,
                                             const std::vector<const Area*>& areas) {
  std::vector<DupeIndexNames> names;
  std::vector<bool> ofDosFileAreas;  // for each of `names`
  for (const Area* area : areas) {
    const DupeFileNames files = dupeFileNamesIn(directory, *area);
    const auto same = [&files](const DupeIndexNames& known) { return known.index == files.index; };
    if (std::none_of(names.begin(), names.end(), same)) {
      names.push_back(DupeIndexNames{files.index, files.temporaryIndex});
      ofDosFileAreas.push_back(area->dosFile);
    }
  }
  // The ".idx" index gives up the history's temporary index name to the ".index" one.
  if (names.size() > 1) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (ofDosFileAreas[i]) names[i].temporaryIndex = names[i].index + ".tmp";
    }
  }
  return names;
}

}  // namespace histsweep
