// The stop signals of a POSIX process: SIGTERM, SIGINT and SIGHUP, caught so that a run can stop
// at a safe point and say what it did. What a signal handler may do is little: it notes the
// signal in the one variable of the process that a handler may write, and puts the three back
// to their default action, so that a second signal ends the process at once. The note is the
// process's own by nature, whichever host asks for it.
#pragma once

#include <optional>

#include "platform/host.h"

namespace histsweep {

// Catches the stop signals that the process was not started with ignored (Host::catchStopSignals).
// The handler restarts what it interrupts (SA_RESTART), but for a sleep, which ends early.
void catchPosixStopSignals();

// The first stop signal that came since catchPosixStopSignals, if any. Safe to ask at any time.
std::optional<StopSignal> posixStopRequested();

// Whether a stop signal came: what a wait asks between its tries.
bool posixStopPending();

// Puts `signal` back to its default action, unblocks it, and raises it.
void endByPosixSignal(const StopSignal& signal);

}  // namespace histsweep
