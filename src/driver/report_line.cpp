/*
 * Builds the report text of a run as strings and leaves the printing to the caller. reportLine
 * words a single result, while PurgeTotals takes in results one by one through add and words their
 * sums in line. Both write paths through fieldValue, so that a reader can split a line at its
 * blanks and each field at its '='.
 */
#include "driver/report_line.h"

#include "platform/host_path.h"
#include "platform/output.h"

namespace histsweep {
namespace {

const char* outcomeWord(PurgeOutcome outcome) {
  switch (outcome) {
    case PurgeOutcome::purged:
      return "purge";
    case PurgeOutcome::skipped:
      return "skip";
    case PurgeOutcome::failed:
      return "fail";
  }
  // Reached only by a value outside the enumeration, which is then reported as a failure and not
  // as a success.
  return "fail";
}

const char* yesNo(bool value) { return value ? "yes" : "no"; }

// The file a skip looked for: the history, or the index it found none of; none without a dupe
// directory.
std::string lookedFor(const PurgeResult& result) {
  // An empty history path stands for a missing dupe directory, so this test comes before any path
  // is converted.
  if (result.files.history.empty()) return "none";
  // The index is named only when the result lists one; a no-index skip with an empty list falls
  // back to the history.
  const bool index = result.reason == PurgeReason::noIndex && !result.files.indexes.empty();
  return fieldValue(hostPath(index ? result.files.indexes.front() : result.files.history));
}

}  // namespace

std::string fieldValue(std::string_view text) {
  // '%' is encoded too, so that decoding is unambiguous: "a%20b" becomes "a%2520b". The byte is
  // unsigned so that values from 0x80 up, as in UTF-8 names, do not compare as negative and count
  // as control characters.
  return percentEncoded(text, [](unsigned char byte) {
    return byte <= 0x20 || byte == 0x7F || byte == '=' || byte == '%';
  });
}

const char* reasonWord(PurgeReason reason) {
  switch (reason) {
    case PurgeReason::none:
      return "none";
    case PurgeReason::indexBeyondLimit:
      return "index-beyond-4-gib";
    case PurgeReason::noDupeDirectory:
      return "no-dupe-directory";
    case PurgeReason::noHistory:
      return "no-history";
    case PurgeReason::noIndex:
      return "no-index";
    case PurgeReason::sharedFile:
      return "shared-file";
    case PurgeReason::notUnderstood:
      return "not-understood";
    case PurgeReason::symbolicLink:
      return "symbolic-link";
    case PurgeReason::notAFile:
      return "not-a-file";
    case PurgeReason::nameReplaced:
      return "name-replaced";
    case PurgeReason::permission:
      return "permission";
    case PurgeReason::noSpace:
      return "no-space";
    case PurgeReason::locked:
      return "locked";
    case PurgeReason::ioError:
      return "io-error";
    case PurgeReason::changedWhilePurged:
      return "changed-while-purged";
    case PurgeReason::durabilityUnknown:
      return "durability-unknown";
    case PurgeReason::stopped:
      return "stopped";
  }
  return "io-error";
}

std::string reportLine(const PurgeResult& result, PurgeMode mode) {
  const PurgeReport& report = result.report;
  // The field carries its own leading blank, so for a purge or a failure the line ends right after
  // the reason.
  const std::string file =
      result.outcome == PurgeOutcome::skipped ? " file=" + lookedFor(result) : std::string();
  return std::string("  dry-run=") + yesNo(mode == PurgeMode::dryRun) +
         " outcome=" + outcomeWord(result.outcome) +
         " kept-packs=" + std::to_string(report.packsKept) +
         " kept-bytes=" + std::to_string(report.bytesKept) +
         " dropped-packs=" + std::to_string(report.packsDropped) +
         " dropped-bytes=" + std::to_string(report.bytesDropped) +
         " recovered=" + yesNo(report.recovered) + " index-rebuilt=" + yesNo(report.indexRebuilt) +
         " reason=" + reasonWord(result.reason) + file + "\n";
}

void PurgeTotals::add(const PurgeResult& result) {
  ++areas_;
  switch (result.outcome) {
    case PurgeOutcome::purged:
      ++purged_;
      break;
    case PurgeOutcome::skipped:
      ++skipped_;
      break;
    case PurgeOutcome::failed:
      ++failed_;
      break;
  }
  // The sums grow whatever the outcome, as reportLine also prints these numbers for every outcome;
  // the totals thus match the lines above them.
  packsKept_ += result.report.packsKept;
  bytesKept_ += result.report.bytesKept;
  packsDropped_ += result.report.packsDropped;
  bytesDropped_ += result.report.bytesDropped;
}

// A count of 0 given to notReached still prints not-reached=0, because the optional tells a
// stopped run from one that walked to its end.
std::string PurgeTotals::line(std::string_view configFile) const {
  return "totals: areas=" + std::to_string(areas_) + " purged=" + std::to_string(purged_) +
         " skipped=" + std::to_string(skipped_) + " failed=" + std::to_string(failed_) +
         " kept-packs=" + std::to_string(packsKept_) + " kept-bytes=" + std::to_string(bytesKept_) +
         " dropped-packs=" + std::to_string(packsDropped_) +
         " dropped-bytes=" + std::to_string(bytesDropped_) + " config=" + fieldValue(configFile) +
         (notReached_ ? " not-reached=" + std::to_string(*notReached_) : std::string()) + "\n";
}

}  // namespace histsweep
