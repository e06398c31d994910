// Writes the seed corpora of the fuzz targets from the test fixtures; run once, the corpora
// are kept in fuzz/corpus/. Usage: make_seed_corpus <source directory> <corpus directory>
//
// config_reader_fuzzer: the configuration of every whole-program case and of the example, with
//   the case's *.cfg files appended as f1, f2, ... after "#@file" lines and their includes
//   renamed to match.
// history_reader_fuzzer: small histories written with the test suite's history builder.
// purge_fuzzer: the same histories, each behind two bytes giving the length of its index
//   (0xFFFF for none) and the index.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/history_builder.h"
#include "support/replace_all.h"

namespace {

namespace fs = std::filesystem;
using histsweep::testing::entryBytes;
using histsweep::testing::HistoryBuilder;
using histsweep::testing::indexBytes;
using histsweep::testing::replaceAll;
using histsweep::testing::TestEntry;
using histsweep::testing::uint16Bytes;

// The purge fuzzer's clock and age limit (3 days).
constexpr std::uint32_t kNow = 1700000000;
constexpr std::uint32_t kDay = 86400;
// Stands in the length field for a missing index, so a real index must be shorter than 65535
// bytes.
constexpr std::uint16_t kNoIndex = 0xFFFF;

// A file that cannot be opened reads as an empty string, without a message.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) {
    std::cerr << "cannot write " << path << "\n";
    std::exit(1);
  }
}

// The configuration in `directory` and its *.cfg files as one input of the config reader.
std::string configInput(const fs::path& directory) {
  std::vector<std::string> included;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.path().extension() == ".cfg") included.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order; sorting gives each file the same f-number on every
  // run.
  std::sort(included.begin(), included.end());
  // The configuration is part 0, so the file at included[j] becomes part j + 1, the number the
  // reader's fuzz target gives it when it cuts the input apart.
  std::vector<std::string> parts{readFile(directory / "config")};
  for (const std::string& name : included) parts.push_back(readFile(directory / name));
  std::string input;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string part = parts[i];
    for (std::size_t j = 0; j < included.size(); ++j) {
      // With a.cfg and b.cfg present, "include b.cfg" becomes "include f2". Every part is
      // rewritten, so includes between the *.cfg files keep working too.
      part = replaceAll(part, "include " + included[j], "include f" + std::to_string(j + 1));
    }
    // The line breaks belong to the marker and are cut out with it, so each part comes back with
    // exactly its own bytes.
    if (i > 0) input += "\n#@file\n";
    input += part;
  }
  return input;
}

// The number sets the entries of one pack apart, the tag those of different packs.
std::vector<TestEntry> entries(int count, const std::string& tag) {
  std::vector<TestEntry> made;
  for (int i = 0; i < count; ++i) {
    made.push_back(TestEntry{"Sender " + std::to_string(i), "All", "Subject " + tag,
                             std::to_string(i) + "@2:5020/1 " + tag});
  }
  return made;
}

struct History {
  // Also the seed's file name in both corpora; a second history of the same name would overwrite
  // the first.
  std::string name;
  std::string bytes;
  std::optional<std::string> index;  // none: no index file
};

