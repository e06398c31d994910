// Whole-program runs: every argument, path or name that histSweep repeats in a line of its own on
// standard error stays inside that line. A control byte is written as %XX, so an argument with a
// newline cannot become two lines, nor plant a fake report line in a cron log; a blank, '=' or
// '%' stays as typed. The configuration's own messages on standard output are left as they are.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "cli/purge_case.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

TEST(OneLineRunTest, ControlBytesOfWhatALineRepeatsAreWrittenAsPercentCodes) {
  const std::string planted = "\n  dry-run=no outcome=purge reason=none";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> variables;
    std::string config;  // the ./config written, none when empty
    std::string standardError;
    int status = 1;
  };
  const Case cases[] = {
      {"an unknown option",
       {"--bogus" + planted},
       {},
       "",
       "unknown option --bogus%0A  dry-run=no outcome=purge reason=none (see histSweep --help)\n"},
      {"a bad value",
       {"--lock-timeout", "5\x1b[2J\r"},
       {},
       "",
       "option --lock-timeout needs a whole number of seconds from 0 to 86400, not "
       "'5%1B[2J%0D'\n"},
      {"the file --config names",
       {"--config", "no such\tfile=%1\x7f"},
       {},
       "",
       "Looked for the configuration at: no such%09file=%1%7F (missing)\n"},
      {"the places tried",
       {},
       {{"NODESETUP", "etc/main.cfg" + planted}},
       "",
       "Looked for the configuration at: etc/main.cfg%0A  dry-run=no outcome=purge reason=none "
       "(missing), config (missing), etc/config (missing)\n"},
      {"a NODESETUP passed over",
       {},
       {{"NODESETUP", "gone\x1b.cfg"}},
       kConfigHead,
       "NODESETUP names gone%1B.cfg, which cannot be read (missing): reading config instead\n",
       0},
      {"an include that cannot be opened",
       {},
       {},
       kConfigHead + "include links\x1b.cfg\n",
       "Could not open links%1B.cfg, included at line 3 of config: No such file or directory\n"},
      {"an area whose purge fails",
       {},
       {},
       kConfigHead + areaLine("Bad\x1b"
                              "Name"),
       "Could not purge the dupe history of bad%1Bname: dupes/bad%1Bname.dup: header size 5 is "
       "below 12\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.makeDirectory("dupes");
    dir.write("dupes/bad\x1bname.dup", std::string("\x05\x00\x00\x02", 4));
    dir.write("dupes/bad\x1bname.dup.index", std::string(4, '\0'));
    if (!c.config.empty()) dir.write("config", c.config);
    std::map<std::string, std::string> environment = baseEnvironment();
    for (const auto& [name, value] : c.variables) environment[name] = value;
    const ProgramRun run = runProgram(HISTSWEEP_BINARY, c.arguments, dir.path(), environment);
    EXPECT_EQ(run.standardError, c.standardError) << c.what;
    EXPECT_EQ(run.status, c.status) << c.what;
  }
}

}  // namespace
}  // namespace histsweep::testing
