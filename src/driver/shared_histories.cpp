/*
 * Plans the walk over the echo areas with dupe checking, so that a history several of them share
 * is purged once. Areas with the same dupeNamePart are grouped under one HistoryPurge, and each
 * area gets a turn in definition order. The plan holds pointers into the Config, which must
 * outlive it.
 */
#include "driver/shared_histories.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "dupes/dupe_file_names.h"
#include "dupes/purge.h"
#include "platform/host_path.h"

namespace histsweep {

std::vector<const Area*> HistoryPurge::areas() const {
  std::vector<const Area*> all{first};
  all.insert(all.end(), later.begin(), later.end());
  return all;
}

PurgeWalk::PurgeWalk(const Config& config) {
  std::unordered_map<std::string, HistoryPurge*> byNamePart;
  byNamePart.reserve(config.echoAreas.size());
  turns_.reserve(config.echoAreas.size());
  for (const Area& area : config.echoAreas) {
    if (area.dupeCheck == DupeCheck::off) continue;
    // Without a dupe directory there is no file to share; the purge leaves every area alone.
    HistoryPurge* unshared = nullptr;
    // The reference reaches into the map, so the assignment below also registers a new history.
    // unshared starts null for each area, which gives each its own entry.
    HistoryPurge*& history = config.dupeHistoryDir ? byNamePart[dupeNamePart(area)] : unshared;
    if (history == nullptr) {
      history = &histories_.emplace_back(HistoryPurge{&area, {}, &area});
    } else {
      history->later.push_back(&area);
      // With limits of 30, 90 and 90 days the second area sets the limit; a tie keeps the earlier
      // one.
      if (purgeAgeLimit(area.dupeHistory) > purgeAgeLimit(history->limitArea->dupeHistory)) {
        history->limitArea = &area;
      }
    }
    turns_.push_back(WalkTurn{&area, history, {}});
  }
  // Followers are linked only once turns_ is complete, since its growth could move the turns. A
  // turn that does not purge joins the nearest purging turn before it, whichever history that has,
  // so the first turn must be one that purges.
  WalkTurn* purging = nullptr;
  for (WalkTurn& turn : turns_) {
    if (turn.purges()) {
      purging = &turn;
    } else {
      purging->followers.push_back(&turn);
    }
  }
}

void reportSharedHistory(Output& output, const HistoryPurge& history, const std::string& path) {
  std::string names = history.first->areaName.value_or("");
  for (const Area* area : history.later) names += ", " + area->areaName.value_or("");
  const std::string fileName = hostPath(path);
  output.flush();
  output.printError(
      "The areas %s share the dupe history %s; it is purged once, keeping the packs younger "
      "than %u days, the longest limit of them\n",
      oneLine(names).c_str(), oneLine(fileName).c_str(),
      static_cast<unsigned>(static_cast<std::uint32_t>(history.limitArea->dupeHistory)));
}

}  // namespace histsweep
