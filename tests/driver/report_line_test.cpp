#include "driver/report_line.h"

#include <gtest/gtest.h>

namespace histsweep {
namespace {

TEST(ReportLineTest, HasItsFieldsInTheirFixedOrder) {
  PurgeReport counts;
  counts.packsKept = 3;
  counts.bytesKept = 1234;
  counts.packsDropped = 2;
  counts.bytesDropped = 567;
  PurgeReport recovered = counts;
  recovered.recovered = true;
  PurgeReport rebuilt;
  rebuilt.packsKept = 4'000'000'000u;
  rebuilt.bytesKept = 18'000'000'000'000'000'000u;
  rebuilt.indexRebuilt = true;
  rebuilt.historyRewritten = true;  // not a field of the line

  struct Case {
    PurgeOutcome outcome;
    PurgeReport report;
    PurgeMode mode;
    const char* line;
  };
  const Case cases[] = {
      {PurgeOutcome::purged, counts, PurgeMode::dryRun,
       "  dry-run=yes outcome=purge kept-packs=3 kept-bytes=1234 dropped-packs=2 "
       "dropped-bytes=567 recovered=no index-rebuilt=no\n"},
      {PurgeOutcome::purged, recovered, PurgeMode::purge,
       "  dry-run=no outcome=purge kept-packs=3 kept-bytes=1234 dropped-packs=2 "
       "dropped-bytes=567 recovered=yes index-rebuilt=no\n"},
      {PurgeOutcome::purged, rebuilt, PurgeMode::purge,
       "  dry-run=no outcome=purge kept-packs=4000000000 kept-bytes=18000000000000000000 "
       "dropped-packs=0 dropped-bytes=0 recovered=no index-rebuilt=yes\n"},
      {PurgeOutcome::skipped,
       {},
       PurgeMode::dryRun,
       "  dry-run=yes outcome=skip kept-packs=0 kept-bytes=0 dropped-packs=0 dropped-bytes=0 "
       "recovered=no index-rebuilt=no\n"},
      {PurgeOutcome::failed,
       {},
       PurgeMode::purge,
       "  dry-run=no outcome=fail kept-packs=0 kept-bytes=0 dropped-packs=0 dropped-bytes=0 "
       "recovered=no index-rebuilt=no\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reportLine(PurgeResult{c.outcome, Status::ok(), c.report}, c.mode), c.line);
  }
}

}  // namespace
}  // namespace histsweep
