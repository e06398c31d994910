// Whole-program runs of histSweep on real dupe histories, made relative to the clock.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "cli/cli_run.h"
#include "support/history_builder.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

constexpr std::uint32_t kDay = 86400;

class PurgeRunTest : public ::testing::Test {
 protected:
  PurgeRunTest() : now(static_cast<std::uint32_t>(std::time(nullptr))) {
    dir.makeDirectory("dupes");
  }

  // A history with one old pack and one young one, and its index.
  HistoryBuilder writeHistory(const std::string& name) {
    HistoryBuilder builder;
    builder.packOfSize(now - 30 * kDay, 2).packOfSize(now - kDay, 3);
    dir.write("dupes/" + name + ".dup", builder.history());
    dir.write("dupes/" + name + ".dup.index", builder.index());
    return builder;
  }

  std::string purgedHistory(const HistoryBuilder& old) {
    return HistoryBuilder().packCount(1).header() + old.packBytes(1);
  }

  ProgramRun run() { return runProgram(HISTSWEEP_BINARY, {}, dir.path(), baseEnvironment()); }

  std::uint32_t now;
  TempDir dir;
};

TEST_F(PurgeRunTest, PurgesEveryAreaWithDupeCheckingInDefinitionOrder) {
  dir.write("config",
            "msgbasedir passthrough\n"
            "dupehistorydir dupes\n"
            "echoarea Zeta.Area Passthrough -dupeCheck move -dupehistory 7\n"
            "echoarea Off.Area Passthrough\n"
            "echoarea Alpha.Area Passthrough -dupeCheck del\n"
            "localarea Local.Area Passthrough -dupeCheck move\n"
            "echoarea No.History Passthrough -dupeCheck move\n");
  const HistoryBuilder zeta = writeHistory("zeta.area");
  const HistoryBuilder off = writeHistory("off.area");
  const HistoryBuilder alpha = writeHistory("alpha.area");
  const HistoryBuilder local = writeHistory("local.area");

  ProgramRun result = run();
  EXPECT_EQ(result.standardOutput, "histSweep v0.9.6\n\nzeta.area\nalpha.area\nno.history\n");
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readWholeFile(dir.file("dupes/zeta.area.dup")), purgedHistory(zeta));
  EXPECT_EQ(readWholeFile(dir.file("dupes/zeta.area.dup.index")), indexBytes({12}));
  EXPECT_EQ(readWholeFile(dir.file("dupes/alpha.area.dup")), purgedHistory(alpha));
  // Neither an echo area without dupe checking nor any other kind of area is purged.
  EXPECT_EQ(readWholeFile(dir.file("dupes/off.area.dup")), off.history());
  EXPECT_EQ(readWholeFile(dir.file("dupes/local.area.dup")), local.history());
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("dupes"))) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 8u);
}

TEST_F(PurgeRunTest, AFailedAreaIsReportedAndTheOthersArePurged) {
  dir.write("config",
            "msgbasedir passthrough\n"
            "dupehistorydir dupes\n"
            "echoarea Broken Passthrough -dupeCheck move\n"
            "echoarea Good Passthrough -dupeCheck move\n");
  dir.write("dupes/broken.dup", std::string("\x05\x00\x00\x02", 4));
  dir.write("dupes/broken.dup.index", indexBytes({12}));
  const HistoryBuilder good = writeHistory("good");

  ProgramRun result = run();
  EXPECT_EQ(result.standardOutput, "histSweep v0.9.6\n\nbroken\ngood\n");
  EXPECT_EQ(result.standardError,
            "Could not purge the dupe history of broken: dupes\\broken.dup: "
            "header size 5 is below 12\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(readWholeFile(dir.file("dupes/broken.dup")), std::string("\x05\x00\x00\x02", 4));
  EXPECT_EQ(readWholeFile(dir.file("dupes/good.dup")), purgedHistory(good));
}

TEST_F(PurgeRunTest, WithoutADupeDirectoryNothingIsTouched) {
  dir.write("config",
            "msgbasedir passthrough\necho area\nechoarea A Passthrough -dupeCheck move\n");
  const HistoryBuilder kept = writeHistory("a");
  ProgramRun result = run();
  EXPECT_EQ(result.standardOutput,
            "histSweep v0.9.6\n\nUnrecognized line(2): echo area\n"
            "Warning: No dupeHistoryDir specified in config file!\na\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readWholeFile(dir.file("dupes/a.dup")), kept.history());
}

}  // namespace
}  // namespace histsweep::testing
