// What the whole-program purge cases share: the configuration of an echo area with a limit of
// seven days, a history with a pack to drop and one to keep, and what a purge leaves of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/history_builder.h"

namespace histsweep::testing {

inline constexpr std::uint32_t kDay = 86400;

inline const std::string kBanner = "histSweep v0.9.6\n\n";
// The directories of a configuration whose dupe histories are in "dupes".
inline const std::string kConfigHead = "msgbasedir passthrough\ndupehistorydir dupes\n";

// An echo area with dupe checking and a limit of 7 days.
std::string areaLine(const std::string& name);

// A history with a pack of 30 days before `now` and one of the day before.
HistoryBuilder oldThenYoung(std::uint32_t now);

// The history that keeps the packs `kept` of `old`, in order, and its index.
std::pair<std::string, std::string> keptPacks(const HistoryBuilder& old,
                                              const std::vector<std::size_t>& kept);

}  // namespace histsweep::testing
