// The host on a POSIX system.
#pragma once

#include "platform/host.h"

namespace histsweep {

// The process's one POSIX host; it holds no state of its own.
Host& posixHost();

}  // namespace histsweep
