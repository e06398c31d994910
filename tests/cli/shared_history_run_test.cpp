// Whole-program runs of histSweep on echo areas that share one dupe history.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "support/history_builder.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

// Runs the program on configurations in which several areas lead to one dupe history, and checks
// that the file is purged once, by the longest limit among the areas that check for dupes. The
// first of them in the configuration reports the purge and the later one a skip, so the totals
// count the packs once. The fixture's tests cover limits and output for one shared and one
// separate history; the last test covers a shared history with two index files. Expected bytes are
// put together from the builder's packs, apart from the program's own result.
constexpr std::uint32_t kDay = 86400;

// net_chat and net/chat share dupes/net_chat.dup with 7 and 14 days; net\chat has the same
// name part and 90 days, but no dupe checking; other keeps 7 days of its own history.
class SharedHistoryRunTest : public ::testing::Test {
 protected:
  SharedHistoryRunTest() {
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    // The ages of 30, 10, 3 and 1 days tell the limits apart: 7 days drops two packs, 14 days
    // drops one and 90 days would drop none.
    old.packOfSize(now - 30 * kDay, 2)
        .packOfSize(now - 10 * kDay, 3)
        .packOfSize(now - 3 * kDay, 1)
        .packOfSize(now - kDay, 2);
    // The longest limit that counts, 14 days, stands in the last line, so the purge reported under
    // net_chat must already know of an area that comes later. The 90 days of net\chat must have no
    // effect.
    dir.write("config",
              "msgbasedir passthrough\n"
              "dupehistorydir dupes\n"
              "echoarea Net_Chat Passthrough -dupeCheck move -dupehistory 7\n"
              "echoarea net\\chat Passthrough -dupehistory 90\n"
              "echoarea Other Passthrough -dupeCheck move -dupehistory 7\n"
              "echoarea NET/CHAT Passthrough -dupeCheck del -dupehistory 14\n");
    for (const char* name : {"net_chat", "other"}) {
      dir.write(std::string("dupes/") + name + ".dup", old.history());
      dir.write(std::string("dupes/") + name + ".dup.index", old.index());
    }
  }

  ProgramRun run(const std::vector<std::string>& arguments) {
    return runProgram(HISTSWEEP_BINARY, arguments, dir.path(), baseEnvironment());
  }

  // The history that keeps the packs of `old` from pack `first` on.
  std::string keptFrom(std::size_t first) const {
    // The builder has one offset for each pack, so their number is the pack count.
    const std::size_t packs = old.offsets().size();
    // The header holds the number of packs, so it is made anew for those that remain; the packs
    // themselves are copied byte for byte.
    std::string kept = HistoryBuilder().packCount(packs - first).header();
    for (std::size_t i = first; i < packs; ++i) kept += old.packBytes(i);
    return kept;
  }
  // What kept-bytes should show when the packs from this one on are kept: the report counts packs
  // only, so the 12 bytes of the header come off.
  std::string bytesFrom(std::size_t first) const {
    return std::to_string(keptFrom(first).size() - 12);
  }

  // Names the areas in configuration order and leaves out net\chat, which does not check for
  // dupes.
  const std::string sharedLine =
      "The areas net_chat, net/chat share the dupe history dupes/net_chat.dup; it is purged "
      "once, keeping the packs younger than 14 days, the longest limit of them\n";
  HistoryBuilder old;
  TempDir dir;
};

TEST_F(SharedHistoryRunTest, APlainRunPrintsTheNamesAndOneLineAboutTheSharedHistory) {
  const ProgramRun result = run({});
  // other stands before net/chat because names are printed in configuration order, and net\chat is
  // not printed at all.
  EXPECT_EQ(result.standardOutput, "histSweep v0.9.6\n\nnet_chat\nother\nnet/chat\n");
  // The notice goes to standard error, yet it is no failure: the status stays 0.
  EXPECT_EQ(result.standardError, sharedLine);
  EXPECT_EQ(result.status, 0);
  // Three packs stay, by the 14 days of net/chat; the 7 days of net_chat alone would have kept
  // two. The separate history of other, with the same packs, does keep just two.
  EXPECT_EQ(readWholeFile(dir.file("dupes/net_chat.dup")), keptFrom(1));
  EXPECT_EQ(readWholeFile(dir.file("dupes/other.dup")), keptFrom(2));
  EXPECT_FALSE(pathExists(dir.file("dupes/net_chat.dup.tmp")));
}

