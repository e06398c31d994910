// The file area statement "filearea": a named directory of files with the links attached to it.
//   filearea name path-or-Passthrough { -option [value] | link-address { -r | -w | -mn } }
// The grammar is that of the message areas, with a smaller set of options, the name kept as
// written, a path that always ends with a backslash, and the first word that is neither an
// option nor a link ending the statement. Each returns the number of problems it found.
#pragma once

#include <string_view>

#include "config/areas/file_area.h"
#include "config/config.h"
#include "config/read_state.h"

namespace histsweep {

// Appends a file area to `fileAreas` and fills it; the area stays counted whatever the result.
int addFileArea(ReadState& state, Config& config, RestOfLine rest);

// Fills one file area from the statement's words. The area is reset first, unless nothing
// follows the keyword.
int parseFileArea(ReadState& state, const Config& config, RestOfLine rest, FileArea& fileArea);

// Applies one file area option (the word without its '-') to `fileArea`, reading the option's
// value word when it has one. Gives 0, or 1 for a faulty option, after its message when it has
// one: an "-a" whose address is none of the system's own gives 1 without a message.
int parseFileAreaOption(ReadState& state, const Config& config, std::string_view option,
                        FileArea& fileArea);

}  // namespace histsweep
