#include "platform/posix_stop_signals.h"

#include <signal.h>

#include <cerrno>
#include <csignal>
#include <cstddef>

namespace histsweep {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

// The first stop signal that came (0: none), and which of them are caught; written by the
// handler and by catchPosixStopSignals alone.
volatile std::sig_atomic_t firstStopSignal = 0;
volatile std::sig_atomic_t caughtSignals[kStopSignalCount] = {};

void setDefaultAction(int signal) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
}

extern "C" void noteStopSignal(int signal) {
  const int savedErrno = errno;
  if (firstStopSignal == 0) firstStopSignal = signal;
  for (std::size_t i = 0; i < kStopSignalCount; ++i) {
    if (caughtSignals[i] != 0) setDefaultAction(kStopSignals[i]);
  }
  errno = savedErrno;
}

const char* stopSignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a stop signal";
  }
}

}  // namespace

void catchPosixStopSignals() {
  struct sigaction action {};
  action.sa_handler = noteStopSignal;
  sigemptyset(&action.sa_mask);
  // While one is noted, the others wait: the handler runs once at a time.
  for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kStopSignalCount; ++i) {
    struct sigaction before {};
    if (::sigaction(kStopSignals[i], nullptr, &before) != 0) continue;
    if (before.sa_handler == SIG_IGN) continue;  // nohup: the caller wants it ignored
    caughtSignals[i] = 1;
    ::sigaction(kStopSignals[i], &action, nullptr);
  }
}

std::optional<StopSignal> posixStopRequested() {
  const int signal = firstStopSignal;
  if (signal == 0) return std::nullopt;
  return StopSignal{signal, stopSignalName(signal)};
}

bool posixStopPending() { return firstStopSignal != 0; }

void endByPosixSignal(const StopSignal& signal) {
  setDefaultAction(signal.number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal.number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal.number);
}

}  // namespace histsweep
