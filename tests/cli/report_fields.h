// Reading what a run reports: the key=value fields of its report lines and its totals line.
#pragma once

#include <map>
#include <string>

namespace histsweep::testing {

// The fields of each area's report line, by the area's name (the line before it), and those of
// the totals line under the name "totals:".
std::map<std::string, std::map<std::string, std::string>> reportFields(const std::string& out);

}  // namespace histsweep::testing
