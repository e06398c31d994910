/*
 * Builds inputs and expected results for purge cases: a configuration line, a two-pack history,
 * and the history and index that remain when chosen packs survive.
 */
#include "cli/purge_case.h"

namespace histsweep::testing {

std::string areaLine(const std::string& name) {
  return "echoarea " + name + " Passthrough -dupeCheck move -dupehistory 7\n";
}

HistoryBuilder oldThenYoung(std::uint32_t now) {
  HistoryBuilder history;
  history.packOfSize(now - 30 * kDay, 2).packOfSize(now - kDay, 3);
  return history;
}

std::pair<std::string, std::string> keptPacks(const HistoryBuilder& old,
                                              const std::vector<std::size_t>& kept) {
  std::string history =
      HistoryBuilder().packCount(static_cast<std::uint32_t>(kept.size())).header();
  std::vector<std::uint32_t> offsets;
  for (std::size_t pack : kept) {
    // Taken before the pack is appended, so it is where that pack begins: 12 for the first, right
    // after the header.
    offsets.push_back(static_cast<std::uint32_t>(history.size()));
    history += old.packBytes(pack);
  }
  return {history, indexBytes(offsets)};
}

}  // namespace histsweep::testing
