// Loading a configuration written by a test: the files go to a scratch directory, which is
// the working directory of the load, and everything printed is captured.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "config/load_config.h"
#include "platform/output.h"
#include "support/fault_host.h"
#include "support/temp_dir.h"

namespace histsweep::testing {

struct LoadRun {
  LoadOutcome outcome = LoadOutcome::noConfigFile;
  std::unique_ptr<Config> config;
  std::string standardOutput;
  std::string standardError;
};

class ConfigFixture {
 public:
  ConfigFixture();

  TempDir& dir() { return dir_; }
  FaultHost& host() { return host_; }

  // Writes `text` as the file "config" of the scratch directory and loads it.
  LoadRun load(std::string_view text);
  // Loads with the files as they are.
  LoadRun loadAsIs();
  // As load(), with "msgbasedir passthrough" and "dupehistorydir ." appended after the last
  // line, so that only the statements' own messages are printed.
  LoadRun loadStatements(std::string_view text);
  // As loadStatements(), for statements that must all be accepted without a message: a load
  // that fails or prints anything fails the test. The configuration is never null.
  LoadRun loadAccepted(std::string_view text);

 private:
  TempDir dir_;
  FaultHost host_;
};

}  // namespace histsweep::testing
