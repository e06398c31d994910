// Group lists: the comma-separated group names that say which groups of areas a link may reach
// ("accessgrp", "optgrp"), which group the link is in ("linkgrp"), and which groups every link
// may reach ("publicgroup"). The two messages of these statements go to standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/read_state.h"

namespace histsweep {

// The items between commas, in order, each without the blanks and tabs around it. An empty
// item (between two commas, or before a leading comma) is an empty text; a comma at the very
// end adds nothing.
std::vector<std::string> readGroupList(std::string_view text);

// Each gives its target a value once. No value: "Line %d: Parameter missing after %s!\n", 1;
// a target that already holds something: "Line %d: Duplicate parameter after %s!\n", 1, the
// earlier value kept. "accessgrp", "optgrp" and "linkgrp" first apply the link guard.
int setAccessGrp(ReadState& state, Config& config, RestOfLine rest);
int setOptGrp(ReadState& state, Config& config, RestOfLine rest);
// The group of the link: a copy of the whole value.
int setLinkGrp(ReadState& state, Config& config, RestOfLine rest);
// The groups open to every link; needs no link.
int setPublicGroups(ReadState& state, Config& config, RestOfLine rest);

}  // namespace histsweep
