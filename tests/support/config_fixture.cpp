/*
 * Loads configurations for tests through a host whose working directory and environment are under
 * the test's control, funnelling every variant into loadAsIs.
 */
#include "support/config_fixture.h"

#include <gtest/gtest.h>

#include "platform/posix_host.h"

namespace histsweep::testing {

ConfigFixture::ConfigFixture() : host_(posixHost()) {
  host_.setWorkingDirectory(dir_.path());
  // Unset both variables, so the environment of whoever runs the tests cannot influence a load.
  host_.setEnvironment("NODESETUP", std::nullopt);
  host_.setEnvironment("HOME", std::nullopt);
}

LoadRun ConfigFixture::load(std::string_view text) {
  dir_.write("config", text);
  return loadAsIs();
}

LoadRun ConfigFixture::loadStatements(std::string_view text) {
  std::string file(text);
  // Without this newline, the appended msgbasedir statement would join an unterminated last line.
  if (!file.empty() && file.back() != '\n') file.push_back('\n');
  file += "msgbasedir passthrough\ndupehistorydir .\n";
  return load(file);
}

LoadRun ConfigFixture::loadAccepted(std::string_view text) {
  LoadRun run = loadStatements(text);
  EXPECT_EQ(run.outcome, LoadOutcome::loaded) << text << "\n" << run.standardOutput;
  EXPECT_EQ(run.standardOutput, "") << text;
  // EXPECT_EQ does not stop the test, so callers that dereference the config need one even after a
  // failed load.
  if (!run.config) run.config = std::make_unique<Config>();
  return run;
}

LoadRun ConfigFixture::loadAsIs() {
  CapturedOutput output;
  LoadedConfig loaded = loadConfig(host_, output);
  return LoadRun{loaded.outcome, std::move(loaded.config), std::move(output.standardOutput),
                 std::move(output.standardError)};
}

}  // namespace histsweep::testing
