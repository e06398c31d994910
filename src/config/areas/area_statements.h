// The message area statements: "echoarea", "localarea", "netMailarea" and "netarea", and the
// single areas "dupearea" and "badarea". All share one grammar:
//   keyword name path-or-Passthrough { -option [value] | link-address { -r | -w | -mn } }
// Each returns the number of problems it found (0 when accepted).
#pragma once

#include "config/areas/area.h"
#include "config/config.h"
#include "config/read_state.h"

namespace histsweep {

// Appends an area to its list and fills it; the area stays counted whatever the result.
int addEchoArea(ReadState& state, Config& config, RestOfLine rest);
int addLocalArea(ReadState& state, Config& config, RestOfLine rest);
int addNetMailArea(ReadState& state, Config& config, RestOfLine rest);
// Fill the configuration's single dupe and bad area, replacing what an earlier statement set.
int setDupeArea(ReadState& state, Config& config, RestOfLine rest);
int setBadArea(ReadState& state, Config& config, RestOfLine rest);

// Fills an area that holds the defaults of an area statement from the statement's words, which
// state.words gives from the area's name on.
int readArea(ReadState& state, const Config& config, Area& area);

}  // namespace histsweep
