// The report line of one area, printed under --dry-run and --verbose right after the line with
// the area's name. Scripts read it, so its form is fixed: two spaces, then space-separated
// key=value fields in this order:
//
//   dry-run=yes|no        yes: nothing was done (--dry-run); no: it was done (--verbose)
//   outcome=purge|skip|fail
//   kept-packs=N kept-bytes=N dropped-packs=N dropped-bytes=N   decimal, pack headers included
//   recovered=yes|no      leftovers of an interrupted purge are (or would be) recovered
//   index-rebuilt=yes|no  the index is (or would be) rewritten: it did not list the packs
//
// e.g. "  dry-run=yes outcome=purge kept-packs=3 kept-bytes=1234 dropped-packs=2
// dropped-bytes=567 recovered=no index-rebuilt=no" (one line). Fields may only ever be added at
// the end.
#pragma once

#include <string>

#include "dupes/purge.h"

namespace histsweep {

// The line for `result`, with its newline.
std::string reportLine(const PurgeResult& result, PurgeMode mode);

}  // namespace histsweep