TEST_F(SharedHistoryRunTest, TheReportLinesOfTheLaterAreaSayItWasSkipped) {
  // The dry run goes first, as the --verbose run removes the packs that both expect to see
  // dropped.
  for (const char* option : {"--dry-run", "--verbose"}) {
    const std::string dry = std::string(option) == "--dry-run" ? "yes" : "no";
    // The skipped area reports zeros, which keeps the shared packs from being added to the totals
    // twice.
    const std::string skip =
        " outcome=skip kept-packs=0 kept-bytes=0 dropped-packs=0 dropped-bytes=0 recovered=no "
        "index-rebuilt=no reason=shared-file file=dupes/net_chat.dup\n";
    const ProgramRun result = run({option});
    // The totals add up both histories: 3 + 2 = 5 packs kept and 1 + 2 = 3 dropped. Pack 0 is
    // dropped from both and pack 1 only from other, hence twice the first size plus the second.
    EXPECT_EQ(result.standardOutput,
              "histSweep v0.9.6\n\nnet_chat\n  dry-run=" + dry +
                  " outcome=purge kept-packs=3 kept-bytes=" + bytesFrom(1) +
                  " dropped-packs=1 dropped-bytes=" + std::to_string(old.packBytes(0).size()) +
                  " recovered=no index-rebuilt=no reason=none\nother\n  dry-run=" + dry +
                  " outcome=purge kept-packs=2 kept-bytes=" + bytesFrom(2) +
                  " dropped-packs=2 dropped-bytes=" +
                  std::to_string(old.packBytes(0).size() + old.packBytes(1).size()) +
                  " recovered=no index-rebuilt=no reason=none\nnet/chat\n  dry-run=" + dry + skip +
                  "totals: areas=3 purged=2 skipped=1 failed=0 kept-packs=5 kept-bytes=" +
                  std::to_string(std::stoull(bytesFrom(1)) + std::stoull(bytesFrom(2))) +
                  " dropped-packs=3 dropped-bytes=" +
                  std::to_string(2 * old.packBytes(0).size() + old.packBytes(1).size()) +
                  " config=config\n")
        << option;
    EXPECT_EQ(result.standardError, sharedLine) << option;
    EXPECT_EQ(result.status, 0) << option;
    // The report is the same in both modes but for dry-run; only the --verbose run may change the
    // file.
    EXPECT_EQ(readWholeFile(dir.file("dupes/net_chat.dup")),
              dry == "yes" ? old.history() : keptFrom(1))
        << option;
  }
}

