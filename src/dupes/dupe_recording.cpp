/*
 * Decides whether a message is a dupe and saves the identities that are not. checkDupe takes the
 * MSGID from the message text, loads the area's history on first need and looks the identity up in
 * the loaded and the new tree. New identities gather in memory until saveNewDupes hands them to
 * addDupePack, so it has to run before freeAreaDupes, which discards them.
 */
#include "dupes/dupe_recording.h"

#include <vector>

#include "dupes/dupe_file.h"
#include "dupes/dupe_file_names.h"

namespace histsweep {
namespace {

constexpr std::string_view kMsgIdKludge = "MSGID:";
// "MSGID:" and the blank after it come before the MSGID's value.
constexpr std::size_t kMsgIdValueStart = 7;
constexpr char kKludgeStart = '\x01';
constexpr char kCarriageReturn = '\r';

int compare(const DupeEntry& a, const DupeEntry& b) { return compareDupeEntries(a, b); }

void release(DupeEntry&& entry) { freeDupeEntry(std::move(entry)); }

}  // namespace

// The entry is moved into a local, whose destruction at the return releases it; the caller's
// object is left moved from.
int freeDupeEntry(DupeEntry&& entry) {
  DupeEntry released(std::move(entry));
  return 1;
}

std::optional<std::string> getKludge(std::optional<std::string_view> text, std::string_view name) {
  if (!text) return std::nullopt;
  const std::size_t start = text->find(name);
  // Testing for 0 first keeps start - 1 from wrapping when the name opens the text.
  if (start == std::string_view::npos || start == 0 || (*text)[start - 1] != kKludgeStart) {
    return std::nullopt;
  }
  const std::size_t end = text->find(kCarriageReturn, start);
  // Without a carriage return npos is passed on as the length, which takes the rest of the text.
  return std::string(text->substr(start, end == std::string_view::npos ? end : end - start));
}

DupeTree loadAreaDupes(const DupeRecorder& recorder, const Area& area) {
  const std::string areaName = area.areaName.value_or("");
  writeLog(recorder.log, '2', "Reading dupes of %s.", areaName.c_str());
  DupeTree tree;
  const std::optional<std::string> path = dupeFileName(recorder.config, area);
  std::unique_ptr<File> file;
  if (!path || !recorder.host.openFile(*path, FileMode::read, &file).isOk()) {
    writeLog(recorder.log, '2', "Error reading dupes.");
    return tree;
  }
  // An identity that stands in several packs is held once, as the copy read last.
  const Status status = readDupeFile(
      *file, [&](DupeEntry entry) { avlInsert(tree, compare, std::move(entry), release); });
  // Entries delivered before the failure stay in the tree and still count as known.
  if (!status.isOk()) writeLog(recorder.log, '2', "Error reading dupes.");
  return tree;
}

int isKnownDupe(const AreaDupes& dupes, const DupeEntry& entry) {
  if (avlFind(*dupes.loadedDupes, compare, entry) != nullptr) return 1;
  return avlFind(*dupes.newDupes, compare, entry) != nullptr ? 1 : 0;
}

int checkDupe(const DupeRecorder& recorder, const Area& area, AreaDupes& dupes,
              const DupeMessage& message) {
  if (area.dupeCheck == DupeCheck::off) return 1;
  const std::optional<std::string> kludge = getKludge(message.text, kMsgIdKludge);
  if (!kludge) return 1;
  // The tree is set even when loading fails, so the file is not tried again for each message.
  if (!dupes.loadedDupes) dupes.loadedDupes.emplace(loadAreaDupes(recorder, area));
  if (!dupes.newDupes) dupes.newDupes.emplace();

  // "MSGID: 1@2" gives "1@2". A bare "MSGID:" has 6 characters, and substr(7) on it would throw,
  // so it gives an empty msgId.
  const std::string_view msgId = kludge->size() > kMsgIdValueStart
                                     ? std::string_view(*kludge).substr(kMsgIdValueStart)
                                     : std::string_view();
  DupeEntry entry(message.fromName, message.toName, message.subject, msgId);
  if (isKnownDupe(dupes, entry) == 1) {
    freeDupeEntry(std::move(entry));
    return 0;
  }
  // Only the new tree grows, so a repeat later in the run is found there and the saved pack holds
  // nothing already loaded.
  avlInsert(*dupes.newDupes, compare, std::move(entry), release);
  return 1;
}

int saveNewDupes(const DupeRecorder& recorder, const Area& area, const AreaDupes& dupes) {
  if (!dupes.newDupes || avlCount(*dupes.newDupes) == 0) return 0;
  const std::optional<std::string> path = dupeFileName(recorder.config, area);
  if (!path) return 1;
  std::vector<const DupeEntry*> entries;
  entries.reserve(avlCount(*dupes.newDupes));
  avlWalk(*dupes.newDupes, [&](const DupeEntry& entry) {
    // These pointers borrow from the tree, which must stay unchanged until addDupePack returns.
    // The pack takes the order of the walk.
    entries.push_back(&entry);
    return 1;
  });
  // A second call without freeAreaDupes between would add the same identities as another pack.
  return addDupePack(recorder.host, recorder.config, area, *path, entries);
}

void freeAreaDupes(AreaDupes& dupes) {
  if (dupes.loadedDupes) avlFree(*dupes.loadedDupes, release);
  // An empty tree left in place would keep checkDupe from reading the history again.
  dupes.loadedDupes.reset();
  if (dupes.newDupes) avlFree(*dupes.newDupes, release);
  dupes.newDupes.reset();
}

}  // namespace histsweep
