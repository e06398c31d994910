/*
 * Runs a program in a forked child and hands back its exit status, both output streams and peak
 * memory. The parent prepares the argument and environment arrays before the fork; the child then
 * redirects its streams, applies the limits and identity asked for, and replaces itself with the
 * program. Output travels through two files in a temporary directory, which the parent reads once
 * the child has ended. Copies made for unprivileged runs are shared by later runs in the same test
 * process.
 */
#include "cli/cli_run.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "support/reachable_dir.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

// In the child, when it cannot become the program: says why on its standard error, which the
// test shows. Only writes, which are safe between fork and exec.
void cannotStart(const char* what, const std::string& path) {
  // Taken before the first write, since a failing write would overwrite errno.
  const char* reason = std::strerror(errno);
  for (const char* part : {"test harness: ", what, path.c_str(), ": ", reason, "\n"}) {
    if (::write(2, part, std::strlen(part)) < 0) return;
  }
}

// The copy of `binary` that runs without root's privileges, made at its first such run and
// removed when the test process ends: a test that runs the program many times copies it once.
const std::string& reachableCopyOf(const std::string& binary) {
  static std::map<std::string, std::unique_ptr<ReachableProgram>> copies;
  // A binary not seen before gets a null entry here, which the next line fills; if making the copy
  // throws, the entry stays null and the next call tries again.
  std::unique_ptr<ReachableProgram>& copy = copies[binary];
  if (!copy) copy = std::make_unique<ReachableProgram>(binary);
  return copy->path();
}

}  // namespace

std::map<std::string, std::string> baseEnvironment() {
  std::map<std::string, std::string> environment{{"PATH", "/usr/bin:/bin"}};
  for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(passed)) environment[passed] = value;
  }
  return environment;
}

ProgramRun runProgram(const std::string& binary, const std::vector<std::string>& arguments,
                      const std::string& workingDirectory,
                      const std::map<std::string, std::string>& environment, const Launch& launch) {
  TempDir capture;
  const std::string outPath = capture.file("stdout");
  const std::string errPath = capture.file("stderr");

  // When the tests do not run as root, the flag changes nothing and the binary itself is started.
  const bool dropRoot = launch.unprivileged && ::geteuid() == 0;
  // Without root's privileges the program cannot be run where the build tree may lie.
  const std::string& started = dropRoot ? reachableCopyOf(binary) : binary;

  std::vector<std::string> argumentTexts{started};
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environmentTexts;
  for (const auto& [name, value] : environment) environmentTexts.push_back(name + "=" + value);
  std::vector<char*> argv;
  // The pointers lead into the strings, so both text vectors must be complete by now: adding to
  // them later could move the strings.
  for (std::string& text : argumentTexts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& text : environmentTexts) envp.push_back(text.data());
  envp.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Opened before privileges are dropped, because the descriptors stay usable afterwards even
    // where the new identity could not open these files.
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0) {
      ::_exit(126);
    }
    if (launch.addressSpaceLimit != 0) {
      const rlimit ceiling{launch.addressSpaceLimit, launch.addressSpaceLimit};
      if (::setrlimit(RLIMIT_AS, &ceiling) != 0) ::_exit(126);
    }
    if (launch.openFileLimit != 0) {
      rlimit files{};
      // Reading the current limits first keeps the hard one: 64 over a hard limit of 4096 gives
      // 64/4096, or 64/64 when openFileLimitIsHard is set.
      if (::getrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(126);
      files.rlim_cur = launch.openFileLimit;
      if (launch.openFileLimitIsHard) files.rlim_max = launch.openFileLimit;
      if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(126);
    }
    // The user ID goes last, as the groups can no longer be changed without root.
    if (dropRoot && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
                     ::setuid(kUnprivilegedId) != 0)) {
      ::_exit(kCannotDropPrivileges);
    }
    if (launch.umask) ::umask(static_cast<mode_t>(*launch.umask));
    // An ignored signal stays ignored across execve, so each is set explicitly rather than
    // inherited from the test process.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      const bool ignored = std::find(launch.ignoredSignals.begin(), launch.ignoredSignals.end(),
                                     signal) != launch.ignoredSignals.end();
      ::signal(signal, ignored ? SIG_IGN : SIG_DFL);
    }
    // Comes after the identity change, so the directory must be open to the new user.
    if (::chdir(workingDirectory.c_str()) != 0) {
      cannotStart("cannot enter ", workingDirectory);
      ::_exit(126);
    }
    ::alarm(launch.timeoutSeconds);
    ::execve(started.c_str(), argv.data(), envp.data());
    cannotStart("cannot run ", started);
    ::_exit(127);
  }
  // The child may not have created outPath yet when this starts. Its process ID stays valid even
  // if it has ended, since it is reaped only below.
  if (launch.whileRunning) launch.whileRunning(child, outPath);
  int waitStatus = 0;
  rusage usage{};
  while (::wait4(child, &waitStatus, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("wait4 failed");
  }
  ProgramRun run;
  // A run ended by SIGALRM (14) gives 142.
  run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  run.standardOutput = readWholeFile(outPath);
  run.standardError = readWholeFile(errPath);
  run.peakBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // ru_maxrss is in KiB
  return run;
}

}  // namespace histsweep::testing