// NET.CHAT and a -dosfile area whose path ends in NET.CHAT share net.chat.dup but name two
// indexes, net.chat.dup.index and net.chat.idx: the one purge rewrites both with the kept
// positions, creating the one that is missing, whichever area comes first.
TEST(SharedHistoryIndexesRunTest, EveryIndexOfTheSharedHistoryListsTheKeptPacks) {
  const auto now = static_cast<std::uint32_t>(std::time(nullptr));
  HistoryBuilder old;
  // Only the 30-day pack is past the limits, so packs 1 and 2 stay whichever area comes first.
  old.packOfSize(now - 30 * kDay, 2).packOfSize(now - 3 * kDay, 3).packOfSize(now - kDay, 1);
  // Used for its index alone: built without the dropped pack, it gives the positions the kept
  // packs have once they have moved up.
  HistoryBuilder kept;
  kept.packOfSize(now - 3 * kDay, 3).packOfSize(now - kDay, 1);
  const std::string keptHistory =
      HistoryBuilder().packCount(2).header() + old.packBytes(1) + old.packBytes(2);
  const std::string plainLine = "echoarea NET.CHAT Passthrough -dupeCheck move -dupehistory 7\n";
  // The longer limit belongs to this area, so the notice says 14 days in both orders.
  const std::string dosLine =
      "echoarea Dos.Chat msgbase\\NET.CHAT -dosfile -dupeCheck del -dupehistory 14\n";
  struct Case {
    const char* what;
    bool dosFirst;
    bool plainIndex, dosIndex;  // stand before the run
  };
  // Each state of the indexes, both present or one of them missing, is run in both orders. At
  // least one index stands in each case.
  const Case cases[] = {
      {"plain first, both indexes", false, true, true},
      {"dosfile first, both indexes", true, true, true},
      {"plain first, no .idx", false, true, false},
      {"dosfile first, no .idx", true, true, false},
      {"plain first, no .dup.index", false, false, true},
      {"dosfile first, no .dup.index", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, because the run purges the history and creates the missing
    // index.
    TempDir dir;
    dir.write("config", "msgbasedir passthrough\ndupehistorydir dupes\n" +
                            (c.dosFirst ? dosLine + plainLine : plainLine + dosLine));
    dir.write("dupes/net.chat.dup", old.history());
    if (c.plainIndex) dir.write("dupes/net.chat.dup.index", old.index());
    if (c.dosIndex) dir.write("dupes/net.chat.idx", old.index());

    const ProgramRun result =
        runProgram(HISTSWEEP_BINARY, {"--verbose"}, dir.path(), baseEnvironment());
    // The configuration gives the area names in lower case.
    const std::string names = c.dosFirst ? "dos.chat, net.chat" : "net.chat, dos.chat";
    EXPECT_EQ(result.standardError,
              "The areas " + names +
                  " share the dupe history dupes/net.chat.dup; it is purged once, keeping the "
                  "packs younger than 14 days, the longest limit of them\n");
    // The purge line belongs to the first area, but index-rebuilt is yes if either index was
    // missing. With the plain area first and no .idx, it says yes although that area's own index
    // was there.
    const std::string purgedLine =
        "  dry-run=no outcome=purge kept-packs=2 kept-bytes=" +
        std::to_string(keptHistory.size() - 12) +
        " dropped-packs=1 dropped-bytes=" + std::to_string(old.packBytes(0).size()) +
        " recovered=no index-rebuilt=" + (c.plainIndex && c.dosIndex ? "no" : "yes") +
        " reason=none\n";
    // The second area says index-rebuilt=no even when the missing index was its own, since the one
    // purge has already written it.
    const std::string skippedLine =
        "  dry-run=no outcome=skip kept-packs=0 kept-bytes=0 dropped-packs=0 dropped-bytes=0 "
        "recovered=no index-rebuilt=no reason=shared-file file=dupes/net.chat.dup\n";
    const std::string first = c.dosFirst ? "dos.chat" : "net.chat";
    const std::string second = c.dosFirst ? "net.chat" : "dos.chat";
    EXPECT_EQ(result.standardOutput,
              "histSweep v0.9.6\n\n" + first + "\n" + purgedLine + second + "\n" + skippedLine +
                  "totals: areas=2 purged=1 skipped=1 failed=0 kept-packs=2 kept-bytes=" +
                  std::to_string(keptHistory.size() - 12) + " dropped-packs=1 dropped-bytes=" +
                  std::to_string(old.packBytes(0).size()) + " config=config\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readWholeFile(dir.file("dupes/net.chat.dup")), keptHistory);
    // Both files must have the same content, including one that did not exist before the run.
    EXPECT_EQ(readWholeFile(dir.file("dupes/net.chat.dup.index")), kept.index());
    EXPECT_EQ(readWholeFile(dir.file("dupes/net.chat.idx")), kept.index());
    // The history and the two indexes may each have had a temporary file beside them; none may be
    // left behind.
    for (const char* temporary :
         {"dupes/net.chat.dup.tmp", "dupes/net.chat.dup.index.tmp", "dupes/net.chat.idx.tmp"}) {
      EXPECT_FALSE(pathExists(dir.file(temporary))) << temporary;
    }
  }
}

}  // namespace
}  // namespace histsweep::testing
