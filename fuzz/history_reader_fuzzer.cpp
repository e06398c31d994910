// Arbitrary bytes as a dupe history file, read with readDupeFile from memory. The entries it
// delivers must be exactly the whole entries of the packs, in file order, each with the bytes
// the file holds; a history whose header cannot be understood yields none.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dupes/dupe_file.h"
#include "history_layout.h"
#include "memory_host.h"

namespace {

using histsweep::fuzzing::ByteRange;

[[noreturn]] void violation(const char* what, std::size_t entry) {
  std::fprintf(stderr, "history reader: %s (entry %zu)\n", what, entry);
  std::abort();
}

// The four strings of a stored entry that starts at `stored`.
std::vector<std::string_view> storedStrings(std::string_view stored) {
  std::vector<std::string_view> strings;
  std::size_t position = 0;
  for (int i = 0; i < 4 && position < stored.size(); ++i) {
    const std::size_t length = static_cast<std::uint8_t>(stored[position]);
    strings.push_back(stored.substr(position + 1, length));
    position += 1 + length;
  }
  return strings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view history(reinterpret_cast<const char*>(data), size);
  std::vector<ByteRange> expected;
  for (const auto& pack : histsweep::fuzzing::layOutHistory(history).packs) {
    expected.insert(expected.end(), pack.entries.begin(), pack.entries.end());
  }

  histsweep::fuzzing::MemoryFile file(std::make_shared<std::string>(history),
                                      histsweep::FileId{1, 1}, false, false);
  std::size_t delivered = 0;
  const histsweep::Status status = histsweep::readDupeFile(file, [&](histsweep::DupeEntry entry) {
    if (delivered >= expected.size()) violation("more entries than the file holds", delivered);
    const ByteRange range = expected[delivered];
    const std::string_view stored(reinterpret_cast<const char*>(entry.stored()),
                                  entry.storedSize());
    if (stored != history.substr(range.begin, range.size())) {
      violation("an entry differs from its bytes in the file", delivered);
    }
    const std::vector<std::string_view> strings = storedStrings(stored);
    if (strings.size() != 4 || entry.fromName() != strings[0] || entry.toName() != strings[1] ||
        entry.subject() != strings[2] || entry.msgId() != strings[3]) {
      violation("an entry's strings differ from its stored form", delivered);
    }
    ++delivered;
  });
  if (!status.isOk()) violation("a file in memory could not be read", delivered);
  if (delivered != expected.size()) violation("entries of the file were not delivered", delivered);
  return 0;
}
