// The "address" statement: one of the system's own addresses. The first one is the system's
// main address, which links and areas use when they name none of their own.
#pragma once

#include "config/config.h"
#include "config/read_state.h"

namespace histsweep {

// Appends the address that the first word of the value gives; the components the word does not
// supply stay 0. No word: "Line %d: There is an address missing after %s!\n", 1.
int addAddress(ReadState& state, Config& config, RestOfLine rest);

}  // namespace histsweep
