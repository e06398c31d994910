// A whole-program purge of a history larger than 4 GiB, on a real (sparse) file: the index's
// 4-byte offsets cannot point at a pack that begins beyond 4 GiB. The purge still does its job,
// writes the offsets as the format allows and says so, and the run ends with status 1; an index
// that holds the same wrapped offsets is not taken for a right one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "support/address_sanitizer.h"
#include "support/history_builder.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

std::string packHeader(std::uint32_t entryCount, std::uint32_t created) {
  return uint32Bytes(entryCount) + '\x04' + uint32Bytes(created);
}

TEST(LargeHistoryTest, AKeptPackBeyondFourGiBIsPurgedAndReported) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "reading 4 GiB takes minutes under the sanitizer; the default build runs this";
  }
  TempDir dir;
  dir.makeDirectory("dupes");
  dir.write("config",
            "dupehistorydir dupes\n"
            "echoarea Big.Area Passthrough -dupeCheck move -dupehistory 7\n");
  const auto now = static_cast<std::uint32_t>(std::time(nullptr));
  // Two young packs: the first of 2^30 + 16 entries of four empty strings each (zero bytes,
  // left as a hole), so that the second begins beyond 4 GiB.
  const std::uint32_t entries = (std::uint32_t{1} << 30) + 16;
  const std::uint64_t second = 12 + 9 + std::uint64_t{4} * entries;
  ASSERT_GT(second, kFourGiB);
  const std::string history = dir.file("dupes/big.area.dup");
  const std::string head = HistoryBuilder().packCount(2).header() + packHeader(entries, now - 3600);
  const std::string tail = packHeader(0, now - 60);
  dir.write("dupes/big.area.dup", head);
  fs::resize_file(history, second);
  {
    std::ofstream out(history, std::ios::binary | std::ios::app);
    out << tail;
    ASSERT_TRUE(out.good());
  }
  // What an earlier purge would have written: the second offset wrapped to its low 32 bits.
  const std::string index = indexBytes({12, static_cast<std::uint32_t>(second)});
  dir.write("dupes/big.area.dup.index", index);

  Launch launch;
  launch.timeoutSeconds = 600;
  const ProgramRun run =
      runProgram(HISTSWEEP_BINARY, {"--verbose"}, dir.path(), baseEnvironment(), launch);
  EXPECT_EQ(run.standardOutput,
            "histSweep v0.9.6\n\nWarning: No msgBaseDir specified in config file!\nbig.area\n"
            "  dry-run=no outcome=purge kept-packs=2 kept-bytes=" +
                std::to_string(second + 9 - 12) +
                " dropped-packs=0 dropped-bytes=0 recovered=no index-rebuilt=yes "
                "reason=index-beyond-4-gib\n"
                "totals: areas=1 purged=1 skipped=0 failed=0 kept-packs=2 kept-bytes=" +
                std::to_string(second + 9 - 12) + " dropped-packs=0 dropped-bytes=0\n");
  EXPECT_EQ(run.standardError,
            "The index dupes/big.area.dup.index cannot point at packs that begin 4 GiB or more "
            "into the history: the history was purged, but its index does not list those packs' "
            "positions; keep fewer days of history\n");
  EXPECT_EQ(run.status, 1);

  EXPECT_EQ(fs::file_size(history), second + tail.size());
  EXPECT_EQ(readBytesAt(history, 0, head.size()), head);
  EXPECT_EQ(readBytesAt(history, second, tail.size()), tail);
  EXPECT_EQ(readWholeFile(dir.file("dupes/big.area.dup.index")), index);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.file("dupes"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"big.area.dup", "big.area.dup.index"}));
}

}  // namespace
}  // namespace histsweep::testing
