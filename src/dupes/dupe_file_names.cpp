/*
 * Builds an area's dupe file names by joining a directory, the area's name part and a suffix; no
 * file is touched. Areas whose name parts come out equal get the same history name. The index
 * suffix is chosen from dosFile both in dupeIndexFileName and in dupeFileNamesIn, and the two must
 * agree, or one area would have two index names.
 */
#include "dupes/dupe_file_names.h"

#include <algorithm>

#include "config/ascii_text.h"
#include "config/path_parts.h"

namespace histsweep {

std::string dupeNamePart(const Area& area) {
  std::string part = area.dosFile && area.fileName ? asciiLowered(lastComponent(*area.fileName))
                                                   : asciiLowered(area.areaName.value_or(""));
  for (char& c : part) {
    // Distinct area names can meet here: "a/b" and "a_b" both give "a_b" and so share one history.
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
  const std::string part = directory + dupeNamePart(area);
  const std::string history = part + ".dup";
  // For the part "news": news.dup, then news.idx or news.dup.index, then news.dup.tmp and
  // news.dup.index.tmp. The last does not depend on dosFile.
  return DupeFileNames{history, part + (area.dosFile ? ".idx" : ".dup.index"), history + ".tmp",
                       history + ".index.tmp"};
}

std::vector<DupeIndexNames> dupeIndexNamesIn(const std::string& directory,
                                             const std::vector<const Area*>& areas) {
  std::vector<DupeIndexNames> names;
  for (const Area* area : areas) {
    const DupeFileNames files = dupeFileNamesIn(directory, *area);
    const auto same = [&files](const DupeIndexNames& known) { return known.index == files.index; };
    if (std::none_of(names.begin(), names.end(), same)) {
      names.push_back(DupeIndexNames{files.index, files.temporaryIndex});
    }
  }
  // Beside another index, each takes its own name + ".tmp": the ".index" one keeps the history's
  // temporary index name (history + ".index" + ".tmp"), and the ".idx" one gives it up.
  if (names.size() > 1) {
    // Otherwise news.idx and news.dup.index would both be written as news.dup.index.tmp.
    for (DupeIndexNames& index : names) index.temporaryIndex = index.index + ".tmp";
  }
  return names;
}

}  // namespace histsweep
