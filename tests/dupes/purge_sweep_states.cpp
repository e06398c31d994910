/*
 * Builds small dupe histories in memory, pairs each with the exact files a fault-free purge must
 * leave, and runs purges of them in a scratch directory. The expected files are put together from
 * the builder's own bytes rather than by the purge code, so the two can be compared. A sweep takes
 * a state, puts its starting files on disk, purges, reads the files back and passes both to one of
 * the two checks. Absent and empty files stay distinct all the way through. Creation times and the
 * purge's clock both derive from one fixed instant, so results don't depend on when the tests run.
 */
#include "dupes/purge_sweep_states.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <stdexcept>

#include "platform/posix_host.h"
#include "support/history_builder.h"
#include "support/reachable_dir.h"

namespace histsweep {

// Found by GoogleTest through argument-dependent lookup, so it has to stand in the namespace of
// the enum. A value outside the three cases falls out of the switch and is printed as its number.
void PrintTo(PurgeOutcome outcome, std::ostream* out) {
  switch (outcome) {
    case PurgeOutcome::purged:
      *out << "purged";
      return;
    case PurgeOutcome::skipped:
      *out << "skipped";
      return;
    case PurgeOutcome::failed:
      *out << "failed";
      return;
  }
  *out << "outcome " << static_cast<int>(outcome);
}

}  // namespace histsweep

