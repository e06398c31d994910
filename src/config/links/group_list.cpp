/*
 * Fills group settings, each at most once. The statements for a link go through onCurrentLink,
 * which supplies the Link to fill, while "publicgroup" writes to the configuration directly. Both
 * paths meet in checkGroupTarget, which must pass before the value is read, because it also rules
 * out an absent one.
 */
#include "config/links/group_list.h"

#include <algorithm>

#include "config/links/link_statements.h"

namespace histsweep {
namespace {

// Gives 0 when the statement may fill its target, else 1 after its message on standard error.
int checkGroupTarget(ReadState& state, RestOfLine rest, bool alreadySet) {
  if (!rest) {
    state.output.printError("Line %d: Parameter missing after %s!\n", state.lineNumber,
                            state.keyword());
    return 1;
  }
  if (alreadySet) {
    state.output.printError("Line %d: Duplicate parameter after %s!\n", state.lineNumber,
                            state.keyword());
    return 1;
  }
  return 0;
}

// A list counts as set once it has an item, so a value that yields no items leaves it open to a
// later statement.
int fillGroupList(ReadState& state, RestOfLine rest, std::vector<std::string>& groups) {
  if (const int result = checkGroupTarget(state, rest, !groups.empty())) return result;
  groups = readGroupList(*rest);
  return 0;
}

template <std::vector<std::string> Link::*field>
int linkGroupList(ReadState& state, Config&, Link& link, RestOfLine rest) {
  return fillGroupList(state, rest, link.*field);
}

// Stored whole, without splitting: "a,b" is one group name here. Even an empty text counts as set.
int storeLinkGrp(ReadState& state, Config&, Link& link, RestOfLine rest) {
  if (const int result = checkGroupTarget(state, rest, link.linkGrp.has_value())) return result;
  link.linkGrp = std::string(*rest);
  return 0;
}

}  // namespace

std::vector<std::string> readGroupList(std::string_view text) {
  std::vector<std::string> groups;
  std::size_t position = 0;
  while (position < text.size()) {
    // A search that finds nothing becomes the text's length, which keeps substr in range. " a b ,
    // ,c," gives "a b", an empty text and "c"; the last comma moves position to the end and the
    // loop stops.
    const std::size_t start = std::min(text.find_first_not_of(kBlankOrTab, position), text.size());
    const std::size_t comma = std::min(text.find(',', start), text.size());
    std::string_view item = text.substr(start, comma - start);
    const std::size_t last = item.find_last_not_of(kBlankOrTab);
    item = item.substr(0, last == std::string_view::npos ? 0 : last + 1);
    groups.emplace_back(item);
    position = comma == text.size() ? comma : comma + 1;
  }
  return groups;
}

int setAccessGrp(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<linkGroupList<&Link::accessGrp>>(state, config, rest);
}

int setOptGrp(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<linkGroupList<&Link::optGrp>>(state, config, rest);
}

int setLinkGrp(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storeLinkGrp>(state, config, rest);
}

int setPublicGroups(ReadState& state, Config& config, RestOfLine rest) {
  return fillGroupList(state, rest, config.publicGroups);
}

}  // namespace histsweep
