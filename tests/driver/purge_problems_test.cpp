/*
 * Drives reportPurgeProblems with hand-made purge results and checks both the status it returns
 * and what it writes. No purge runs and no file is touched: each PurgeResult is built from the one
 * before it by copying and changing one part, so a case differs from its neighbour in a single
 * respect. A RecordingOutput joins flushes and text into one string, which lets the table of cases
 * pin their order as well as the wording.
 */
#include "driver/purge_problems.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "driver/recording_output.h"

namespace histsweep {
namespace {

using testing::RecordingOutput;

Area areaNamed(const std::string& name) {
  Area area;
  area.areaName = name;
  area.dupeCheck = DupeCheck::move;
  return area;
}

TEST(PurgeProblemsTest, AFailureAndAnIndexBeyond4GiBEachGetALineAndStatusOne) {
  const Area chat = areaNamed("net.chat");
  Area dosFile = areaNamed("dos.chat");
  dosFile.fileName = "c:\\msg\\CHAT";
  dosFile.dosFile = true;

  const PurgeFiles chatFiles{"spool\\dupes\\net.chat.dup", {"spool\\dupes\\net.chat.dup.index"}};
  // The reason stays none in all the results derived from this one, so a line about the index can
  // only come from the report's indexBeyondLimit flag.
  PurgeResult purged{PurgeOutcome::purged, Status::ok(), {}, PurgeReason::none, chatFiles};
  purged.report.packsKept = 3;
  PurgeResult beyond = purged;
  beyond.report.indexBeyondLimit = true;
  PurgeResult beyondDos = beyond;
  beyondDos.files = PurgeFiles{"spool\\dupes\\chat.dup", {"spool\\dupes\\chat.idx"}};
  // A history that areas with and without dosFile share has two indexes.
  PurgeResult beyondShared = beyond;
  beyondShared.files.indexes.push_back("spool\\dupes\\net.chat.idx");
  const PurgeResult failed{PurgeOutcome::failed,
                           Status::systemError("spool\\dupes\\net.chat.dup.tmp", ENOSPC),
                           {},
                           PurgeReason::noSpace,
                           chatFiles};
  // The purge was complete and only the old copy of the history could not be removed.
  PurgeResult failedBeyond = failed;
  // Status and reason remain those of the failure; only the report is exchanged, so both problems
  // are present at once and the failure's line is expected first.
  failedBeyond.report = beyond.report;

  const std::string failure =
      "[flush][err]Could not purge the dupe history of net.chat: "
      "spool\\dupes\\net.chat.dup.tmp: No space left on device\n";
  // The index path is given with backslashes in PurgeFiles and expected here with slashes, while
  // the path inside the failure's status text keeps its backslashes.
  const std::string wasPurged =
      "[flush][err]The index spool/dupes/net.chat.dup.index cannot point at packs that begin "
      "4 GiB or more into the history: the history was purged, but its index does not list "
      "those packs' positions; keep fewer days of history\n";
  struct Case {
    const char* what;
    const Area& area;
    PurgeResult result;
    PurgeMode mode;
    // Empty means that not even a flush may happen; otherwise each line has a flush of its own
    // before it.
    std::string events;
    // Not a count of problems: two lines still give 1.
    int status;
  };
  const Case cases[] = {
      {"purged", chat, purged, PurgeMode::purge, "", 0},
      {"skipped", chat, PurgeResult{}, PurgeMode::dryRun, "", 0},
      {"failed", chat, failed, PurgeMode::purge, failure, 1},
      {"beyond", chat, beyond, PurgeMode::purge, wasPurged, 1},
      {"beyond, dry run", chat, beyond, PurgeMode::dryRun,
       "[flush][err]The index spool/dupes/net.chat.dup.index cannot point at packs that begin "
       "4 GiB or more into the history: the history would be purged, but its index would not "
       "list those packs' positions; keep fewer days of history\n",
       1},
      {"beyond, dosFile", dosFile, beyondDos, PurgeMode::purge,
       "[flush][err]The index spool/dupes/chat.idx cannot point at packs that begin 4 GiB or "
       "more into the history: the history was purged, but its index does not list those "
       "packs' positions; keep fewer days of history\n",
       1},
      {"failed and beyond", chat, failedBeyond, PurgeMode::purge, failure + wasPurged, 1},
      {"beyond, two indexes", chat, beyondShared, PurgeMode::purge,
       wasPurged +
           "[flush][err]The index spool/dupes/net.chat.idx cannot point at packs that begin 4 GiB "
           "or more into the history: the history was purged, but its index does not list those "
           "packs' positions; keep fewer days of history\n",
       1},
  };
  for (const Case& c : cases) {
    RecordingOutput output;
    EXPECT_EQ(reportPurgeProblems(output, c.area, c.result, c.mode), c.status) << c.what;
    EXPECT_EQ(output.events, c.events) << c.what;
  }
}

}  // namespace
}  // namespace histsweep
