// The "remap" statement: a rule that readdresses netmail matching a name, an address or both.
#pragma once

#include "config/config.h"
#include "config/read_state.h"

namespace histsweep {

// "remap name,old,new": the name (blanks allowed) or "*" for any name, then the old address or
// "*" for any address, each ended by a comma or a tab; then, after blanks and tabs, the new
// address as one word; words after it are ignored. Appends one rule, or nothing when the
// statement fails, which gives 1 after one of:
//   no value:               "Line %d: There are all parameters missing after %s!\n"
//   no name:                "Line %d: Missing Name or * after %s!\n"
//   no old address:         "Line %d: Address or * missing after %s!\n"
//   no new address:         "Line %d: Address missing after %s!\n"
//   any name, any address:  "Line %d: At least one of the Parameters must not be *\n"
// An old address that the text does not give (zone 0) counts as any address.
int addRemap(ReadState& state, Config& config, RestOfLine rest);

}  // namespace histsweep
