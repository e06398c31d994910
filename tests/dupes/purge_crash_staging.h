// What the purge's crash sweeps share: the moments at which a purge is cut off, a child process
// that runs purges until that moment and ends there (the power failing first, when it does), and
// a host that leaves out the directory sync after the exchanges, which the power-loss sweeps must
// fail.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "support/fault_host.h"

namespace histsweep::testing {

enum class Crash { processEnds, powerFails };
void PrintTo(Crash crash, std::ostream* out);
// "ProcessEnds" or "PowerFails", for the names of the sweeps' cases.
const char* crashName(Crash crash);

// A moment at which the purge is cut off.
struct CrashPoint {
  std::optional<int> beforeCall;  // the host call's number, from 1; none: where the work says
  std::string description;
};

// Just before each of the calls, in order, then right after the purge has returned.
std::vector<CrashPoint> crashPoints(const std::vector<HostCall>& calls);

// Gives the host that a purge works through, in front of `host`. None: `host` itself.
using WrapHost = std::function<std::unique_ptr<Host>(Host& host)>;

// The work of a child process: purges through `host`, calling `crashNow` where a crash point
// that is no host call lies.
using CrashWork = std::function<void(Host& host, const std::function<void()>& crashNow)>;

// Runs `work` in a child process through a FaultHost at kSweepNow in front of the real host,
// behind a PowerLossHost of `directory` when the power fails, and `wrap` in front of both; the
// child ends just before the call numbered point.beforeCall or where the work calls crashNow,
// the power failing first for Crash::powerFails. Whether the child ended there; a crash that
// could not be staged (the work ran to its end, or failed) fails the test besides.
bool stageCrash(const std::string& directory, Crash crash, const CrashPoint& point,
                const WrapHost& wrap, const CrashWork& work);

// The purge with a fault: once it has renamed or exchanged a file, a directory sync does nothing
// and reports success, so that its exchanges are never made durable. Its directories reach their
// names through its path calls, and cannot make the files of their file system durable at once.
class DirectorySyncLeftOut final : public HostWrapper {
 public:
  using HostWrapper::HostWrapper;

  Status renameFile(const std::string& from, const std::string& to) override {
    return moved(HostWrapper::renameFile(from, to));
  }
  Status exchangeFiles(const std::string& a, const std::string& b) override {
    return moved(HostWrapper::exchangeFiles(a, b));
  }
  Status syncDirectory(const std::string& path) override {
    return moved_ ? Status::ok() : HostWrapper::syncDirectory(path);
  }

 private:
  Status moved(Status status) {
    moved_ = moved_ || status.isOk();
    return status;
  }
  bool moved_ = false;
};

}  // namespace histsweep::testing
