// One remembered message of an echo area: its sender, addressee, subject and MSGID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace histsweep {

// The longest string an entry holds: its length is stored in one byte.
constexpr std::size_t kMaxDupeStringLength = 255;

// An entry keeps its four strings in one allocation, laid out as the history file stores them
// (dupe_file.h): for each string a length byte and its bytes; then one byte that says whether
// the MSGID is present. Longer strings are cut to 255 bytes when the entry is built, so the
// identity held in memory is the one that will be stored.
class DupeEntry {
 public:
  DupeEntry(std::string_view fromName, std::string_view toName, std::string_view subject,
            std::optional<std::string_view> msgId);
  // An entry from its stored form: four length-prefixed strings, the MSGID present.
  static DupeEntry fromStored(const std::uint8_t* stored, std::size_t size);

  DupeEntry(DupeEntry&&) noexcept = default;
  DupeEntry& operator=(DupeEntry&&) noexcept = default;

  std::string_view fromName() const { return field(0); }
  std::string_view toName() const { return field(1); }
  std::string_view subject() const { return field(2); }
  // Absent for a message whose MSGID was not known; an empty MSGID is present.
  std::optional<std::string_view> msgId() const;

  // The entry as the history file stores it; an absent MSGID is stored as an empty one.
  const std::uint8_t* stored() const { return bytes_.get(); }
  std::size_t storedSize() const;

 private:
  explicit DupeEntry(std::unique_ptr<std::uint8_t[]> bytes) : bytes_(std::move(bytes)) {}
  std::string_view field(int index) const;

  std::unique_ptr<std::uint8_t[]> bytes_;
};

// Orders entries by sender, then addressee, then subject, then MSGID when both have one; each
// a byte-wise comparison with bytes unsigned. An entry without a MSGID equals every entry that
// agrees on the first three strings. Negative, zero or positive.
int compareDupeEntries(const DupeEntry& a, const DupeEntry& b);

}  // namespace histsweep
