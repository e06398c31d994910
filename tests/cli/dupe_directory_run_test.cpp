// The dupe directory's path as a root run resolves it, on real files, through the built program:
// once, at the load, one component at a time, refusing a step that a user other than root could
// have redirected; and the directory opened then is the one every purge of the run works in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "cli/report_fields.h"
#include "support/history_builder.h"
#include "support/ownership.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kDay = 86400;

// A history with a pack to drop and one to keep, as `dupes` in the scratch directory names it,
// and the configuration that purges it from there.
struct PathScene {
  PathScene() : now(static_cast<std::uint32_t>(std::time(nullptr))) {
    old.packOfSize(now - 30 * kDay, 2).packOfSize(now - kDay, 1);
  }
  // Writes the area's history and index into `directory` (made when missing).
  void historiesIn(const std::string& directory) {
    dir.makeDirectory(directory);
    dir.write(directory + "/net.chat.dup", old.history());
    dir.write(directory + "/net.chat.dup.index", old.index());
  }
  void config(const std::string& dupes) {
    dir.write("config", "msgbasedir passthrough\ndupehistorydir " + dupes +
                            "\nechoarea Net.Chat Passthrough -dupeCheck move -dupehistory 7\n");
  }
  void own(const std::string& name, std::uint32_t owner, mode_t mode) {
    ASSERT_EQ(::lchown(dir.file(name).c_str(), owner, owner), 0) << name;
    if (!fs::is_symlink(dir.file(name))) {
      ASSERT_EQ(::chmod(dir.file(name).c_str(), mode), 0) << name;
    }
  }
  void link(const std::string& name, const std::string& target, std::uint32_t owner) {
    fs::create_symlink(target, dir.file(name));
    own(name, owner, 0);
  }
  std::string historyIn(const std::string& directory) const {
    return readWholeFile(dir.file(directory + "/net.chat.dup"));
  }
  ProgramRun run(const std::vector<std::string>& arguments) const {
    return runProgram(HISTSWEEP_BINARY, arguments, dir.path(), baseEnvironment());
  }

  TempDir dir;
  std::uint32_t now;
  HistoryBuilder old;
};

struct PathCase {
  const char* name;
  std::function<void(PathScene&)> setUp;
  const char* directory;  // where the history the run must reach lies
  bool purged;            // else refused, every file where it was
  const char* refusal;    // what the refusal says of the unsafe step
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

const PathCase kCases[] = {
    // The mail user owns the spool and puts a link at dupes to a directory of root's alone.
    {"AUsersLinkToARootOnlyDirectory",
     [](PathScene& s) {
       s.historiesIn("rootonly");
       s.own("rootonly", 0, 0700);
       s.dir.makeDirectory("spool");
       s.own("spool", kNobody, 0755);
       s.link("spool/dupes", s.dir.file("rootonly"), kNobody);
       s.config("spool\\dupes");
     },
     "rootonly", false, "owned by user 65534) to / (owned by user 0)"},
    {"AUsersRelativeLinkUpAndOver",
     [](PathScene& s) {
       s.historiesIn("rootonly");
       s.own("rootonly", 0, 0700);
       s.dir.makeDirectory("spool");
       s.own("spool", kNobody, 0755);
       s.link("spool/dupes", "../rootonly", kNobody);
       s.config("spool\\dupes");
     },
     "rootonly", false, "(..)"},
    // A directory of root's below one of the mail user's: the user could have put it there.
    {"ARootDirectoryBelowAUsersOne",
     [](PathScene& s) {
       s.dir.makeDirectory("spool");
       s.historiesIn("spool/dupes");
       s.own("spool", kNobody, 0755);
       s.config("spool\\dupes");
     },
     "spool/dupes", false, "spool (owned by user 65534) to "},
    {"AUsersDirectoryBelowItsOwn",
     [](PathScene& s) {
       s.dir.makeDirectory("spool");
       s.historiesIn("spool/dupes");
       s.own("spool", kNobody, 0755);
       s.own("spool/dupes", kNobody, 0755);
       s.config("spool\\dupes");
     },
     "spool/dupes", true, ""},
    // The sysop's own link for the dupe directory, under root's ground.
    {"ARootLinkUnderARootDirectory",
     [](PathScene& s) {
       s.historiesIn("store/dupes");
       s.dir.makeDirectory("spool");
       s.link("spool/dupes", s.dir.file("store/dupes"), 0);
       s.config("spool\\dupes");
     },
     "store/dupes", true, ""},
    {"ARelativePath",
     [](PathScene& s) {
       s.historiesIn("dupes");
       s.config("dupes");
     },
     "dupes", true, ""},
    {"ALoopOfLinks",
     [](PathScene& s) {
       s.link("a", "b", 0);
       s.link("b", "a", 0);
       s.config("a");
     },
     nullptr, false, "a loop of them"},
};

class DupeDirectoryPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(DupeDirectoryPathTest, AResolutionThatAUserCouldRedirectIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "the cases make directories of root's and of nobody's";
  const PathCase& c = GetParam();
  PathScene scene;
  c.setUp(scene);
  for (const char* option : {"--dry-run", "--verbose"}) {
    SCOPED_TRACE(option);
    const ProgramRun run = scene.run({option});
    auto fields = reportFields(run.standardOutput)["net.chat"];
    if (c.purged) {
      EXPECT_EQ(run.status, 0) << run.standardError;
      EXPECT_EQ(fields["outcome"], "purge") << run.standardError;
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(fields["outcome"], "fail");
    EXPECT_EQ(fields["reason"], "permission");
    EXPECT_NE(run.standardError.find("Could not purge the dupe history of net.chat: opening the "
                                     "directory "),
              std::string::npos)
        << run.standardError;
    EXPECT_NE(run.standardError.find(c.refusal), std::string::npos) << run.standardError;
  }
  if (c.directory == nullptr) return;
  const std::string kept =
      scene.old.header().substr(0, 8) + uint32Bytes(1) + scene.old.packBytes(1);
  EXPECT_EQ(scene.historyIn(c.directory), c.purged ? kept : scene.old.history());
}

INSTANTIATE_TEST_SUITE_P(Paths, DupeDirectoryPathTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PathCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace histsweep::testing
