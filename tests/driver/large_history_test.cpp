// A purge of a history of 4 GiB and more, on a real (sparse) file, through the whole run: the
// index's 4-byte offsets cannot point at a pack that begins 4 GiB or more into the history. The
// purge still does its job, writes the offsets as the format allows and says so, and the run
// ends with status 1; an index that holds the same wrapped offsets is not taken for a right one.
//
// A purge refuses a history with holes, and writing 4 GiB for a test is too much: the history
// is a sparse file, and the run's host does not tell holes, as a host or file system that
// cannot tell them does (File::findHole's default). Everything else is the real file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/options.h"
#include "platform/posix_host.h"
#include "support/address_sanitizer.h"
#include "support/fault_host.h"
#include "support/history_builder.h"
#include "support/sparse_file.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

// A file whose holes do not show.
class HolesUnseenFile final : public FileWrapper {
 public:
  using FileWrapper::FileWrapper;
  Status findHole(std::uint64_t offset, std::uint64_t* hole) override {
    return File::findHole(offset, hole);
  }
};

// The POSIX host, its files' holes unseen.
class HolesUnseenHost final : public HostWrapper {
 public:
  HolesUnseenHost() : HostWrapper(posixHost()) {}
  Status openFile(const std::string& path, FileMode mode, std::unique_ptr<File>* file) override {
    std::unique_ptr<File> opened;
    Status status = HostWrapper::openFile(path, mode, &opened);
    if (status.isOk()) *file = std::make_unique<HolesUnseenFile>(std::move(opened));
    return status;
  }
  // The test's own process keeps its signals as they are.
  void catchStopSignals() override {}
};

std::string packHeader(std::uint32_t entryCount, std::uint32_t created) {
  return uint32Bytes(entryCount) + '\x04' + uint32Bytes(created);
}

TEST(LargeHistoryTest, AKeptPackAtOrBeyondFourGiBIsPurgedAndReported) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "reading 4 GiB takes minutes under the sanitizer; the default build runs this";
  }
  struct Case {
    const char* what;
    std::uint32_t emptyEntries;  // of four empty strings each: 4 zero bytes, left as a hole
    TestEntry last;              // the first pack's last entry, written
  };
  // The first pack ends where the second begins: 12 + 9 + 4 * emptyEntries + the last entry.
  const Case cases[] = {
      {"exactly at 4 GiB", (kFourGiB - 12 - 9 - 7) / 4, TestEntry{"a", "b", "c", ""}},
      {"beyond 4 GiB", (std::uint32_t{1} << 30) + 16, TestEntry{"", "", "", ""}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.makeDirectory("dupes");
    dir.write("config",
              "dupehistorydir dupes\n"
              "echoarea Big.Area Passthrough -dupeCheck move -dupehistory 7\n");
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    const std::string last = entryBytes(c.last);
    const std::uint64_t lastAt = 12 + 9 + std::uint64_t{4} * c.emptyEntries;
    const std::uint64_t second = lastAt + last.size();
    ASSERT_GE(second, kFourGiB) << c.what;
    const std::string history = dir.file("dupes/big.area.dup");
    const std::string head =
        HistoryBuilder().packCount(2).header() + packHeader(c.emptyEntries + 1, now - 3600);
    const std::string tail = packHeader(0, now - 60);
    const std::vector<FilePiece> pieces = {{0, head}, {lastAt, last}, {second, tail}};
    ASSERT_TRUE(writeSparseFile(history, pieces, second + tail.size()));
    // What an earlier purge would have written: the second offset wrapped to its low 32 bits.
    const std::string index = indexBytes({12, static_cast<std::uint32_t>(second)});
    dir.write("dupes/big.area.dup.index", index);

    HolesUnseenHost holesUnseen;
    FaultHost host(holesUnseen);
    host.setWorkingDirectory(dir.path());
    host.setEnvironment("NODESETUP", std::nullopt);
    CapturedOutput output;
    const int status = runHistSweep(host, output, parseOptions({"--verbose"}));
    EXPECT_EQ(output.standardOutput,
              "histSweep v0.9.6\n\nWarning: No msgBaseDir specified in config file!\nbig.area\n"
              "  dry-run=no outcome=purge kept-packs=2 kept-bytes=" +
                  std::to_string(second + 9 - 12) +
                  " dropped-packs=0 dropped-bytes=0 recovered=no index-rebuilt=yes "
                  "reason=index-beyond-4-gib\n"
                  "totals: areas=1 purged=1 skipped=0 failed=0 kept-packs=2 kept-bytes=" +
                  std::to_string(second + 9 - 12) +
                  " dropped-packs=0 dropped-bytes=0 config=config\n")
        << c.what;
    EXPECT_EQ(output.standardError,
              "The index dupes/big.area.dup.index cannot point at packs that begin 4 GiB or more "
              "into the history: the history was purged, but its index does not list those "
              "packs' positions; keep fewer days of history\n")
        << c.what;
    EXPECT_EQ(status, 1) << c.what;

    EXPECT_EQ(fs::file_size(history), second + tail.size()) << c.what;
    for (const FilePiece& piece : pieces) {
      EXPECT_EQ(readBytesAt(history, piece.offset, piece.bytes.size()), piece.bytes) << c.what;
    }
    EXPECT_EQ(readWholeFile(dir.file("dupes/big.area.dup.index")), index) << c.what;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.file("dupes"))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big.area.dup", "big.area.dup.index"})) << c.what;
  }
}

}  // namespace
}  // namespace histsweep::testing
