// The nodelist statements: "nodelist" opens a nodelist at the end of the configuration's
// nodelists, and "diffupdate", "fullupdate", "defaultzone" and "nodelistformat" refine the last
// one opened. A later statement of the same kind replaces the earlier value.
#pragma once

#include "config/config.h"
#include "config/read_state.h"

namespace histsweep {

// The nodelist that the nodelist statements refine: the last one opened. With none yet it
// prints "Line %d: You must define a nodelist first before you use %s!\n" and gives null; the
// statement then changes nothing and gives 1.
Nodelist* currentNodelist(ReadState& state, Config& config);

// The handler of a statement that refines the current nodelist, called only once there is one.
using NodelistStatementHandler = int (*)(ReadState& state, Config& config, Nodelist& nodelist,
                                         RestOfLine rest);

// Runs `handler` on the current nodelist, or gives 1 after the nodelist guard's message.
template <NodelistStatementHandler handler>
int onCurrentNodelist(ReadState& state, Config& config, RestOfLine rest) {
  Nodelist* nodelist = currentNodelist(state, config);
  if (nodelist == nullptr) return 1;
  return handler(state, config, *nodelist, rest);
}

// "nodelist": appends a nodelist named by the whole value, with no updates, zone 0 and the
// standard format. No value: "Line %d: There is a name missing after %s!\n", 1.
int addNodelist(ReadState& state, Config& config, RestOfLine rest);

// "diffupdate" and "fullupdate": the names of the updates, read as setString reads them.
int setDiffUpdate(ReadState& state, Config& config, RestOfLine rest);
int setFullUpdate(ReadState& state, Config& config, RestOfLine rest);

// "defaultzone": the number at the start of the value, read as scanUnsigned reads it.
int setDefaultZone(ReadState& state, Config& config, RestOfLine rest);

// "nodelistformat": the whole value "fts5000" or "standard" gives the standard format and
// "points24" the 24-bit points format, in any case. No value: "Line %d: There are parameters
// missing after %s!\n", 1; any other value: 2 without a message, the format unchanged.
int setNodelistFormat(ReadState& state, Config& config, RestOfLine rest);

}  // namespace histsweep
