// Handing single statements to the dispatcher, as if they were lines of a configuration file,
// and seeing what they print and leave in the configuration, also when they fail.
#pragma once

#include <string>

#include "config/config.h"
#include "config/read_state.h"
#include "platform/output.h"
#include "support/fault_host.h"
#include "support/temp_dir.h"

namespace histsweep::testing {

class StatementRunner {
 public:
  StatementRunner();

  // Dispatches `line` as the next line (numbered from 1) and gives the statement's result.
  int run(const std::string& line);
  // Everything printed on standard output / standard error since the last call, then cleared.
  std::string printed();
  std::string printedErrors();

  // A link with the given address, appended as a "link" statement with "aka" would.
  Link& addLink(const std::string& name, const std::string& address);

  Config config;
  TempDir dir;  // the working directory of file look-ups
  FaultHost host;
  CapturedOutput output;
  ReadState state;
};

}  // namespace histsweep::testing