namespace histsweep::testing {
namespace {

constexpr std::uint32_t kDay = 86400;
constexpr auto kNow = static_cast<std::uint32_t>(kSweepNow);
// Thirty days old against a limit of ten, so well past it and dropped.
constexpr std::uint32_t kOld = kNow - 30 * kDay;
constexpr std::uint32_t kAtTheLimit = kNow - kSweepDays * kDay;  // exactly as old as the limit
// Nine days old, one day inside the limit, so kept.
constexpr std::uint32_t kYoung = kNow - (kSweepDays - 1) * kDay;
constexpr std::uint32_t kRecent = kNow - kDay;
// Created an hour after the purge's clock. Such a pack must be kept: an age taken as an unsigned
// 32-bit difference would wrap to 2^32 - 3600 seconds and look very old.
constexpr std::uint32_t kFuture = kNow + 3600;

const char* const kNamePart = "fido.sweep";

// The history and index of `old` with only the packs `kept`, as a purge writes them: the header
// whole with its count changed, the packs byte for byte, no index when no pack is left.
AreaFiles keptPacks(const HistoryBuilder& old, std::initializer_list<std::size_t> kept) {
  std::string history = old.header();
  // The pack count is the four bytes at offset 8. Replacing four bytes with four keeps the
  // header's length, so the first pack still starts where the header ends, also when the header is
  // longer than 12 bytes.
  history.replace(8, 4, uint32Bytes(static_cast<std::uint32_t>(kept.size())));
  std::vector<std::uint32_t> offsets;
  for (std::size_t pack : kept) {
    // The offset is taken before the pack is appended, so it is where the pack starts in the new
    // history, not where it stood in the old one. With a header of 20 bytes the first offset is
    // 20, and the next is 20 plus the size of the first kept pack.
    offsets.push_back(static_cast<std::uint32_t>(history.size()));
    history += old.packBytes(pack);
  }
  // Left unset when nothing is kept, which means that no index file may exist. An empty string
  // would mean a file of zero bytes and would not compare equal.
  std::optional<std::string> index;
  if (!offsets.empty()) index = indexBytes(offsets);
  return AreaFiles{history, index, std::nullopt, std::nullopt};
}

AreaFiles historyAndIndex(std::string history, std::string index) {
  return AreaFiles{std::move(history), std::move(index), std::nullopt, std::nullopt};
}

// The histories the states are made of: kept, dropped, kept, dropped, kept; every pack old; every
// pack young.
HistoryBuilder mixedHistory() {
  // Packs 0, 2 and 4 are kept; 1 and 3 are dropped. Each dropped pack lies between two kept ones,
  // so packs 2 and 4 have to move and their offsets change. Callers name the kept packs by these
  // positions, so a change here must be matched in their lists.
  HistoryBuilder mixed;
  mixed.packOfSize(kYoung, 2)
      .packOfSize(kOld, 3)
      .packOfSize(kRecent, 1)
      .packOfSize(kAtTheLimit, 2)
      .packOfSize(kFuture, 2);
  return mixed;
}
HistoryBuilder oldHistory() {
  // Ages of 30, 10 and 29 days. The middle pack is exactly at the limit and still goes, so the
  // purge leaves a header with a count of 0.
  HistoryBuilder old;
  old.packOfSize(kOld, 2).packOfSize(kAtTheLimit, 1).packOfSize(kOld + kDay, 2);
  return old;
}
HistoryBuilder youngHistory() {
  // Ages of nine days, one day and minus one hour: all three packs stay, so whatever a purge
  // changes in a state made from this is a repair.
  HistoryBuilder young;
  young.packOfSize(kYoung, 2).packOfSize(kRecent, 3).packOfSize(kFuture, 1);
  return young;
}

// Writes the size and then the bytes in hex, 32 to a line, so that two dumps in a failure message
// can be compared by eye. An absent file is named as such, while an empty one shows 0 bytes.
void printFile(const char* name, const std::optional<std::string>& contents, std::ostream* out) {
  *out << "\n  " << name << ": ";
  if (!contents) {
    *out << "absent";
    return;
  }
  static const char kDigits[] = "0123456789ABCDEF";
  *out << contents->size() << " bytes";
  for (std::size_t i = 0; i < contents->size(); ++i) {
    // Without the cast a byte of 0x80 or more could be negative where char is signed, and the
    // shift would index before the digits. Byte 0xA5 gives digits 10 and 5, printed as A5.
    const auto byte = static_cast<unsigned char>((*contents)[i]);
    *out << (i % 32 == 0 ? "\n    " : " ") << kDigits[byte >> 4] << kDigits[byte & 15];
  }
}

}  // namespace

void PrintTo(const AreaFiles& files, std::ostream* out) {
  printFile("history", files.history, out);
  printFile("index", files.index, out);
  printFile("temporary history", files.temporaryHistory, out);
  printFile("temporary index", files.temporaryIndex, out);
  printFile("dosFile index", files.dosIndex, out);
  printFile("temporary dosFile index", files.temporaryDosIndex, out);
}

// Prints the name alone, since a dump of both sets of files would bury the message of a failing
// case.
void PrintTo(const SweepState& state, std::ostream* out) { *out << state.name; }

void PrintTo(LockWait wait, std::ostream* out) { *out << lockWaitName(wait); }

const char* lockWaitName(LockWait wait) {
  return wait == LockWait::unbounded ? "Unbounded" : "Bounded";
}

// No value means waiting without a limit. The bounded wait is 20 seconds, converted to 20,000
// milliseconds on return.
std::optional<std::chrono::milliseconds> lockWaitLimit(LockWait wait) {
  if (wait == LockWait::unbounded) return std::nullopt;
  return std::chrono::seconds(20);
}

std::vector<SweepState> sweepStates() {
  std::vector<SweepState> states;

  const HistoryBuilder mixed = mixedHistory();
  // Holds the new offsets as well as the new bytes, and is shared by the leftover states below:
  // wherever an interrupted purge stopped, the next one must end at the same files.
  const AreaFiles mixedPurged = keptPacks(mixed, {0, 2, 4});
  states.push_back({"SomePacksOld", historyAndIndex(mixed.history(), mixed.index()), mixedPurged});

  const HistoryBuilder old = oldHistory();
  const AreaFiles oldPurged = keptPacks(old, {});
  states.push_back({"EveryPackOld", historyAndIndex(old.history(), old.index()), oldPurged});

  const HistoryBuilder young = youngHistory();
  const AreaFiles youngPurged = historyAndIndex(young.history(), young.index());
  // The true offsets, from which the damaged indexes are made: one with the second value a byte
  // too high, one without the third value. The history itself is right in both, so only the index
  // needs replacing.
  const std::vector<std::uint32_t> offsets = young.offsets();
  states.push_back(
      {"EveryPackYoungIndexWrong",
       historyAndIndex(young.history(), indexBytes({offsets[0], offsets[1] + 1, offsets[2]})),
       youngPurged});
  states.push_back({"EveryPackYoungIndexShort",
                    historyAndIndex(young.history(), indexBytes({offsets[0], offsets[1]})),
                    youngPurged});
  // A copy, so that the builder of the expected files keeps its true count of 3. The purge must
  // believe the three packs it finds, not the 7 in the header, and correct the count. The state
  // after it adds the first five bytes of a pack at the end, which must go.
  HistoryBuilder miscounted = young;
  miscounted.packCount(7);
  states.push_back({"EveryPackYoungCountWrong",
                    historyAndIndex(miscounted.history(), young.index()), youngPurged});
  states.push_back(
      {"EveryPackYoungTailCutShort",
       historyAndIndex(young.history() + young.packBytes(0).substr(0, 5), young.index()),
       youngPurged});

  // A header of 20 bytes must survive whole. Only pack 0 is dropped, so the new index starts at
  // 20, and a purge that assumed 12 would go wrong here.
  HistoryBuilder longHeader(20);
  longHeader.packOfSize(kOld, 2).packOfSize(kYoung, 2).packOfSize(kRecent, 1);
  states.push_back({"HeaderLongerThan12", historyAndIndex(longHeader.history(), longHeader.index()),
                    keptPacks(longHeader, {1, 2})});

  // Leftovers of an interrupted purge of `mixed`, and of `old`.
  states.push_back(
      {"StrayTemporaryFiles",
       {mixed.history(), mixed.index(), mixedPurged.history->substr(0, 17), indexBytes({12})},
       mixedPurged,
       true});
  // Nothing stands under the real names, so the purge has to put both files back and then still
  // drop packs 1 and 3.
  states.push_back({"HistoryAndIndexOnlyUnderTemporaryNames",
                    {std::nullopt, std::nullopt, mixed.history(), mixed.index()},
                    mixedPurged,
                    true});
  states.push_back({"IndexOnlyUnderItsTemporaryName",
                    {mixed.history(), std::nullopt, std::nullopt, mixed.index()},
                    mixedPurged,
                    true});
  // The opposite case: the file under the history's own name is already the new one, and the
  // temporary name holds the old, longer copy. Taking the longer file for the history would bring
  // the dropped packs back.
  states.push_back({"OldCopyOfTheHistoryLeftAtTheEnd",
                    {mixedPurged.history, mixedPurged.index, mixed.history(), std::nullopt},
                    mixedPurged,
                    true});
  // Here the missing index is correct, because the history is a bare header with a count of 0. It
  // must not be taken as a sign that the old copy should be recovered.
  states.push_back({"OldCopyLeftWhenNoPackWasKept",
                    {oldPurged.history, std::nullopt, old.history(), std::nullopt},
                    oldPurged,
                    true});
  return states;
}

std::vector<SweepState> sharedSweepStates() {
  std::vector<SweepState> states;
  const HistoryBuilder mixed = mixedHistory();
  const AreaFiles mixedPurged = keptPacks(mixed, {0, 2, 4});
  const HistoryBuilder old = oldHistory();
  const AreaFiles oldPurged = keptPacks(old, {});
  const HistoryBuilder young = youngHistory();
  const AreaFiles youngPurged = historyAndIndex(young.history(), young.index());

  // Both indexes are written, created where missing, and recovered from their own temporary
  // names.
  const auto shared = [](AreaFiles files, std::optional<std::string> dosIndex,
                         std::optional<std::string> temporaryDosIndex = std::nullopt) {
    // The files come in by value, so the plain area's expectations can be reused after this call.
    // A dosFile index that isn't given stays absent.
    files.dosIndex = std::move(dosIndex);
    files.temporaryDosIndex = std::move(temporaryDosIndex);
    return files;
  };
  // Both indexes describe the same history, so they must hold the same offsets, byte for byte.
  const AreaFiles mixedSharedPurged = shared(mixedPurged, mixedPurged.index);
  states.push_back({"SharedSomePacksOld",
                    shared(historyAndIndex(mixed.history(), mixed.index()), mixed.index()),
                    mixedSharedPurged, false, true});
  // With no pack left, both indexes must be gone, not just the plain area's.
  states.push_back({"SharedEveryPackOld",
                    shared(historyAndIndex(old.history(), old.index()), old.index()),
                    shared(oldPurged, std::nullopt), false, true});
  // The starting files leave the dosFile index unset, yet the expected ones have it: the purge
  // must create it. The next state does the same with the plain index missing.
  states.push_back({"SharedDosIndexMissing", historyAndIndex(mixed.history(), mixed.index()),
                    mixedSharedPurged, false, true});
  states.push_back(
      {"SharedPlainIndexMissing",
       shared({mixed.history(), std::nullopt, std::nullopt, std::nullopt}, mixed.index()),
       mixedSharedPurged, false, true});
  states.push_back(
      {"SharedDosIndexOnlyUnderItsTemporaryName",
       shared(historyAndIndex(mixed.history(), mixed.index()), std::nullopt, mixed.index()),
       mixedSharedPurged, true, true});
  // Three files need recovering, each from its own temporary name, before any pack can be dropped.
  states.push_back({"SharedHistoryAndIndexesOnlyUnderTemporaryNames",
                    shared({std::nullopt, std::nullopt, mixed.history(), mixed.index()},
                           std::nullopt, mixed.index()),
                    mixedSharedPurged, true, true});
  states.push_back(
      {"SharedStrayTemporaryDosIndex",
       shared(historyAndIndex(young.history(), young.index()), young.index(), indexBytes({12})),
       shared(youngPurged, young.index()), true, true});
  return states;
}

SweepState unchangedSweepState() {
  const HistoryBuilder young = youngHistory();
  const AreaFiles files = historyAndIndex(young.history(), young.index());
  return {"NothingToChange", files, files};
}

std::vector<SweepState> everySweepState() {
  std::vector<SweepState> states = sweepStates();
  // The returned vector lives until the loop ends, so its states can be moved out instead of
  // copied.
  for (SweepState& state : sharedSweepStates()) states.push_back(std::move(state));
  return states;
}

const SweepState& sweepStateNamed(const std::string& name) {
  // Built once, at the first call, and not changed afterwards, so the returned reference stays
  // valid for later callers.
  static const std::vector<SweepState> states = everySweepState();
  for (const SweepState& state : states) {
    if (state.name == name) return state;
  }
  throw std::runtime_error("no sweep state " + name);
}

::testing::AssertionResult holdsTheHistory(const SweepState& state, const AreaFiles& files) {
  // The contents the purge starts from: the file under the history's own name wins, and the
  // temporary one counts only when that is absent. A state must have one of the two; with neither,
  // a missing history would compare equal to a missing original.
  const std::optional<std::string>& old =
      state.before.history ? state.before.history : state.before.temporaryHistory;
  const bool inPlace =
      files.history && (files.history == old || files.history == state.purged.history);
  // Accepted only when the state began without a history under its own name. If it had one, a
  // moment without it counts as a loss, even if the temporary name holds all the bytes.
  const bool notYetRecovered =
      !state.before.history && !files.history && files.temporaryHistory == old;
  if (inPlace || notYetRecovered) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the history is lost:" << ::testing::PrintToString(files);
}

::testing::AssertionResult holdsThePurgedHistory(const SweepState& state, const AreaFiles& files) {
  // A leftover must equal a whole file the area had before, under either name. A half-written new
  // copy fails, and so does a temporary file whose two earlier names were both absent, since a
  // present value never equals an absent one.
  const auto absentOrOld = [](const std::optional<std::string>& left,
                              const std::optional<std::string>& underItsName,
                              const std::optional<std::string>& underTheTemporaryName) {
    return !left || left == underItsName || left == underTheTemporaryName;
  };
  // The comparison covers absence too: when the state expects no index, an index file of any
  // content fails. For an unshared state the dosFile index must likewise be absent.
  if (files.history == state.purged.history && files.index == state.purged.index &&
      files.dosIndex == state.purged.dosIndex &&
      absentOrOld(files.temporaryHistory, state.before.history, state.before.temporaryHistory) &&
      absentOrOld(files.temporaryIndex, state.before.index, state.before.temporaryIndex) &&
      absentOrOld(files.temporaryDosIndex, state.before.dosIndex, state.before.temporaryDosIndex)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "not what the purge reported:" << ::testing::PrintToString(files);
}

bool SweepFileNames::contains(const std::string& name) const {
  return name == history || name == index || name == temporaryHistory || name == temporaryIndex ||
         name == dosIndex || name == temporaryDosIndex;
}

// For fido.sweep the area's own files are fido.sweep.dup, fido.sweep.dup.index and those two with
// .tmp added. The dosFile area shares the .dup file but has fido.sweep.idx and fido.sweep.idx.tmp.
// The values follow the order of the struct's fields.
SweepFileNames sweepFileNames(const std::string& namePart) {
  const std::string history = namePart + ".dup";
  return SweepFileNames{history,           history + ".index",
                        history + ".tmp",  history + ".index.tmp",
                        namePart + ".idx", namePart + ".idx.tmp"};
}

namespace {

// Each of the six names with the member of AreaFiles it holds.
using NamedFile = std::pair<const std::string*, std::optional<std::string> AreaFiles::*>;
// Lets reading and writing go through one table, so they can't disagree about which name holds
// which field. The pairs point into the names passed in, which must outlive the array.
std::array<NamedFile, 6> namedFiles(const SweepFileNames& names) {
  return {{{&names.history, &AreaFiles::history},
           {&names.index, &AreaFiles::index},
           {&names.temporaryHistory, &AreaFiles::temporaryHistory},
           {&names.temporaryIndex, &AreaFiles::temporaryIndex},
           {&names.dosIndex, &AreaFiles::dosIndex},
           {&names.temporaryDosIndex, &AreaFiles::temporaryDosIndex}}};
}

}  // namespace

void putAreaFiles(const std::string& directory, const SweepFileNames& names,
                  const AreaFiles& files) {
  for (const auto& [name, member] : namedFiles(names)) {
    const std::optional<std::string>& contents = files.*member;
    if (!contents) continue;
    std::ofstream out(directory + "/" + *name, std::ios::binary | std::ios::trunc);
    out.write(contents->data(), static_cast<std::streamsize>(contents->size()));
    if (!out) throw std::runtime_error("cannot write " + directory + "/" + *name);
  }
}

AreaFiles readAreaFiles(const std::string& directory, const SweepFileNames& names) {
  AreaFiles files;
  for (const auto& [name, member] : namedFiles(names)) {
    const std::string path = directory + "/" + *name;
    // A missing file leaves its field unset, while an empty one gives an empty string, so a
    // comparison with the expected files tells the two apart.
    if (pathExists(path)) files.*member = readWholeFile(path);
  }
  return files;
}

Area sweepAreaNamed(const std::string& namePart, bool dosFile) {
  Area area;
  area.areaName = dosFile ? "dos." + namePart : namePart;
  area.dupeCheck = DupeCheck::move;
  area.dupeHistory = kSweepDays;
  if (dosFile) {
    area.dosFile = true;
    // The name is upper-cased behind a DOS path, as in C:\MSG\FIDO.SWEEP, while the dupe files are
    // looked for in lower case. A name part with capitals would therefore not lead both areas to
    // the same history.
    std::string fileName = "C:\\MSG\\";
    for (char c : namePart)
      fileName += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    area.fileName = fileName;
  }
  return area;
}

SweepArea::SweepArea(ScratchReach reach)
    : temp_(reach == ScratchReach::everyone ? std::make_unique<ReachableDir>()
                                            : std::make_unique<TempDir>()),
      names_(sweepFileNames(kNamePart)),
      area_(sweepAreaNamed(kNamePart)),
      dosArea_(sweepAreaNamed(kNamePart, true)) {
  temp_->makeDirectory("dupes");
  // Spelled as a configuration may have it, with a backslash at the end. Code that goes to the
  // disk directly uses directory(), which gives the same place as the file system names it.
  config_.dupeHistoryDir = temp_->path() + "/dupes\\";
}

void SweepArea::put(const AreaFiles& files) const {
  // Writing skips absent files and leaves what is there, so without this clearing a file of the
  // previous state would survive and pass for a leftover of the new one.
  for (const auto& entry : std::filesystem::directory_iterator(directory())) {
    std::filesystem::remove_all(entry.path());
  }
  putAreaFiles(directory(), names_, files);
}

AreaFiles SweepArea::read() const { return readAreaFiles(directory(), names_); }

// Catches files a purge creates under a name nobody expects, which reading the six known names
// would miss. The order is whatever the file system gives.
std::vector<std::string> SweepArea::strangers() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory())) {
    const std::string name = entry.path().filename().string();
    if (!names_.contains(name)) names.push_back(name);
  }
  return names;
}

