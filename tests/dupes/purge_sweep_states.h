// Starting states for the purge's fault and crash sweeps, and the one area they are swept in.
// Every state is small, so that a sweep over every host call of a purge stays quick, and knows
// what a fault-free purge at kSweepNow leaves, built with HistoryBuilder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "config/areas/area.h"
#include "config/config.h"
#include "dupes/purge.h"
#include "support/fault_host.h"
#include "support/temp_dir.h"

namespace histsweep {
void PrintTo(PurgeOutcome outcome, std::ostream* out);
}  // namespace histsweep

namespace histsweep::testing {

constexpr std::int64_t kSweepNow = 1'700'000'000;
constexpr std::int32_t kSweepDays = 10;  // the area's age limit

// How a swept purge waits for the history's lock: as long as it takes (lock, lockShared), or
// at most a limit (lockWithin) that nobody in a sweep makes it reach.
enum class LockWait { unbounded, bounded };
void PrintTo(LockWait wait, std::ostream* out);
// "Unbounded" or "Bounded", for the names of the sweeps' cases.
const char* lockWaitName(LockWait wait);
// The lockWait of purgeArea for `wait`.
std::optional<std::chrono::milliseconds> lockWaitLimit(LockWait wait);

// The area's four files, each absent or holding its bytes, and the two of the dosFile area that
// shares the history in a shared state (its index and that index's temporary name).
struct AreaFiles {
  std::optional<std::string> history;
  std::optional<std::string> index;
  std::optional<std::string> temporaryHistory;
  std::optional<std::string> temporaryIndex;
  std::optional<std::string> dosIndex = std::nullopt;
  std::optional<std::string> temporaryDosIndex = std::nullopt;
  bool operator==(const AreaFiles&) const = default;
};
void PrintTo(const AreaFiles& files, std::ostream* out);

struct SweepState {
  std::string name;
  AreaFiles before;
  AreaFiles purged;  // what a fault-free purge leaves: a history, an index or none, nothing else
  bool leftovers = false;  // `before` holds files of an interrupted purge
  // The history is shared with a dosFile area of another index name, and both are purged.
  bool shared = false;
};
void PrintTo(const SweepState& state, std::ostream* out);

// The states of one area.
std::vector<SweepState> sweepStates();
// The states of a history shared with a dosFile area (`shared`), each with its two indexes.
std::vector<SweepState> sharedSweepStates();
// Both.
std::vector<SweepState> everySweepState();
// The state of everySweepState() named `name`; throws when there is none.
const SweepState& sweepStateNamed(const std::string& name);
// A history whose packs are all young, with an index that lists them: the purge changes nothing.
// Not among everySweepState(), whose sweeps fail and cut off a purge that writes.
SweepState unchangedSweepState();

// Whether `files`, seen at any instant of a purge of `state`, still hold the history: under its
// own name with exactly its old or its new contents, or, when it stood only under its temporary
// name, still there with its old contents.
::testing::AssertionResult holdsTheHistory(const SweepState& state, const AreaFiles& files);

// Whether `files`, seen after a purge of `state` has returned success and the power has then
// failed, hold exactly the purged history and index. A temporary name may still hold an old
// copy, one of the files the area held before, whose removal was not yet durable.
::testing::AssertionResult holdsThePurgedHistory(const SweepState& state, const AreaFiles& files);

// The six names of AreaFiles, of the areas whose dupe files are named after `namePart`: the
// area's own, and a dosFile area's whose file name ends in `namePart`.
struct SweepFileNames {
  std::string history, index, temporaryHistory, temporaryIndex, dosIndex, temporaryDosIndex;
  // Whether `name` is one of the six.
  bool contains(const std::string& name) const;
};
SweepFileNames sweepFileNames(const std::string& namePart);
// Writes the files present in `files` into `directory` under `names`; the others are left as
// they are.
void putAreaFiles(const std::string& directory, const SweepFileNames& names,
                  const AreaFiles& files);
AreaFiles readAreaFiles(const std::string& directory, const SweepFileNames& names);
// An echo area with dupe checking and the age limit kSweepDays, named `namePart`; with `dosFile`,
// a dosFile area of its own name whose file name ends in `namePart`, sharing its history.
Area sweepAreaNamed(const std::string& namePart, bool dosFile = false);

// Who may reach a SweepArea's scratch directory: its owner alone, or every user (a ReachableDir:
// for purges run as another user, the tests being root).
enum class ScratchReach { owner, everyone };

// One echo area with dupe checking, its dupe directory alone in a scratch directory; and a
// dosFile area whose file name ends in the same name, purged with it when shared.
class SweepArea {
 public:
  explicit SweepArea(ScratchReach reach = ScratchReach::owner);

  const Config& config() const { return config_; }
  const Area& area() const { return area_; }
  // Whether a purge is the shared purge of both areas; at first not.
  void setShared(bool shared) { shared_ = shared; }
  // The dupe directory as the file system names it.
  std::string directory() const { return temp_->file("dupes"); }

  // Empties the dupe directory and writes the files present in `files`.
  void put(const AreaFiles& files) const;
  AreaFiles read() const;
  // The names in the dupe directory other than the six of the two areas.
  std::vector<std::string> strangers() const;

  // The area's four files as the file system names them.
  struct Paths {
    std::string history, index, temporaryHistory, temporaryIndex;
  };
  Paths paths() const;

  // A purge (or dry run) at kSweepNow with every call passed on, waiting for the history's lock
  // at most `lockWait` when given; `calls`, when given, receives the kind of every host call in
  // order.
  PurgeResult purge(std::vector<HostCall>* calls = nullptr, PurgeMode mode = PurgeMode::purge,
                    std::optional<std::chrono::milliseconds> lockWait = std::nullopt) const;
  // A purge (or dry run) through `host` as it is, of the area or, when shared, of both areas.
  PurgeResult purgeThrough(Host& host, PurgeMode mode,
                           std::optional<std::chrono::milliseconds> lockWait) const;

 private:
  std::unique_ptr<TempDir> temp_;
  SweepFileNames names_;
  Config config_;
  Area area_;
  Area dosArea_;
  bool shared_ = false;
};

}  // namespace histsweep::testing
