// Waiting a bounded time for a file's advisory lock. A process that hangs while it holds the
// lock of a dupe history would keep a purge waiting for ever; the purge waits at most a limit
// and then fails with the failure built here, which says whose lock it was and how long it
// waited.
#pragma once

#include <chrono>
#include <string>

#include "platform/status.h"

namespace histsweep {

// The failure of a lock of the file `path` that another holder kept for the whole of
// `waited`: kind locked, no system error, the file named as the host names it. The message is
// "waited 60 seconds for the lock of dupes/net.chat.dup, which another process holds", with
// "1 second" for one second, a fraction to the millisecond where the time is not whole
// ("waited 1.5 seconds", "waited 0.25 seconds"), and "another process holds the lock of
// dupes/net.chat.dup" when there was no wait at all (zero or less).
Status lockHeldElsewhere(const std::string& path, std::chrono::milliseconds waited);

// The failure of locking the file `path` whose name kept standing for another file each time the
// file was opened and locked: "locking dupes/net.chat.dup (the file kept being replaced)", with
// the system's text for a resource to try again later (EAGAIN).
Status lockKeptBeingReplaced(const std::string& path);

// The end of a wait for the lock of the file `path` that a stop signal cut short: kind stopped,
// "waiting for the lock of dupes/net.chat.dup ended by a stop signal".
Status lockWaitStopped(const std::string& path);

// The moment `limit` after `start` on the monotonic clock: `start` itself for a limit of zero
// or less, the clock's last moment for one that reaches beyond it.
std::chrono::steady_clock::time_point lockDeadline(std::chrono::steady_clock::time_point start,
                                                   std::chrono::milliseconds limit);

}  // namespace histsweep
