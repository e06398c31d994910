// How the places where the configuration was looked for are written in the lines that tell a
// sysop about them.
#pragma once

#include <string>

#include "config/load_config.h"

namespace histsweep {

// Why a place did not count, in a word or two: "unset", "missing", "a directory", "unreadable".
const char* placeFaultText(PlaceFault fault);

// The name of a place as the host writes it, fit for one line (oneLine); the variable's name for
// an unset variable.
std::string placeName(const TriedPlace& place);

// "NODESETUP names PATH, which cannot be read (WHY)": the beginning of each line that says a
// NODESETUP naming no readable file was passed over or ended the search.
std::string unreadableVariableText(const TriedPlace& place);

}  // namespace histsweep