// Histories whose bytes and index come from one builder go through `add`; those with altered bytes
// or an index of their own are pushed directly.
std::vector<History> histories() {
  const auto daysAgo = [](std::uint32_t days) { return kNow - days * kDay; };
  std::vector<History> made;
  const auto add = [&](std::string name, const HistoryBuilder& builder) {
    made.push_back(History{std::move(name), builder.history(), builder.index()});
  };

  add("header-only", HistoryBuilder());
  add("worked-example", HistoryBuilder().pack(daysAgo(1), {TestEntry{"abc", "", "x", std::nullopt},
                                                           TestEntry{"abd", "", "", "1@2"}}));
  // Three packs past the three-day limit, then two within it.
  add("five-packs", HistoryBuilder()
                        .pack(daysAgo(10), entries(2, "a"))
                        .pack(daysAgo(6), entries(1, "b"))
                        .pack(daysAgo(4), entries(3, "c"))
                        .pack(daysAgo(2), entries(2, "d"))
                        .pack(daysAgo(0), entries(1, "e")));
  add("all-old",
      HistoryBuilder().pack(daysAgo(9), entries(2, "a")).pack(daysAgo(5), entries(1, "b")));
  add("from-the-future", HistoryBuilder().pack(kNow + kDay, entries(1, "f")).pack(daysAgo(7), {}));
  // The two packs are 259200 and 259199 seconds old, exactly the limit and one second less.
  add("at-the-limit", HistoryBuilder()
                          .pack(kNow - 3 * kDay, entries(1, "x"))
                          .pack(kNow - 3 * kDay + 1, entries(1, "y")));
  add("long-headers",
      HistoryBuilder(20, 13).pack(daysAgo(8), entries(1, "a")).pack(daysAgo(1), entries(2, "b")));
  add("wrong-pack-count", HistoryBuilder().pack(daysAgo(1), entries(1, "a")).packCount(7));
  add("empty-packs",
      HistoryBuilder().pack(daysAgo(1), {}).pack(daysAgo(6), {}).pack(daysAgo(2), {}));
  // 255 is the longest string that a one-byte length can describe.
  add("longest-strings",
      HistoryBuilder().pack(daysAgo(1), {TestEntry{std::string(255, 'f'), std::string(255, 't'),
                                                   std::string(255, 's'), std::string(255, 'm')}}));
  // The count promises a million entries but the bytes of only one follow, so a reader has to stop
  // at the end of the file and not rely on the count.
  add("count-beyond-the-end",
      HistoryBuilder().rawPack(1000000, daysAgo(1), entryBytes(entries(1, "a")[0])));

  // The second pack claims two entries. After the first comes a length byte of 5 with only two
  // characters behind it. The literal is split there because "\x05ab" would be read as a single
  // hex escape.
  HistoryBuilder cutEntry;
  cutEntry.pack(daysAgo(6), entries(1, "a"))
      .rawPack(2, daysAgo(1),
               entryBytes(entries(2, "b")[0]) +
                   "\x05"
                   "ab");
  add("entry-cut-short", cutEntry);

  const HistoryBuilder twoPacks =
      HistoryBuilder().pack(daysAgo(5), entries(1, "a")).pack(daysAgo(1), entries(1, "b"));
  // Three bytes are too few for a pack header. The explicit length keeps the zero bytes, at which
  // a plain C string would end.
  made.push_back(History{"pack-header-cut-short",
                         twoPacks.history() + std::string("\x02\x00\x00", 3), twoPacks.index()});
  // Three offsets for a history of two packs.
  made.push_back(History{"stale-index", twoPacks.history(), indexBytes({12, 40, 99})});
  made.push_back(History{"no-index", twoPacks.history(), std::nullopt});

  std::string shortHeader = HistoryBuilder().pack(daysAgo(1), entries(1, "a")).history();
  // Byte 0 is the low byte of the header size; 11 is one below the smallest that layOutHistory
  // accepts.
  shortHeader[0] = 11;
  made.push_back(History{"header-too-short", shortHeader, indexBytes({12})});
  std::string shortPackHeaders = HistoryBuilder().pack(daysAgo(1), entries(1, "a")).history();
  // Byte 4 is the low byte of the pack header size; 8 is one too small to hold the count and the
  // creation time.
  shortPackHeaders[4] = 8;
  made.push_back(History{"pack-header-too-short", shortPackHeaders, indexBytes({12})});
  // Claims a header of 200 bytes in a file of 12.
  made.push_back(History{"header-beyond-the-end", uint16Bytes(200) + std::string(10, '\0'),
                         indexBytes({200})});
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_seed_corpus <source directory> <corpus directory>\n";
    return 2;
  }
  const fs::path source = argv[1];
  const fs::path corpus = argv[2];
  // The directories must exist before the first writeFile, since opening a stream for writing does
  // not create them.
  for (const char* target : {"config_reader_fuzzer", "history_reader_fuzzer", "purge_fuzzer"}) {
    fs::create_directories(corpus / target);
  }

  for (const auto& entry : fs::directory_iterator(source / "tests/cli/cases")) {
    // A case without a configuration gives no seed; the others are named after their case
    // directory.
    if (fs::exists(entry.path() / "input/config")) {
      writeFile(corpus / "config_reader_fuzzer" / entry.path().filename(),
                configInput(entry.path() / "input"));
    }
  }
  writeFile(corpus / "config_reader_fuzzer/example", configInput(source / "examples"));

  for (const History& history : histories()) {
    writeFile(corpus / "history_reader_fuzzer" / history.name, history.bytes);
    // A missing index gets 0xFFFF and an empty one 0, so the two stay distinct although neither
    // adds index bytes.
    const std::uint16_t indexLength =
        history.index ? static_cast<std::uint16_t>(history.index->size()) : kNoIndex;
    // The history comes last and needs no length of its own: it is whatever follows the index.
    writeFile(corpus / "purge_fuzzer" / history.name,
              uint16Bytes(indexLength) + history.index.value_or("") + history.bytes);
  }
  return 0;
}
