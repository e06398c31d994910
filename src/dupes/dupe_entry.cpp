#include "dupes/dupe_entry.h"

#include <algorithm>
#include <cstring>

namespace histsweep {
namespace {

std::string_view cut(std::string_view text) {
  return text.substr(0, std::min(text.size(), kMaxDupeStringLength));
}

int compareStrings(std::string_view a, std::string_view b) {
  const int order = a.compare(b);  // char_traits<char> compares bytes as unsigned
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

DupeEntry::DupeEntry(std::string_view fromName, std::string_view toName, std::string_view subject,
                     std::optional<std::string_view> msgId) {
  const std::string_view parts[4] = {cut(fromName), cut(toName), cut(subject),
                                     cut(msgId.value_or(std::string_view()))};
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
  for (int i = 0; i < index; ++i) at += 1 + *at;
  return std::string_view(reinterpret_cast<const char*>(at + 1), *at);
}

std::optional<std::string_view> DupeEntry::msgId() const {
  const std::string_view id = field(3);
  if (id.data()[id.size()] == 0) return std::nullopt;
  return id;
}

std::size_t DupeEntry::storedSize() const {
  const std::string_view id = field(3);
  return static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(id.data()) - bytes_.get()) +
         id.size();
}

int compareDupeEntries(const DupeEntry& a, const DupeEntry& b) {
  if (int order = compareStrings(a.fromName(), b.fromName())) return order;
  if (int order = compareStrings(a.toName(), b.toName())) return order;
  if (int order = compareStrings(a.subject(), b.subject())) return order;
  const std::optional<std::string_view> idA = a.msgId();
  const std::optional<std::string_view> idB = b.msgId();
  if (!idA || !idB) return 0;
  return compareStrings(*idA, *idB);
}

}  // namespace histsweep
