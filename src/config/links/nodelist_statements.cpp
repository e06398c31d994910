/*
 * Builds the configuration's list of nodelists. addNodelist appends a record, and the setters fill
 * in the newest one: each goes through onCurrentNodelist, which takes the record from
 * currentNodelist and passes it to a store function here. The order of the statements therefore
 * decides which record a value lands in.
 */
#include "config/links/nodelist_statements.h"

#include <string>

#include "config/ascii_text.h"
#include "config/value_handlers.h"

namespace histsweep {
namespace {

// The member pointer picks the field at compile time, because a NodelistStatementHandler has no
// parameter that could carry it.
template <Text Nodelist::*field>
int storeUpdateName(ReadState& state, Config&, Nodelist& nodelist, RestOfLine rest) {
  return setString(state, rest, nodelist.*field);
}

int storeDefaultZone(ReadState& state, Config&, Nodelist& nodelist, RestOfLine rest) {
  return scanUnsigned(state, rest, nodelist.defaultZone);
}

int storeFormat(ReadState& state, Config&, Nodelist& nodelist, RestOfLine rest) {
  if (!rest) return state.parametersMissing();
  // The whole value is compared, so "points24 x" matches nothing and gives 2.
  if (equalsIgnoringAsciiCase(*rest, "fts5000") || equalsIgnoringAsciiCase(*rest, "standard")) {
    nodelist.format = NodelistFormat::standard;
  } else if (equalsIgnoringAsciiCase(*rest, "points24")) {
    nodelist.format = NodelistFormat::points24;
  } else {
    return 2;
  }
  return 0;
}

}  // namespace

// The result points into config.nodelists and is looked up afresh for each statement, so no
// handler keeps it across an append.
Nodelist* currentNodelist(ReadState& state, Config& config) {
  if (config.nodelists.empty()) {
    state.output.print("Line %d: You must define a nodelist first before you use %s!\n",
                       state.lineNumber, state.keyword());
    return nullptr;
  }
  return &config.nodelists.back();
}

int addNodelist(ReadState& state, Config& config, RestOfLine rest) {
  if (!rest) {
    state.output.print("Line %d: There is a name missing after %s!\n", state.lineNumber,
                       state.keyword());
    return 1;
  }
  // A repeated name opens another record, since the existing ones are not searched.
  config.nodelists.emplace_back().name = std::string(*rest);
  return 0;
}

int setDiffUpdate(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentNodelist<storeUpdateName<&Nodelist::diffUpdate>>(state, config, rest);
}

int setFullUpdate(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentNodelist<storeUpdateName<&Nodelist::fullUpdate>>(state, config, rest);
}

int setDefaultZone(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentNodelist<storeDefaultZone>(state, config, rest);
}

int setNodelistFormat(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentNodelist<storeFormat>(state, config, rest);
}

}  // namespace histsweep
