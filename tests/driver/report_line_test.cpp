/*
 * Checks the text that scripts read from a run: the line for one area, the word for each reason,
 * the totals line and the escaping of field values. The results are put together by hand and
 * compared with whole literal lines, so a change in the order, spelling or spacing of a field
 * fails here. The escaping has its own table, and its effect also shows in the file field of a
 * skipped area and the config field of the totals.
 */
#include "driver/report_line.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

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
  // Above 2,147,483,647, so a count passed through a signed 32-bit integer would not print as
  // expected.
  rebuilt.packsKept = 4'000'000'000u;
  // Above the signed 64-bit maximum of about 9.22 * 10^18 and below the unsigned one of about
  // 18.45 * 10^18, so the value prints correctly only if it stays unsigned all the way.
  rebuilt.bytesKept = 18'000'000'000'000'000'000u;
  rebuilt.indexRebuilt = true;
  rebuilt.historyRewritten = true;  // not a field of the line

  struct Case {
    PurgeOutcome outcome;
    PurgeReport report;
    PurgeReason reason;
    PurgeMode mode;
    const char* line;
    // Last and defaulted, so that only the cases that expect a file name need to give it. The file
    // field is expected on skipped areas alone; with two indexes, as in the no-index case, it
    // names the first.
    PurgeFiles files = {};
  };
  const Case cases[] = {
      {PurgeOutcome::purged, counts, PurgeReason::none, PurgeMode::dryRun,
       "  dry-run=yes outcome=purge kept-packs=3 kept-bytes=1234 dropped-packs=2 "
       "dropped-bytes=567 recovered=no index-rebuilt=no reason=none\n"},
      {PurgeOutcome::purged, recovered, PurgeReason::none, PurgeMode::purge,
       "  dry-run=no outcome=purge kept-packs=3 kept-bytes=1234 dropped-packs=2 "
       "dropped-bytes=567 recovered=yes index-rebuilt=no reason=none\n"},
      {PurgeOutcome::purged, rebuilt, PurgeReason::indexBeyondLimit, PurgeMode::purge,
       "  dry-run=no outcome=purge kept-packs=4000000000 kept-bytes=18000000000000000000 "
       "dropped-packs=0 dropped-bytes=0 recovered=no index-rebuilt=yes "
       "reason=index-beyond-4-gib\n"},
      {PurgeOutcome::skipped,
       {},
       PurgeReason::noIndex,
       PurgeMode::dryRun,
       "  dry-run=yes outcome=skip kept-packs=0 kept-bytes=0 dropped-packs=0 dropped-bytes=0 "
       "recovered=no index-rebuilt=no reason=no-index file=dupes/my%20area.idx\n",
       {"dupes/my area.dup", {"dupes/my area.idx", "dupes/other.idx"}}},
      // A skip names the file it looked for: the history, or none without a dupe directory.
      {PurgeOutcome::skipped,
       {},
       PurgeReason::noHistory,
       PurgeMode::purge,
       "  dry-run=no outcome=skip kept-packs=0 kept-bytes=0 dropped-packs=0 dropped-bytes=0 "
       "recovered=no index-rebuilt=no reason=no-history file=dupes/chat.dup\n",
       {"dupes/chat.dup", {"dupes/chat.idx"}}},
      {PurgeOutcome::skipped,
       {},
       PurgeReason::noDupeDirectory,
       PurgeMode::purge,
       "  dry-run=no outcome=skip kept-packs=0 kept-bytes=0 dropped-packs=0 dropped-bytes=0 "
       "recovered=no index-rebuilt=no reason=no-dupe-directory file=none\n"},
      {PurgeOutcome::failed,
       {},
       PurgeReason::locked,
       PurgeMode::purge,
       "  dry-run=no outcome=fail kept-packs=0 kept-bytes=0 dropped-packs=0 dropped-bytes=0 "
       "recovered=no index-rebuilt=no reason=locked\n"},
  };
  for (const Case& c : cases) {
    // The status is ok even for the failed case: the line takes its word from the reason, and the
    // status text is no part of it.
    EXPECT_EQ(reportLine(PurgeResult{c.outcome, Status::ok(), c.report, c.reason, c.files}, c.mode),
              c.line);
  }
}

