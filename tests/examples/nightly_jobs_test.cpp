// The two ways the README gives of running histSweep nightly: the crontab line
// (examples/cron/histsweep.crontab) and the systemd service and timer (examples/systemd/). Each
// runs histSweep --strict --verbose; the crontab line is well formed, shown as it is in the
// README and the manual page, and its command works as cron runs it; systemd-analyze accepts
// the units.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "examples/doc_checks.h"

namespace histsweep::testing {
namespace {

const std::string kCrontab = "examples/cron/histsweep.crontab";

// Whether a crontab time field is one cron takes for values from `lowest` to `highest`: a
// comma-separated list of *, a number or a range, each optionally with a step /N.
bool validCronField(const std::string& field, int lowest, int highest) {
  static const std::regex item(R"((\*|([0-9]+)(?:-([0-9]+))?)(?:/([0-9]+))?)");
  if (field.empty() || field.front() == ',' || field.back() == ',') return false;
  std::istringstream items(field);
  for (std::string text; std::getline(items, text, ',');) {
    std::smatch match;
    if (!std::regex_match(text, match, item)) return false;
    if (match[4].matched && std::stoi(match[4]) < 1) return false;
    if (match[1] == "*") continue;
    const int low = std::stoi(match[2]);
    const int high = match[3].matched ? std::stoi(match[3]) : low;
    if (low < lowest || high > highest || low > high) return false;
  }
  return true;
}

// The job lines of a crontab: neither comments, blank lines nor settings (NAME=value).
std::vector<std::string> cronJobs(const std::string& crontab) {
  static const std::regex notAJob(R"(^[[:space:]]*(#.*|[A-Za-z_][A-Za-z0-9_]*=.*)?$)");
  std::vector<std::string> jobs;
  for (const std::string& line : linesOf(crontab)) {
    if (!std::regex_match(line, notAJob)) jobs.push_back(line);
  }
  return jobs;
}

struct CronJob {
  std::vector<std::string> times;  // minute, hour, day of month, month, day of week
  std::string command;             // as written, every % of it escaped
};

CronJob splitCronJob(const std::string& line) {
  CronJob job;
  std::istringstream words(line);
  for (int i = 0; i < 5; ++i) {
    std::string field;
    if (words >> field) job.times.push_back(field);
  }
  std::getline(words >> std::ws, job.command);
  return job;
}

// The command as cron hands it to sh: every \% a %.
std::string asCronRunsIt(std::string command) {
  for (std::size_t at = command.find("\\%"); at != std::string::npos;
       at = command.find("\\%", at)) {
    command.erase(at, 1);
  }
  return command;
}

TEST(CronFieldTest, TakesWhatCronTakes) {
  struct Case {
    const char* field;
    int lowest;
    int highest;
    bool valid;
  };
  const Case cases[] = {
      {"*", 0, 59, true},      {"30", 0, 59, true},   {"0", 0, 59, true},
      {"1-5", 0, 7, true},     {"*/15", 0, 59, true}, {"1,15,30", 1, 31, true},
      {"0-23/2", 0, 23, true}, {"60", 0, 59, false},  {"0", 1, 31, false},
      {"5-1", 0, 7, false},    {"*/0", 0, 59, false}, {"", 0, 59, false},
      {"1,", 0, 59, false},    {",1", 0, 59, false},  {"mon", 0, 7, false},
      {"4:30", 0, 23, false},  {"1-", 0, 59, false},  {"**", 0, 59, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validCronField(c.field, c.lowest, c.highest), c.valid)
        << "\"" << c.field << "\" in " << c.lowest << "-" << c.highest;
  }
}

TEST(CrontabTest, HasOneWellFormedJobRunningHistSweepStrictly) {
  const std::string crontab = sourceText(kCrontab);
  const std::vector<std::string> jobs = cronJobs(crontab);
  ASSERT_EQ(jobs.size(), 1u) << "the crontab must hold one job line";
  const CronJob job = splitCronJob(jobs[0]);
  ASSERT_EQ(job.times.size(), 5u) << jobs[0];
  const int limits[5][2] = {{0, 59}, {0, 23}, {1, 31}, {1, 12}, {0, 7}};
  const char* names[5] = {"minute", "hour", "day of month", "month", "day of week"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(validCronField(job.times[i], limits[i][0], limits[i][1]))
        << "bad " << names[i] << " " << job.times[i];
  }
  // cron ends the command at a bare %, and hands the rest to the command as its input.
  EXPECT_FALSE(std::regex_search(job.command, std::regex(R"((^|[^\\])%)")))
      << "an unescaped % ends the command: " << job.command;
  EXPECT_NE((" " + job.command + " ").find(" /usr/bin/histSweep --strict --verbose;"),
            std::string::npos)
      << "the job does not run /usr/bin/histSweep --strict --verbose: " << job.command;
  // Without MAILTO cron mails the mail system's user, whose mail nobody reads.
  EXPECT_TRUE(std::regex_search(crontab, std::regex(R"((^|\n)MAILTO=[^ \n]+\n)")))
      << "the crontab sets no MAILTO";
}

TEST(CrontabTest, TheReadmeAndTheManualPageShowItAsItIs) {
  const std::string readme = "\n" + sourceText("README.md");
  const std::string page = "\n" + renderManualPage().standardOutput;
  for (const std::string& line : linesOf(sourceText(kCrontab))) {
    if (line.empty() || line[0] == '#') continue;
    EXPECT_NE(readme.find("\n" + line + "\n"), std::string::npos)
        << "the README does not show the crontab's line as it is: " << line;
    // The page shows it as an example, indented.
    EXPECT_NE(page.find("\n       " + line + "\n"), std::string::npos)
        << "the manual page does not show the crontab's line as it is: " << line;
  }
}

// The job's command on the full sample configuration with the built histSweep, as cron runs
// it: it prints nothing (cron would mail it), and the log gets a dated line and the verbose
// run's output. The sample machine has no history yet: every area is skipped.
TEST(CrontabTest, ItsCommandLogsTheRunAndPrintsNothing) {
  const SampleMachine machine = fullSampleMachine();
  const CronJob job = splitCronJob(cronJobs(sourceText(kCrontab)).at(0));
  std::string command = machine.relocate(asCronRunsIt(job.command));
  const std::string program = "/usr/bin/histSweep";
  command.replace(command.find(program), program.size(), builtProgram());

  const ProgramRun run = runTool("/bin/sh", {"-c", command}, machine.root());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.standardOutput + run.standardError, "") << "cron would mail this";

