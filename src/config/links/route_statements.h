// The routing statements: "route", "routefile" and "routemail" read the same words into their
// own lists of the configuration. One statement gives one record per address pattern.
#pragma once

#include <vector>

#include "config/config.h"
#include "config/read_state.h"

namespace histsweep {

// Reads a routing statement into `list`. The words, in any order, are option words ("enc",
// "noenc", a flavour, and the routing rules "host", "hub", "boss", "noroute" or "no-route", in
// any case), address-like words (beginning with a digit, "*" or "?"), and other words, which
// are skipped. While the record being built has neither a target nor a routing rule, an
// address-like word is the address of its target link; after that it is a pattern, and each
// pattern after the first appends a copy of the latest record with the new pattern. Option
// words change the latest record. A pattern with neither "." nor "*" is stored with ".0"
// appended.
// No words: "Line %d: Parameter missing after %s!\n", 1, nothing added. A target address that
// no link has: "Line %d: Link not found in Route statement!\n" for each such word, and 2; the
// other words are still read.
int readRoutes(ReadState& state, Config& config, RestOfLine rest, std::vector<Route>& list);

// "route" into `routes`, "routefile" into `routeFile`, "routemail" into `routeMail`.
int addRoute(ReadState& state, Config& config, RestOfLine rest);
int addRouteFile(ReadState& state, Config& config, RestOfLine rest);
int addRouteMail(ReadState& state, Config& config, RestOfLine rest);

}  // namespace histsweep
