// Dupe history and index files built byte by byte for tests, independently of the code that
// writes them: header, packs with chosen creation times and entries, and the index of the
// packs' true positions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace histsweep::testing {

struct TestEntry {
  std::string fromName;
  std::string toName;
  std::string subject;
  std::optional<std::string> msgId;
};

// The stored form of an entry: four strings, each a length byte and its bytes.
std::string entryBytes(const TestEntry& entry);
std::string uint16Bytes(std::uint16_t value);
std::string uint32Bytes(std::uint32_t value);
// An index file listing `offsets`.
std::string indexBytes(const std::vector<std::uint32_t>& offsets);

class HistoryBuilder {
 public:
  // A header of `headerSize` bytes (the bytes after the first 12 are 0xEE, so that a test sees
  // them survive) with pack headers of `packHeaderSize` bytes (extra bytes 0xDD).
  explicit HistoryBuilder(std::uint16_t headerSize = 12, std::uint32_t packHeaderSize = 9);

  // A pack created at `created` holding `entries`.
  HistoryBuilder& pack(std::uint32_t created, const std::vector<TestEntry>& entries);
  // A pack with `count` entries of about `entrySize` bytes each.
  HistoryBuilder& packOfSize(std::uint32_t created, int count, int entrySize = 40);
  // A pack whose header claims `entryCount` and whose entries are `entries` as they are.
  HistoryBuilder& rawPack(std::uint32_t entryCount, std::uint32_t created,
                          const std::string& entries);
  // The packCount written in the header; by default the number of packs.
  HistoryBuilder& packCount(std::uint32_t count);

  std::string history() const;
  // Where each pack begins.
  std::vector<std::uint32_t> offsets() const;
  std::string index() const { return indexBytes(offsets()); }
  // The bytes of pack i, its header included.
  const std::string& packBytes(std::size_t i) const { return packs_.at(i); }
  std::string header() const;

 private:
  std::uint16_t headerSize_;
  std::uint32_t packHeaderSize_;
  std::optional<std::uint32_t> packCount_;
  std::vector<std::string> packs_;
};

}  // namespace histsweep::testing
