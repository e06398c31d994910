/*
 * Builds the bytes of a history file in memory, with its numbers little-endian. Each pack call
 * appends one finished string, header and entries together, to `packs_` and returns the builder,
 * so that calls chain. The file header is made only when asked for, so its pack count follows the
 * packs added so far, and history() and offsets() walk the same list, which keeps the index in
 * step with the bytes.
 */
#include "support/history_builder.h"

namespace histsweep::testing {

std::string uint16Bytes(std::uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string uint32Bytes(std::uint32_t value) {
  std::string bytes;
  // Lowest byte first: 0x01020304 gives 04 03 02 01, the cast keeping the low eight bits of each
  // shift.
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(value >> shift));
  return bytes;
}

std::string entryBytes(const TestEntry& entry) {
  std::string bytes;
  for (const std::string& text :
       {entry.fromName, entry.toName, entry.subject, entry.msgId.value_or("")}) {
    bytes.push_back(static_cast<char>(text.size()));
    bytes += text;
  }
  return bytes;
}

std::string indexBytes(const std::vector<std::uint32_t>& offsets) {
  std::string bytes;
  for (std::uint32_t offset : offsets) bytes += uint32Bytes(offset);
  return bytes;
}

HistoryBuilder::HistoryBuilder(std::uint16_t headerSize, std::uint32_t packHeaderSize)
    : headerSize_(headerSize), packHeaderSize_(packHeaderSize) {}

HistoryBuilder& HistoryBuilder::pack(std::uint32_t created, const std::vector<TestEntry>& entries) {
  std::string bytes;
  for (const TestEntry& entry : entries) bytes += entryBytes(entry);
  return rawPack(static_cast<std::uint32_t>(entries.size()), created, bytes);
}

HistoryBuilder& HistoryBuilder::packOfSize(std::uint32_t created, int count, int entrySize) {
  std::vector<TestEntry> entries;
  // Four length bytes come off and three texts share the rest: 40 gives (40 - 4) / 3 = 12
  // characters, used for two texts, while the first name and the msgId keep lengths of their own.
  const int textSize = entrySize > 12 ? (entrySize - 4) / 3 : 1;
  for (int i = 0; i < count; ++i) {
    // packs_.size() is this pack's own index until it is added, so two packs made here share no
    // msgId.
    const std::string number = std::to_string(packs_.size()) + "." + std::to_string(i);
    entries.push_back(TestEntry{"From " + number, std::string(textSize, 't'),
                                std::string(textSize, 's'), number + "@msgid"});
  }
  return pack(created, entries);
}

HistoryBuilder& HistoryBuilder::rawPack(std::uint32_t entryCount, std::uint32_t created,
                                        const std::string& entries) {
  std::string bytes = uint32Bytes(entryCount) + '\x04' + uint32Bytes(created);
  // The count, the 0x04 byte and the time take 4 + 1 + 4 = 9 bytes; filler makes up the rest.
  bytes += std::string(packHeaderSize_ - 9, '\xDD');
  packs_.push_back(bytes + entries);
  return *this;
}

HistoryBuilder& HistoryBuilder::packCount(std::uint32_t count) {
  packCount_ = count;
  return *this;
}

std::string HistoryBuilder::header() const {
  std::string bytes = uint16Bytes(headerSize_) + '\x00' + '\x02' + uint32Bytes(packHeaderSize_) +
                      uint32Bytes(packCount_.value_or(static_cast<std::uint32_t>(packs_.size())));
  if (headerSize_ > 12) bytes += std::string(headerSize_ - 12, '\xEE');
  return bytes;
}

std::string HistoryBuilder::history() const {
  std::string bytes = header();
  for (const std::string& pack : packs_) bytes += pack;
  return bytes;
}

std::vector<std::uint32_t> HistoryBuilder::offsets() const {
  std::vector<std::uint32_t> offsets;
  // header() writes its 12 fixed bytes even for a smaller headerSize_, so the first pack never
  // begins before 12.
  std::uint32_t position = headerSize_ > 12 ? headerSize_ : 12;
  for (const std::string& pack : packs_) {
    offsets.push_back(position);
    position += static_cast<std::uint32_t>(pack.size());
  }
  return offsets;
}

}  // namespace histsweep::testing
