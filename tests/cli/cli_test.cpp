// Whole-program cases. Each directory under cases/ is one run of histSweep:
//   input/     copied into a scratch directory, which is the run's working directory
//   args       optional: the arguments, one a line; @SCRATCH@ is the scratch path
//   env        optional: NAME=VALUE lines for the environment; @SCRATCH@ is the scratch path
//   stdout     the expected standard output
//   stderr     optional: the expected standard error (empty when missing)
//   status     optional: the expected exit status (0 when missing)
//   expected/  optional: afterwards the scratch directory holds exactly these files
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cli/cli_run.h"
#include "support/replace_all.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(CLI_CASES_DIR)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> caseEnvironment(const fs::path& file,
                                                   const std::string& scratch) {
  std::map<std::string, std::string> environment = baseEnvironment();
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    environment[line.substr(0, equals)] = replaceAll(line.substr(equals + 1), "@SCRATCH@", scratch);
  }
  return environment;
}

std::string fileOr(const fs::path& path, const std::string& otherwise) {
  return fs::exists(path) ? readWholeFile(path.string()) : otherwise;
}

class CliCaseTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CliCaseTest, Runs) {
  const fs::path caseDir = fs::path(CLI_CASES_DIR) / GetParam();
  TempDir scratch;
  if (fs::exists(caseDir / "input")) {
    fs::copy(caseDir / "input", scratch.path(), fs::copy_options::recursive);
  }
  std::vector<std::string> arguments;
  std::ifstream argumentFile(caseDir / "args");
  for (std::string line; std::getline(argumentFile, line);) {
    arguments.push_back(replaceAll(line, "@SCRATCH@", scratch.path()));
  }

  ProgramRun run = runProgram(HISTSWEEP_BINARY, arguments, scratch.path(),
                              caseEnvironment(caseDir / "env", scratch.path()));

  // The expected texts may name the scratch directory as @SCRATCH@.
  const auto expected = [&](const char* name) {
    return replaceAll(fileOr(caseDir / name, ""), "@SCRATCH@", scratch.path());
  };
  EXPECT_EQ(run.standardOutput, expected("stdout"));
  EXPECT_EQ(run.standardError, expected("stderr"));
  EXPECT_EQ(run.status, std::stoi(fileOr(caseDir / "status", "0")));
  if (fs::exists(caseDir / "expected")) {
    EXPECT_EQ(filesBelow(scratch.path()), filesBelow((caseDir / "expected").string()));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CliCaseTest, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });

}  // namespace
}  // namespace histsweep::testing
