/*
 * Packs one message's strings into a single buffer and reads them back by walking its length
 * bytes. The constructor cuts and packs fresh strings, while fromStored copies bytes already in
 * file form. In both cases a presence byte for the MSGID ends the buffer, and it stays out of what
 * storedSize counts.
 */
#include "dupes/dupe_entry.h"

#include <algorithm>
#include <cstring>

namespace histsweep {
namespace {

std::string_view cut(std::string_view text) {
  return text.substr(0, std::min(text.size(), kMaxDupeStringLength));
}

}  // namespace

DupeEntry::DupeEntry(std::string_view fromName, std::string_view toName, std::string_view subject,
                     std::optional<std::string_view> msgId) {
  const std::string_view parts[4] = {cut(fromName), cut(toName), cut(subject),
                                     cut(msgId.value_or(std::string_view()))};
  // Four length bytes and the presence byte: "Al", "Bo", "Hi" without a MSGID take 5 + 6 = 11
  // bytes, of which storedSize gives 10.
  std::size_t size = 5;
  for (std::string_view part : parts) size += part.size();
  bytes_ = std::make_unique<std::uint8_t[]>(size);
  std::uint8_t* at = bytes_.get();
  for (std::string_view part : parts) {
    *at++ = static_cast<std::uint8_t>(part.size());
    if (!part.empty()) std::memcpy(at, part.data(), part.size());  // an empty part may be null
    at += part.size();
  }
  *at = msgId ? 1 : 0;
}

DupeEntry DupeEntry::fromStored(const std::uint8_t* stored, std::size_t size) {
  auto bytes = std::make_unique<std::uint8_t[]>(size + 1);
  std::memcpy(bytes.get(), stored, size);
  bytes[size] = 1;
  return DupeEntry(std::move(bytes));
}

std::string_view DupeEntry::field(int index) const {
  const std::uint8_t* at = bytes_.get();
  // Each step passes a length byte and its string, so an empty string moves one byte.
  for (int i = 0; i < index; ++i) at += 1 + *at;
  return std::string_view(reinterpret_cast<const char*>(at + 1), *at);
}

std::optional<std::string_view> DupeEntry::msgId() const {
  const std::string_view id = field(3);
  // The presence byte lies directly behind the MSGID's last byte.
  if (id.data()[id.size()] == 0) return std::nullopt;
  return id;
}

std::size_t DupeEntry::storedSize() const {
  const std::string_view id = field(3);
  return static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(id.data()) - bytes_.get()) +
         id.size();
}

// One pass over both stored forms, string by string; the MSGID counts only when both have one.
int compareDupeEntries(const DupeEntry& a, const DupeEntry& b) {
  const std::uint8_t* atA = a.stored();
  const std::uint8_t* atB = b.stored();
  for (int field = 0; field < 4; ++field) {
    const std::size_t lengthA = *atA++;
    const std::size_t lengthB = *atB++;
    // Tested before the MSGID bytes are compared, so an absent one matches even a long one.
    if (field == 3 && (atA[lengthA] == 0 || atB[lengthB] == 0)) return 0;
    const int order = std::memcmp(atA, atB, std::min(lengthA, lengthB));
    if (order != 0) return order < 0 ? -1 : 1;
    // With a common prefix the shorter string comes first: "Re" before "Re: x".
    if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
    atA += lengthA;
    atB += lengthB;
  }
  return 0;
}

}  // namespace histsweep
