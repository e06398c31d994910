// Running the built histSweep as a separate process in a scratch directory.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace histsweep::testing {

struct ProgramRun {
  int status = -1;  // the exit status, or 128 + the signal that ended the process
  std::string standardOutput;
  std::string standardError;
};

// The environment a run starts from: a PATH, and the sanitizers' options of the test run, so
// that a sanitizer build checks the program's memory and leaks as it checks the tests'.
std::map<std::string, std::string> baseEnvironment();

// Runs the binary with `arguments` in `workingDirectory` with exactly `environment`, with no
// input; a run that takes longer than `timeoutSeconds` is ended by SIGALRM.
ProgramRun runProgram(const std::string& binary, const std::vector<std::string>& arguments,
                      const std::string& workingDirectory,
                      const std::map<std::string, std::string>& environment,
                      unsigned timeoutSeconds = 120);

}  // namespace histsweep::testing
