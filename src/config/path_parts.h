// Splitting a configuration path into its directory and its last component. The mail system
// writes paths with the backslash, but on this host a '/' separates directories as well, and
// sysops write both, even mixed in one path. So wherever a path is split, the last '\' or '/',
// whichever comes later, is where its directory ends. The path itself is never rewritten.
#pragma once

#include <string_view>

namespace histsweep {

// The path up to and including its last separator, as written; empty when it has none.
std::string_view directoryPart(std::string_view path);

// Everything after the last separator: the whole path when it has none, empty when it ends
// with one.
std::string_view lastComponent(std::string_view path);

}  // namespace histsweep
