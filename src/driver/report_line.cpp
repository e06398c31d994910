#include "driver/report_line.h"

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
  return "fail";
}

const char* yesNo(bool value) { return value ? "yes" : "no"; }

}  // namespace

std::string reportLine(const PurgeResult& result, PurgeMode mode) {
  const PurgeReport& report = result.report;
  return std::string("  dry-run=") + yesNo(mode == PurgeMode::dryRun) +
         " outcome=" + outcomeWord(result.outcome) +
         " kept-packs=" + std::to_string(report.packsKept) +
         " kept-bytes=" + std::to_string(report.bytesKept) +
         " dropped-packs=" + std::to_string(report.packsDropped) +
         " dropped-bytes=" + std::to_string(report.bytesDropped) +
         " recovered=" + yesNo(report.recovered) + " index-rebuilt=" + yesNo(report.indexRebuilt) +
         "\n";
}

}  // namespace histsweep
