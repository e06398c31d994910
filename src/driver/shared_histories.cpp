#include "driver/shared_histories.h"

#include <optional>
#include <string>
#include <unordered_map>

#include "dupes/dupe_file_names.h"
#include "dupes/purge.h"
#include "platform/host_path.h"

namespace histsweep {

PurgeWalk::PurgeWalk(const Config& config) {
  std::unordered_map<std::string, HistoryPurge*> byFileName;
  for (const Area& area : config.echoAreas) {
    if (area.dupeCheck == DupeCheck::off) continue;
    HistoryPurge* history = nullptr;
    if (std::optional<std::string> fileName = dupeFileName(config, area)) {
      HistoryPurge*& named = byFileName[std::move(*fileName)];
      if (named == nullptr) named = &histories_.emplace_back();
      history = named;
    } else {
      // Without a dupe directory there is no file to share; the purge leaves the area alone.
      history = &histories_.emplace_back();
    }
    history->areas.push_back(&area);
    if (history->limitArea == nullptr ||
        purgeAgeLimit(area.dupeHistory) > purgeAgeLimit(history->limitArea->dupeHistory)) {
      history->limitArea = &area;
    }
    turns_.push_back(WalkTurn{&area, history});
  }
}

void reportSharedHistory(Output& output, const Config& config, const HistoryPurge& history) {
  std::string names;
  for (const Area* area : history.areas) {
    if (!names.empty()) names += ", ";
    names += area->areaName.value_or("");
  }
  const std::string fileName = hostPath(dupeFileName(config, *history.areas.front()).value_or(""));
  output.flush();
  output.printError(
      "The areas %s share the dupe history %s; it is purged once, keeping the packs younger "
      "than %d days, the longest limit of them\n",
      names.c_str(), fileName.c_str(), history.limitArea->dupeHistory);
}

}  // namespace histsweep
