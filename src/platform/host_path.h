// Configuration paths use the backslash as separator. On this POSIX host every backslash
// becomes '/' at the moment a path reaches the file system; nowhere else is a path rewritten.
#pragma once

#include <string>
#include <string_view>

namespace histsweep {

std::string hostPath(std::string_view configPath);

}  // namespace histsweep
