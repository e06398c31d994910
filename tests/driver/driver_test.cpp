#include "driver/driver.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/temp_dir.h"

namespace histsweep {
namespace {

class DriverTest : public ::testing::Test {
 protected:
  DriverTest() : host(posixHost()) {
    host.setWorkingDirectory(dir.path());
    host.setEnvironment("NODESETUP", std::nullopt);
    host.setEnvironment("HOME", std::nullopt);
  }

  int run() { return runHistSweep(host, output); }

  testing::TempDir dir;
  testing::FaultHost host;
  CapturedOutput output;
};

TEST_F(DriverTest, PrintsTheBannerAndEndsWithZeroAfterALoad) {
  dir.makeDirectory("dupes");
  dir.write("config", "msgbasedir passthrough\ndupehistorydir dupes\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(output.standardOutput, "histSweep v0.9.6\n\n");
  EXPECT_EQ(output.standardError, "");
}

TEST_F(DriverTest, NoConfigurationFileEndsWithOne) {
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(output.standardOutput, "histSweep v0.9.6\n\nCould not find Config-file\n");
}

TEST_F(DriverTest, AConfigurationThatCannotBeOpenedAfterAllEndsWithOne) {
  dir.write("config", "name x\n");
  host.failCall(testing::HostCall::readTextFile, 1, EACCES);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(output.standardOutput,
            "histSweep v0.9.6\n\nCould not find config-file!\nConfig file could not found.\n");
}

TEST_F(DriverTest, AFaultyConfigurationEndsWithOne) {
  dir.write("config", "name\n");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(output.standardOutput,
            "histSweep v0.9.6\n\n"
            "Line 1: There is a parameter missing after name!\n"
            "Error 1 (line 1): name\n"
            "Please correct above error(s) first!\n");
}

}  // namespace
}  // namespace histsweep
