// Dupe checking at the size of a busy echo area, against a std::set baseline:
//   dupe_check make <directory> [entries]   writes <directory>/bench.area.dup and its index
//   dupe_check tree <directory> [messages]  loads the history into the entry tree, then checks
//                                           the messages (half known, half new)
//   dupe_check set <directory> [messages]   the same work with a std::set of four std::string
//                                           under the same comparison
// Each run prints its seconds and the heap the structure holds at the end (bytes in use after
// minus before, malloc's own accounting included), so that runs in separate processes compare.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "dupes/dupe_file.h"
#include "dupes/dupe_file_names.h"
#include "dupes/dupe_recording.h"
#include "platform/buffered_file.h"
#include "platform/posix_host.h"

namespace histsweep::bench {
namespace {

constexpr int kEntriesPerPack = 1000;

// The identity of message number i: the lengths of a real echo area's names, subjects and
// MSGIDs.
struct Identity {
  std::string fromName, toName, subject, msgId;
};

Identity identity(long i) {
  char from[32];
  char subject[64];
  char msgId[40];
  std::snprintf(from, sizeof from, "Sysop Number %ld", i % 4999);
  std::snprintf(subject, sizeof subject, "Re: thread about topic %ld", (i * 7919) % 100003);
  std::snprintf(msgId, sizeof msgId, "2:%ld/%ld %08lx", 5000 + i % 97, i % 1013, i * 2654435761L);
  return Identity{from, i % 3 == 0 ? "All" : "Joe Sysop", subject, msgId};
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Setting {
  explicit Setting(const std::string& directory) {
    config.dupeHistoryDir = directory + "\\";
    area.areaName = "bench.area";
    area.dupeCheck = DupeCheck::move;
  }
  Config config;
  Area area;
};

int make(const std::string& directory, long entries) {
  Setting setting(directory);
  const std::string path = *dupeFileName(setting.config, setting.area);
  Host& host = posixHost();
  host.removeFile(path);
  host.removeFile(*dupeIndexFileName(setting.config, setting.area));
  for (long first = 0; first < entries; first += kEntriesPerPack) {
    std::vector<DupeEntry> pack;
    for (long i = first; i < std::min(entries, first + kEntriesPerPack); ++i) {
      const Identity id = identity(i);
      pack.emplace_back(id.fromName, id.toName, id.subject, id.msgId);
    }
    std::sort(pack.begin(), pack.end(),
              [](const DupeEntry& a, const DupeEntry& b) { return compareDupeEntries(a, b) < 0; });
    std::vector<const DupeEntry*> pointers;
    for (const DupeEntry& entry : pack) pointers.push_back(&entry);
    const int result = first == 0
                           ? createDupeFile(host, setting.config, setting.area, path, pointers)
                           : appendDupePack(host, setting.config, setting.area, path, pointers);
    if (result != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

// The message texts to check: every second one is known from the history.
std::vector<Identity> messages(long count) {
  std::vector<Identity> list;
  list.reserve(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) list.push_back(identity(i % 2 == 0 ? i : 10'000'000 + i));
  return list;
}

int runTree(const std::string& directory, const std::vector<Identity>& toCheck) {
  Setting setting(directory);
  DupeRecorder recorder{posixHost(), setting.config, nullptr};
  const std::size_t before = heapInUse();
  const auto start = std::chrono::steady_clock::now();
  AreaDupes dupes;
  long dupeCount = 0;
  std::string text;
  for (const Identity& id : toCheck) {
    text = "\x01MSGID: " + id.msgId + "\rThe body of the message.\r";
    dupeCount += checkDupe(recorder, setting.area, dupes,
                           DupeMessage{id.fromName, id.toName, id.subject, text}) == 0;
  }
  const double elapsed = seconds(start);
  std::printf("tree %.3f s, %.1f MiB held, %zu loaded, %ld dupes\n", elapsed,
              static_cast<double>(heapInUse() - before) / (1 << 20), avlCount(*dupes.loadedDupes),
              dupeCount);
  return 0;
}

// The baseline: the same file read into a std::set of four strings, the same kludge found, the
// same comparison.
struct Strings {
  std::string fromName, toName, subject;
  std::optional<std::string> msgId;
};

struct ByIdentity {
  bool operator()(const Strings& a, const Strings& b) const {
    if (int order = a.fromName.compare(b.fromName)) return order < 0;
    if (int order = a.toName.compare(b.toName)) return order < 0;
    if (int order = a.subject.compare(b.subject)) return order < 0;
    if (!a.msgId || !b.msgId) return false;
    return a.msgId->compare(*b.msgId) < 0;
  }
};

void loadIntoSet(const std::string& path, std::set<Strings, ByIdentity>& loaded) {
  std::unique_ptr<File> file;
  if (!posixHost().openFile(path, FileMode::read, &file).isOk()) return;
  std::uint64_t size = 0;
  DupeHeader header;
  if (!file->size(&size).isOk() || !readDupeHeader(*file, size, path, &header).isOk()) return;
  BufferedReader reader(*file, header.headerSize);
  std::uint8_t packHeader[kDupePackHeaderSize];
  std::size_t got = 0;
  while (reader.read(packHeader, sizeof packHeader, &got).isOk() && got == sizeof packHeader) {
    reader.skip(header.packHeaderSize - kDupePackHeaderSize);
    const DupePack pack = decodePackHeader(packHeader);
    for (std::uint32_t i = 0; i < pack.entryCount; ++i) {
      std::string fields[4];
      for (std::string& field : fields) {
        std::uint8_t length = 0;
        if (!reader.read(&length, 1, &got).isOk() || got != 1) return;
        field.resize(length);
        if (!reader.read(field.data(), length, &got).isOk() || got != length) return;
      }
      Strings entry{std::move(fields[0]), std::move(fields[1]), std::move(fields[2]),
                    std::move(fields[3])};
      auto found = loaded.find(entry);
      if (found != loaded.end()) loaded.erase(found);  // the copy read last is held
      loaded.insert(std::move(entry));
    }
  }
}

int runSet(const std::string& directory, const std::vector<Identity>& toCheck) {
  Setting setting(directory);
  const std::size_t before = heapInUse();
  const auto start = std::chrono::steady_clock::now();
  std::set<Strings, ByIdentity> loaded;
  std::set<Strings, ByIdentity> fresh;
  bool read = false;
  long dupeCount = 0;
  std::string text;
  for (const Identity& id : toCheck) {
    text = "\x01MSGID: " + id.msgId + "\rThe body of the message.\r";
    const std::optional<std::string> kludge = getKludge(text, "MSGID:");
    if (!kludge) continue;
    if (!read) {
      loadIntoSet(*dupeFileName(setting.config, setting.area), loaded);
      read = true;
    }
    auto cut = [](const std::string& s) { return s.substr(0, 255); };
    Strings entry{cut(id.fromName), cut(id.toName), cut(id.subject),
                  kludge->size() > 7 ? cut(kludge->substr(7)) : std::string()};
    if (loaded.count(entry) != 0 || fresh.count(entry) != 0) {
      ++dupeCount;
      continue;
    }
    fresh.insert(std::move(entry));
  }
  const double elapsed = seconds(start);
  std::printf("set  %.3f s, %.1f MiB held, %zu loaded, %ld dupes\n", elapsed,
              static_cast<double>(heapInUse() - before) / (1 << 20), loaded.size(), dupeCount);
  return 0;
}

}  // namespace
}  // namespace histsweep::bench

int main(int argc, char** argv) {
  using namespace histsweep::bench;
  if (argc < 3) {
    std::fprintf(stderr, "usage: dupe_check make|tree|set <directory> [count]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::string directory = argv[2];
  const long count = argc > 3 ? std::atol(argv[3]) : 1'000'000;
  if (mode == "make") return make(directory, count);
  const std::vector<Identity> toCheck = messages(count);
  if (mode == "tree") return runTree(directory, toCheck);
  if (mode == "set") return runSet(directory, toCheck);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
