// The report lines of a run, printed under --dry-run and --verbose. Scripts read them, so their
// form is fixed; fields may only ever be added at the end.
//
// One line for each area, right after the line with the area's name: two spaces, then
// space-separated key=value fields in this order:
//
//   dry-run=yes|no        yes: nothing was done (--dry-run); no: it was done (--verbose)
//   outcome=purge|skip|fail
//   kept-packs=N kept-bytes=N dropped-packs=N dropped-bytes=N   decimal, pack headers included
//   recovered=yes|no      leftovers of an interrupted purge are (or would be) recovered
//   index-rebuilt=yes|no  the index is (or would be) rewritten: it did not list the packs
//   reason=WORD           why the outcome is what it is (reasonWord)
//   file=PATH             a skip only: the file it looked for (none without a dupe directory)
//
// e.g. "  dry-run=yes outcome=purge kept-packs=3 kept-bytes=1234 dropped-packs=2
// dropped-bytes=567 recovered=no index-rebuilt=no reason=none" (one line).
//
// One line after the walk with the totals of the run: "totals:", then the fields
//   areas=N purged=N skipped=N failed=N kept-packs=N kept-bytes=N dropped-packs=N dropped-bytes=N
//   config=PATH
// where areas counts the echo areas with dupe checking and the others add up their lines, and
// PATH is the configuration file that was read, as it was found, as the host writes it
// (fieldValue).
//
// A value that is a path is written with fieldValue, so that no value holds a blank or '=':
// every blank, tab, '=', '%' and control character (0x00-0x1F, 0x7F) becomes '%' and two
// upper-case hex digits ("/etc/my ftn" is "/etc/my%20ftn"); every other byte is itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dupes/purge.h"

namespace histsweep {

// The word of the reason field for `reason`:
//   none                 the purge did (or would do) its job
//   index-beyond-4-gib   purged, but the index cannot point at packs 4 GiB or more into it
//   no-dupe-directory    skipped: the configuration names no dupe directory
//   no-history           skipped: the area has no history file
//   no-index             skipped: the history has no index, nothing to finish, and makes no sense
//   shared-file          skipped: purged at an earlier area that shares the history
//   not-understood       failed: the history or its index makes no sense
//   symbolic-link        failed: the history or its index is a symbolic link
//   not-a-file           failed: a directory or a device where a file belongs
//   name-replaced        failed: another name took the place of one the purge worked on
//   permission           failed: the system does not allow it
//   no-space             failed: the disk or the quota is full
//   locked               failed: another process held the history locked too long
//   io-error             failed: any other error of the system
//   changed-while-purged failed: written without the history's lock while the purge worked
//   durability-unknown   failed: the purged files stand, their durability not known
//   stopped              skipped: a stop signal ended the wait for the history's lock
const char* reasonWord(PurgeReason reason);

// `text` with every blank, tab, '=', '%' and control character written as %XX (two upper-case
// hex digits), so that it reads back as one key=value field.
std::string fieldValue(std::string_view text);

// The line for `result`, with its newline. A skip ends with the file it looked for (file=, the
// history, or for no-index the index; none without a dupe directory).
std::string reportLine(const PurgeResult& result, PurgeMode mode);

// What the areas of one run added up to.
class PurgeTotals {
 public:
  void add(const PurgeResult& result);
  // A stop signal ended the walk with `areas` echo areas with dupe checking not reached.
  void notReached(std::uint64_t areas) { notReached_ = areas; }
  // The totals line, with its newline; `configFile` is the configuration file read, as the host
  // writes it, which the config field gives through fieldValue. After a stop, a last field
  // not-reached=N counts the areas not reached, which areas= does not count.
  std::string line(std::string_view configFile) const;

 private:
  std::uint64_t areas_ = 0;
  std::uint64_t purged_ = 0;
  std::uint64_t skipped_ = 0;
  std::uint64_t failed_ = 0;
  std::uint64_t packsKept_ = 0;
  std::uint64_t bytesKept_ = 0;
  std::uint64_t packsDropped_ = 0;
  std::uint64_t bytesDropped_ = 0;
  std::optional<std::uint64_t> notReached_;
};

}  // namespace histsweep
