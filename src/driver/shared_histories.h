// Echo areas whose dupe histories are one file. Two areas share a history when their dupe file
// names are the same text: area names that differ only in case, or in a '/' or '\' where the
// other has '_' (both become '_'), or two dosFile areas whose file names end in the same base
// name. Were each area to purge the file with its own limit, the shortest would win and the
// other areas would lose packs their dupe checking still needs. So a history is purged once, at
// the turn of the first of its areas, with the longest age limit of them. Only areas with dupe
// checking use a history: an area without it is never purged and lengthens no limit.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "config/areas/area.h"
#include "config/config.h"
#include "platform/output.h"

namespace histsweep {

// One dupe history and the echo areas with dupe checking that use it, in definition order. A
// hub has tens of thousands of areas, nearly all with a history of their own: such a history
// holds no list.
struct HistoryPurge {
  const Area* first = nullptr;      // its turn purges the history
  std::vector<const Area*> later;   // the areas that share it with `first`
  const Area* limitArea = nullptr;  // the first of them all with the longest purgeAgeLimit
  bool shared() const { return !later.empty(); }
  // `first`, then the `later` areas.
  std::vector<const Area*> areas() const;
};

// One turn of the walk: an echo area with dupe checking and its history.
struct WalkTurn {
  const Area* area = nullptr;
  const HistoryPurge* history = nullptr;
  // For a turn that purges: the turns after it, up to the next that purges, whose histories were
  // purged at an earlier turn; their lines follow this turn's.
  std::vector<const WalkTurn*> followers;
  // Whether this turn purges the history; at a later area's turn it has been purged already.
  bool purges() const { return history->first == area; }
};

// The walk over the echo areas of `config` with dupe checking, in definition order, each with
// its history. Built in time linear in the number of areas, with one hash map of the histories'
// name parts (the dupe directory is the same for all). Refers into `config`, which must outlive
// it.
class PurgeWalk {
 public:
  explicit PurgeWalk(const Config& config);
  PurgeWalk(const PurgeWalk&) = delete;
  PurgeWalk& operator=(const PurgeWalk&) = delete;

  const std::vector<WalkTurn>& turns() const { return turns_; }

 private:
  std::deque<HistoryPurge> histories_;  // turns_ point into it
  std::vector<WalkTurn> turns_;
};

// Says on standard error, in one line, that the areas of `history` share its file, at `path` as
// the configuration writes it, and that it is purged once with the longest limit of them.
// Standard output is flushed first.
void reportSharedHistory(Output& output, const HistoryPurge& history, const std::string& path);

}  // namespace histsweep
