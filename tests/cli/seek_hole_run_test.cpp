// Whole-program run on a host whose file systems cannot look for holes: the search for a hole is
// refused with EINVAL, as a FUSE server may answer. That refusal means the file shows no hole, so
// the history is purged as on any file system; it is not a fault of the disk.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>

#include "cli/cli_run.h"
#include "cli/purge_case.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

TEST(SeekHoleRunTest, ARefusedSearchForHolesMeansNoHoleAndTheAreaIsPurged) {
  const auto now = static_cast<std::uint32_t>(std::time(nullptr));
  const HistoryBuilder old = oldThenYoung(now);
  TempDir dir;
  dir.makeDirectory("dupes");
  dir.write("config", kConfigHead + areaLine("Net.Chat"));
  dir.write("dupes/net.chat.dup", old.history());
  dir.write("dupes/net.chat.dup.index", old.index());

  std::map<std::string, std::string> environment = baseEnvironment();
  environment["LD_PRELOAD"] = SEEK_HOLE_REFUSED_LIBRARY;
  environment["HISTSWEEP_TEST_SEEK_HOLE_LOG"] = dir.file("refusals");
  // The sanitizers' runtime then no longer comes first among the libraries, which is harmless.
  std::string& asan = environment["ASAN_OPTIONS"];
  asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
  const ProgramRun run = runProgram(HISTSWEEP_BINARY, {"--verbose"}, dir.path(), environment);

  EXPECT_NE(readWholeFile(dir.file("refusals")).find("SEEK_HOLE refused"), std::string::npos)
      << "the search for holes was never refused: the library was not preloaded";
  EXPECT_EQ(run.status, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "");
  EXPECT_NE(run.standardOutput.find("dry-run=no outcome=purge kept-packs=1 "), std::string::npos)
      << run.standardOutput;
  const auto [history, index] = keptPacks(old, {1});
  EXPECT_EQ(readWholeFile(dir.file("dupes/net.chat.dup")), history);
  EXPECT_EQ(readWholeFile(dir.file("dupes/net.chat.dup.index")), index);
}

}  // namespace
}  // namespace histsweep::testing
