// Holes as the POSIX host finds them: a hole in the last page of a file shows like any other, and
// a search the system refuses means "no hole" only where the refusal says the host cannot tell
// (a FUSE server may answer SEEK_HOLE with EINVAL), never where the search itself went wrong.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix_host.h"
#include "support/sparse_file.h"
#include "support/temp_dir.h"

namespace histsweep {
namespace {

TEST(PosixHoleSearchTest, ARefusalMeansNoHoleOnlyWhereTheHostCannotTell) {
  struct Case {
    const char* what;
    int errorNumber;
    bool noHole;
  };
  const Case cases[] = {
      {"ENXIO: at or past the end", ENXIO, true},
      {"EINVAL: the host cannot look for holes", EINVAL, true},
      {"EIO", EIO, false},
      {"EBADF", EBADF, false},
      {"EOVERFLOW", EOVERFLOW, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(holeSearchShowsNoHole(c.errorNumber), c.noHole) << c.what;
  }
}

// Pages written, then the file grown past them by `tail` bytes never written.
TEST(PosixHoleSearchTest, FindsAHoleInTheLastPageOfAFile) {
  testing::TempDir dir;
  const std::string page(4096, 'd');
  struct Case {
    const char* what;
    std::uint64_t pages;  // written from the start
    std::uint64_t tail;   // bytes past them never written
  };
  const Case cases[] = {
      {"a whole page", 2, 4096},
      {"one byte", 2, 1},
      {"half a page", 1, 2048},
      {"a page of an empty file", 0, 4096},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("sparse");
    std::vector<testing::FilePiece> pieces;
    for (std::uint64_t i = 0; i < c.pages; ++i) pieces.push_back({i * page.size(), page});
    const std::uint64_t written = c.pages * page.size();
    ASSERT_TRUE(testing::writeSparseFile(path, pieces, written + c.tail)) << c.what;
    const std::optional<std::uint64_t> kernelSays = testing::firstHoleOf(path);
    if (!kernelSays || *kernelSays != written) {
      GTEST_SKIP() << "the file system here leaves no hole in the last page of a file: " << c.what;
    }
    std::unique_ptr<File> file;
    ASSERT_TRUE(posixHost().openFile(path, FileMode::read, &file).isOk());
    std::uint64_t hole = 1234;
    const Status found = file->findHole(0, &hole);
    ASSERT_TRUE(found.isOk()) << c.what << ": " << found.message();
    EXPECT_EQ(hole, written) << c.what;
  }
}

}  // namespace
}  // namespace histsweep