  const std::vector<std::string> log =
      linesOf(readWholeFile(machine.relocated("/var/log/ftn/histsweep.log")));
  ASSERT_GE(log.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      log[0], std::regex(R"(--- [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} .+)")))
      << "the log does not begin with the run's dated line: " << log[0];
  // A --verbose run: the banner, then each area with dupe checking and its report line, then
  // the totals.
  const std::string skipped = R"(  dry-run=no outcome=skip .* reason=no-history( file=.*)?)";
  const std::vector<std::string> expected = {
      bannerLine(), "",           "net.chat",
      skipped,      "su.general", skipped,
      "fido.test",  skipped,      "totals: areas=3 purged=0 skipped=3 failed=0 .*"};
  ASSERT_EQ(log.size(), expected.size() + 1)
      << readWholeFile(machine.relocated("/var/log/ftn/histsweep.log"));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(std::regex_match(log[i + 1], std::regex(expected[i])))
        << "line " << i + 2 << ": " << log[i + 1] << "\nexpected: " << expected[i];
  }
}

// The units as "Running it nightly" describes them.
TEST(SystemdUnitsTest, RunHistSweepStrictlyEveryNight) {
  const std::vector<std::string> service =
      linesOf(sourceText("examples/systemd/histsweep.service"));
  const std::vector<std::string> timer = linesOf(sourceText("examples/systemd/histsweep.timer"));
  const auto has = [](const std::vector<std::string>& unit, const std::string& line) {
    return std::find(unit.begin(), unit.end(), line) != unit.end();
  };
  EXPECT_TRUE(has(service, "ExecStart=/usr/bin/histSweep --strict --verbose"));
  // A hub's report lines exceed the journal's default rate.
  EXPECT_TRUE(has(service, "LogRateLimitIntervalSec=0"));
  EXPECT_TRUE(has(timer, "Persistent=true"));
  EXPECT_TRUE(std::any_of(timer.begin(), timer.end(), [](const std::string& line) {
    return line.starts_with("OnCalendar=");
  })) << "the timer has no OnCalendar";
}

TEST(SystemdUnitsTest, SystemdAnalyzeAcceptsThem) {
  const std::optional<std::string> analyze = findTool("systemd-analyze");
  ASSERT_TRUE(analyze) << "systemd-analyze is not installed (systemd; "
                          "scripts/install-dependencies tests)";
  // verify wants ExecStart's program to exist, and looks the Documentation= page up with man:
  // the built program and the source's page stand in for the installed ones.
  TempDir units;
  std::string service = sourceText("examples/systemd/histsweep.service");
  const std::string execStart = "\nExecStart=/usr/bin/histSweep ";
  ASSERT_NE(service.find(execStart), std::string::npos);
  service.replace(service.find(execStart), execStart.size(), "\nExecStart=" + builtProgram() + " ");
  units.write("histsweep.service", service);
  units.write("histsweep.timer", sourceText("examples/systemd/histsweep.timer"));
  units.write("man/man1/histSweep.1", sourceText("man/histSweep.1"));

  const ProgramRun verify =
      runTool(*analyze, {"verify", units.file("histsweep.service"), units.file("histsweep.timer")},
              units.path(), {{"MANPATH", units.file("man")}});
  const std::string said = verify.standardOutput + verify.standardError;
  EXPECT_EQ(verify.status, 0) << said;
  // Only complaints about these units count: in a container verify reports on the host's own.
  EXPECT_FALSE(std::regex_search(said, std::regex(R"(histsweep\.(service|timer))"))) << said;
}

}  // namespace
}  // namespace histsweep::testing
