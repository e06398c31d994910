/*
 * Both forms of purgeArea narrow down to purgeSharedHistory: a configuration becomes an opened
 * directory, a single area a list of one. That function prepares one purge and, unless preparation
 * already settled the result, commits it as a batch of one.
 */
#include "dupes/purge.h"

#include "dupes/prepared_purge.h"

// The entry points of one purge, each the commit of one prepared purge.
namespace histsweep {

std::uint64_t purgeAgeLimit(std::int32_t dupeHistory) {
  constexpr std::uint64_t kSecondsPerDay = 86400;
  // The cast to 32 bits comes before the widening, so a negative value is not sign-extended: -1
  // becomes 4294967295 days, or 371085174288000 seconds. Zero gives a limit of 0, below which no
  // age falls.
  return std::uint64_t{static_cast<std::uint32_t>(dupeHistory)} * kSecondsPerDay;
}

std::unique_ptr<Directory> openDupeDirectory(Host& host, const std::string& path) {
  std::unique_ptr<Directory> directory;
  Status status = host.openDirectory(path, &directory);
  if (!status.isOk()) directory = unopenedDirectory(path, status);
  return directory;
}

PurgeResult purgeSharedHistory(Host& host, Directory& dupeDirectory,
                               const std::vector<const Area*>& areas, const PurgeOptions& options) {
  purging::PurgeContext context(host, dupeDirectory, purging::purgeRunFor(options.mode));
  purging::Prepared prepared =
      purging::preparePurge(context, purging::purgeTargetOf(areas, options));
  // Skips, failures and dry runs end here, so the std::get below always finds a PreparedPurge.
  if (auto* over = std::get_if<PurgeResult>(&prepared)) return std::move(*over);
  std::vector<purging::PreparedPurge> purges;
  purges.push_back(std::move(std::get<purging::PreparedPurge>(prepared)));
  // One purge in gives one result, so front() exists. The result is copied out before the
  // temporary vector dies and its FinishedPurge lets go of the locks.
  return purging::commitTogether(dupeDirectory, std::move(purges)).front().result();
}

PurgeResult purgeArea(Host& host, Directory& dupeDirectory, const Area& area,
                      const PurgeOptions& options) {
  return purgeSharedHistory(host, dupeDirectory, {&area}, options);
}

PurgeResult purgeArea(Host& host, const Config& config, const Area& area,
                      const PurgeOptions& options) {
  if (!config.dupeHistoryDir) {
    return PurgeResult{PurgeOutcome::skipped, Status::ok(), {}, PurgeReason::noDupeDirectory, {}};
  }
  std::unique_ptr<Directory> directory = openDupeDirectory(host, *config.dupeHistoryDir);
  return purgeArea(host, *directory, area, options);
}

}  // namespace histsweep