SweepArea::Paths SweepArea::paths() const {
  const std::string in = directory() + "/";
  return Paths{in + names_.history, in + names_.index, in + names_.temporaryHistory,
               in + names_.temporaryIndex};
}

PurgeResult SweepArea::purge(std::vector<HostCall>* calls, PurgeMode mode,
                             std::optional<std::chrono::milliseconds> lockWait) const {
  // A new host for each purge, with no failure set, so nothing carries over from an earlier run.
  FaultHost host(posixHost());
  host.setNow(kSweepNow);
  if (calls != nullptr) {
    calls->clear();
    // Recorded before the call is made, so a call that fails is in the list too. Entry 0 is the
    // first host call of the purge.
    host.setBeforeCall([calls](HostCall kind, int) { calls->push_back(kind); });
  }
  return purgeThrough(host, mode, lockWait);
}

PurgeResult SweepArea::purgeThrough(Host& host, PurgeMode mode,
                                    std::optional<std::chrono::milliseconds> lockWait) const {
  // The host's clock and failures are left as the caller set them, so a caller must set the time
  // itself for the packs' ages to come out as planned.
  if (!shared_) return purgeArea(host, config_, area_, PurgeOptions{mode, std::nullopt, lockWait});
  // The shared purge works on a directory opened through the same host, so opening it counts among
  // the host's calls and can fail like them. It stays open until the purge has returned.
  std::unique_ptr<Directory> directory = openDupeDirectory(host, *config_.dupeHistoryDir);
  return purgeSharedHistory(host, *directory, {&area_, &dosArea_},
                            PurgeOptions{mode, std::nullopt, lockWait});
}

}  // namespace histsweep::testing