TEST(ReportLineTest, EveryReasonHasAWordOfItsOwnThatAScriptCanMatch) {
  // Keyed by the reason, so a reason entered twice would collapse into one entry and the size
  // compared below would come out too small.
  const std::map<PurgeReason, std::string> words = {
      {PurgeReason::none, "none"},
      {PurgeReason::indexBeyondLimit, "index-beyond-4-gib"},
      {PurgeReason::noDupeDirectory, "no-dupe-directory"},
      {PurgeReason::noHistory, "no-history"},
      {PurgeReason::noIndex, "no-index"},
      {PurgeReason::sharedFile, "shared-file"},
      {PurgeReason::notUnderstood, "not-understood"},
      {PurgeReason::symbolicLink, "symbolic-link"},
      {PurgeReason::notAFile, "not-a-file"},
      {PurgeReason::nameReplaced, "name-replaced"},
      {PurgeReason::permission, "permission"},
      {PurgeReason::noSpace, "no-space"},
      {PurgeReason::locked, "locked"},
      {PurgeReason::ioError, "io-error"},
      {PurgeReason::changedWhilePurged, "changed-while-purged"},
      {PurgeReason::durabilityUnknown, "durability-unknown"},
      {PurgeReason::stopped, "stopped"},
  };
  for (const auto& [reason, word] : words) EXPECT_EQ(reasonWord(reason), word);
  // The table is the whole enumeration: the reason after the last one has no word of its own.
  EXPECT_EQ(static_cast<int>(PurgeReason::stopped) + 1, static_cast<int>(words.size()));
}

TEST(ReportLineTest, TheTotalsAddUpEveryAreaByOutcome) {
  PurgeReport kept;
  kept.packsKept = 3;
  kept.bytesKept = 1000;
  kept.packsDropped = 2;
  // More than 2^32 (4,294,967,296), so a 32-bit sum of bytes would wrap.
  kept.bytesDropped = 5'000'000'000u;
  PurgeReport more;
  more.packsKept = 1;
  more.bytesKept = 24;
  // The totals line has no field for a recovery, so this must leave no trace in the expected text.
  more.recovered = true;
  PurgeTotals totals;
  // The line can be asked for before any area is added, and asking does not end the counting: the
  // same object goes on to take five results.
  EXPECT_EQ(totals.line("config"),
            "totals: areas=0 purged=0 skipped=0 failed=0 kept-packs=0 kept-bytes=0 "
            "dropped-packs=0 dropped-bytes=0 config=config\n");
  totals.add(PurgeResult{PurgeOutcome::purged, Status::ok(), kept, PurgeReason::none, {}});
  totals.add(PurgeResult{PurgeOutcome::skipped, Status::ok(), {}, PurgeReason::noHistory, {}});
  totals.add(PurgeResult{PurgeOutcome::purged, Status::ok(), more, PurgeReason::none, {}});
  totals.add(PurgeResult{PurgeOutcome::failed, Status::ok(), {}, PurgeReason::ioError, {}});
  totals.add(PurgeResult{PurgeOutcome::skipped, Status::ok(), {}, PurgeReason::sharedFile, {}});
  // Every result counts as an area, whatever its outcome: 2 purged + 2 skipped + 1 failed = 5. The
  // sums come from the two purged ones, 3 + 1 = 4 packs and 1000 + 24 = 1024 bytes. In the path
  // the blank becomes %20 and the equals sign %3D, while the slashes stay.
  EXPECT_EQ(totals.line("/etc/my ftn/a=b.cfg"),
            "totals: areas=5 purged=2 skipped=2 failed=1 kept-packs=4 kept-bytes=1024 "
            "dropped-packs=2 dropped-bytes=5000000000 config=/etc/my%20ftn/a%3Db.cfg\n");
}

TEST(ReportLineTest, AFieldValueHoldsNoBlankNoEqualsSignAndNoControlCharacter) {
  struct Case {
    // A std::string and not a character pointer, because one case holds a zero byte; its length of
    // 3 is given explicitly, as the literal would otherwise end after the first letter.
    std::string text;
    std::string written;
  };
  // An escaped byte is a percent sign and two upper-case hex digits: a tab, byte 9, becomes %09
  // and a newline, byte 10, becomes %0A. The cases 0x1F and 0x7F are the last control character
  // below the blank and the one above the tilde; the printable characters between them stay as
  // they are, except the equals and percent signs.
  const Case cases[] = {
      {"", ""},
      {"/etc/ftn/config", "/etc/ftn/config"},
      {"/etc/my ftn/config", "/etc/my%20ftn/config"},
      {"a\tb", "a%09b"},
      {"key=value", "key%3Dvalue"},
      {"100%", "100%25"},
      {"%20", "%2520"},  // a '%' is written too, so every value reads back as it was
      {std::string("a\0b", 3), "a%00b"},
      {"line\nbreak\r", "line%0Abreak%0D"},
      {"\x1F\x7F", "%1F%7F"},
      {"~-_.,:;+!@#$&*()[]{}'\"\\/", "~-_.,:;+!@#$&*()[]{}'\"\\/"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // bytes above 0x7F are themselves
  };
  for (const Case& c : cases) EXPECT_EQ(fieldValue(c.text), c.written) << c.text;
}

}  // namespace
}  // namespace histsweep
