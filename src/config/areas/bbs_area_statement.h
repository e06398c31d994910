// The BBS area statement "bbsarea": a name, a directory and an optional description.
//   bbsarea name path { -d "description" }
// Returns the number of problems it found (0 when accepted).
#pragma once

#include "config/areas/file_area.h"
#include "config/config.h"
#include "config/read_state.h"

namespace histsweep {

// Appends a BBS area to `bbsAreas` and fills it; the area stays counted whatever the result.
int addBbsArea(ReadState& state, Config& config, RestOfLine rest);

// Fills one BBS area from the statement's words: the name as written, the path with a
// backslash ensured at its end ("Passthrough" is a path like any other), then any number of
// "-d" descriptions, the last one kept. A failed description counts 1 and reading goes on;
// any other word ends the statement with the count plus 1.
int parseBbsArea(ReadState& state, RestOfLine rest, BbsArea& bbsArea);

}  // namespace histsweep
