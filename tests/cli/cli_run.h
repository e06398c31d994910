// Running the built histSweep as a separate process in a scratch directory.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ownership.h"

namespace histsweep::testing {

struct ProgramRun {
  int status = -1;  // the exit status, or 128 + the signal that ended the process
  std::string standardOutput;
  std::string standardError;
  std::uint64_t peakBytes = 0;  // the child's peak resident set
};

// How the child is started.
struct Launch {
  unsigned timeoutSeconds = 120;        // a longer run is ended by SIGALRM
  std::uint64_t addressSpaceLimit = 0;  // the child's RLIMIT_AS in bytes; 0 for none
  std::uint64_t openFileLimit = 0;      // the child's soft RLIMIT_NOFILE; 0 keeps the test's
  bool openFileLimitIsHard = false;     // openFileLimit is the hard limit too, as `ulimit -n` sets
  bool unprivileged = false;            // run as "nobody" when the tests run as root
  std::optional<unsigned> umask;        // the child's file creation mask; the test's when unset
  // The stop signals (SIGTERM, SIGINT, SIGHUP) start at their default action in the child, but
  // for these, which start ignored, as nohup leaves SIGHUP.
  std::vector<int> ignoredSignals;
  // Runs in the test while the child runs, with its process id and the file its standard output
  // goes to; the run is waited for once it returns.
  std::function<void(int pid, const std::string& standardOutputPath)> whileRunning;
};

// The identity an unprivileged run takes ("nobody").
constexpr unsigned kUnprivilegedId = kNobody;
// The child's status when it could not give up root's privileges.
constexpr int kCannotDropPrivileges = 125;

// The environment a run starts from: a PATH, and the sanitizers' options of the test run, so
// that a sanitizer build checks the program's memory and leaks as it checks the tests'.
std::map<std::string, std::string> baseEnvironment();

// Runs the binary with `arguments` in `workingDirectory` with exactly `environment`, with no
// input, started as `launch` says. An unprivileged run starts a copy of the binary in a
// ReachableDir, so that the build tree may lie where "nobody" cannot go; `workingDirectory` and
// every path the run uses must then be reachable (a ReachableDir). When the child cannot enter
// `workingDirectory` or start the binary, the status is 126 or 127 and standard error says why.
ProgramRun runProgram(const std::string& binary, const std::vector<std::string>& arguments,
                      const std::string& workingDirectory,
                      const std::map<std::string, std::string>& environment,
                      const Launch& launch = {});

}  // namespace histsweep::testing
