// What the tests that hold the README, the manual page, the nightly jobs and the sample
// configurations to the built program share: the source tree, the tools they run, and the
// sample configurations laid out below a scratch directory as on the machine they describe.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "support/temp_dir.h"

namespace histsweep::testing {

// A file of the source tree, by its path relative to the top.
std::string sourcePath(const std::string& relative);
// Its whole text; the test fails when it cannot be read.
std::string sourceText(const std::string& relative);
// The built histSweep.
std::string builtProgram();
// The version line the program prints, "histSweep v0.9.6", made from its version.
std::string bannerLine();

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

// Where a tool lies on the system's path (the sbin directories included), or nullopt.
std::optional<std::string> findTool(const std::string& name);
// Runs `tool` (a path) with `arguments` in `directory`, in the test run's base environment with
// `extra` added.
ProgramRun runTool(const std::string& tool, const std::vector<std::string>& arguments,
                   const std::string& directory = "/",
                   const std::map<std::string, std::string>& extra = {});

// The source tree's manual page as `man -l` renders it at 80 columns, in the C locale.
ProgramRun renderManualPage();

// A sample configuration on the machine it is written for, moved below a scratch directory:
// its /etc/ftn/, /var/spool/ftn/ and /var/log/ftn below the root, every directory its directory
// statements name and every file its file statements name made there.
class SampleMachine {
 public:
  // `mainSample` stands in /etc/ftn/config; an `areasSample` in /etc/ftn/areas.conf, which the
  // main one includes. Both are paths relative to the source tree.
  explicit SampleMachine(const std::string& mainSample, const std::string& areasSample = "");

  const std::string& root() const { return root_.path(); }
  // The relocated /etc/ftn/config.
  std::string config() const { return root() + "/etc/ftn/config"; }
  // A path of the machine's (such as /etc/ftn/config) as it lies here.
  std::string relocated(const std::string& path) const { return root() + path; }
  // `text` with every relocated path written as on the machine again.
  std::string onTheMachine(std::string text) const;
  // `text` (a configuration line, a command) with every path of the machine relocated.
  std::string relocate(const std::string& text) const;

 private:
  void makeNamedPaths(const std::string& configText) const;

  TempDir root_;
};

// The full sample (examples/histsweep.conf.sample with examples/areas.conf.sample) and the
// minimal one (examples/histsweep-minimal.conf.sample), which the README's walkthrough installs.
SampleMachine fullSampleMachine();
SampleMachine minimalSampleMachine();

}  // namespace histsweep::testing
