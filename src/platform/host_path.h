// Configuration paths use the backslash as separator. On this POSIX host every backslash
// becomes '/' at the moment a path reaches the file system; nowhere else is a path rewritten.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace histsweep {

std::string hostPath(std::string_view configPath);

// The failure of a system call on `path`: "operation path: system error", the path named as the
// file system knows it, so that a message can be pasted into a shell.
Status hostFailure(std::string_view operation, const std::string& path, int errorNumber);

}  // namespace histsweep
