// The sample configurations, full and minimal, on a machine laid out as they say (below a
// scratch directory): the built histSweep loads each without a single message, and --check
// sums the minimal one up in the line the README and the manual page show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "examples/doc_checks.h"

namespace histsweep::testing {
namespace {

// What a run on a sample with no history yet prints: the banner and the areas with dupe
// checking.
std::string plainRunOutput() { return bannerLine() + "\n\nnet.chat\nsu.general\nfido.test\n"; }

TEST(SampleConfigRunTest, EachLoadsInTheBuiltProgramWithoutAnyMessage) {
  struct Sample {
    const char* main;
    const char* areas;
  };
  const Sample samples[] = {{"examples/histsweep.conf.sample", "examples/areas.conf.sample"},
                            {"examples/histsweep-minimal.conf.sample", ""}};
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.main);
    const SampleMachine machine(sample.main, sample.areas);
    const ProgramRun run =
        runTool(builtProgram(), {}, machine.root(), {{"NODESETUP", machine.config()}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardOutput, plainRunOutput());
    EXPECT_EQ(run.standardError, "");

    // --check: the banner, no message, and the line that sums the configuration up: four echo
    // areas (the netmail, dupe, bad and local areas are none), three of them with dupe checking.
    const ProgramRun check =
        runTool(builtProgram(), {"--check"}, machine.root(), {{"NODESETUP", machine.config()}});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.standardOutput, bannerLine() +
                                        "\n\ncheck: echo-areas=4 dupe-checking=3 dupe-directory=" +
                                        machine.relocated("/var/spool/ftn/dupes/") +
                                        " config=" + machine.config() + "\n");
    EXPECT_EQ(check.standardError, "");
  }
}

// The README's "The first runs" and the manual page's example show --check's line for the
// configuration the walkthrough installs, the minimal sample, as it is.
TEST(SampleConfigRunTest, TheReadmeAndTheManualPageShowWhatCheckSays) {
  const SampleMachine machine = minimalSampleMachine();
  const ProgramRun check =
      runTool(builtProgram(), {"--check"}, machine.root(), {{"NODESETUP", machine.config()}});
  const std::vector<std::string> lines = linesOf(machine.onTheMachine(check.standardOutput));
  ASSERT_EQ(lines.size(), 3u) << check.standardOutput;
  const std::string summary = lines[2];
  ASSERT_TRUE(summary.starts_with("check: ")) << summary;

  // The README writes it in backquotes in running text, which may break it across lines.
  std::string readme = sourceText("README.md");
  std::replace(readme.begin(), readme.end(), '\n', ' ');
  EXPECT_NE(readme.find("`" + summary + "`"), std::string::npos)
      << "the README does not show --check's line as it is: " << summary;
  const std::string page = "\n" + renderManualPage().standardOutput;
  EXPECT_NE(page.find("\n       " + summary + "\n"), std::string::npos)
      << "the manual page's example does not show --check's line as it is: " << summary;
}

}  // namespace
}  // namespace histsweep::testing
