/*
 * Reads a BBS area statement into a new record at the end of config.bbsAreas: first the required
 * name and path, then a loop over the descriptions. Every step takes its words from the same
 * state.words, so the order of the steps is the grammar.
 */
#include "config/areas/bbs_area_statement.h"

#include "config/areas/description.h"
#include "config/ascii_text.h"

namespace histsweep {

int addBbsArea(ReadState& state, Config& config, RestOfLine rest) {
  if (!rest) return state.parametersMissing();
  // A bare keyword has returned before this, so it adds no record.
  return parseBbsArea(state, rest, config.bbsAreas.emplace_back());
}

int parseBbsArea(ReadState& state, RestOfLine rest, BbsArea& bbsArea) {
  if (!rest) return state.parametersMissing();
  bbsArea = BbsArea{};

  std::optional<std::string_view> name = state.words.nextWord(kBlankOrTab);
  if (!name) {
    state.output.print("Line %d: There is a areaname missing after %s!\n", state.lineNumber,
                       state.keyword());
    return 1;
  }
  bbsArea.areaName = std::string(*name);

  std::optional<std::string_view> path = state.words.nextWord(kBlankOrTab);
  if (!path) {
    state.output.print("Line %d: There is a pathname missing %s!\n", state.lineNumber,
                       state.keyword());
    return 2;
  }
  std::string& pathName = bbsArea.pathName.emplace(*path);
  if (pathName.back() != '\\') pathName.push_back('\\');

  int problems = 0;
  for (std::optional<std::string_view> word = state.words.nextWord(kBlankOrTab); word;
       word = state.words.nextWord(kBlankOrTab)) {
    if (!equalsIgnoringAsciiCase(*word, "-d")) {
      state.output.print("Line %d: Error in areaOptions token=%s!\n", state.lineNumber,
                         std::string(*word).c_str());
      return problems + 1;
    }
    // A failure also clears an earlier description. When words remain after a description that is
    // too large, the loop meets them next: unless the first of them is "-d", the result is 1 + 1 =
    // 2.
    bbsArea.description = parseDescription(state);
    if (!bbsArea.description) ++problems;
  }
  return problems;
}

}  // namespace histsweep
