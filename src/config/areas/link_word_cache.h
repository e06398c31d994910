// What the link words of the area statements read so far gave, by the words' characters as
// written: the link each named. A hub's area statements name the same few thousand links
// hundreds of times each; a word read before is then one look-up in one table, without reading
// its address again or looking that up. Only which link a word names is remembered: what the
// link gives an area (its export, import and mandatory settings, its optGrp list) is read from
// the link at every use, so that a change made to a link through a reference reaches the next
// area whatever the table holds.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "config/links/link.h"

namespace histsweep {

class LinkWordCache {
 public:
  // The longest word remembered.
  static constexpr std::size_t kLongestWord = 16;

  // The link remembered for `word`, or null. What was remembered while the link list was at
  // another generation (LinkList::generation) is forgotten first.
  // Inline: a hub's area statements ask it two million times.
  const Link* find(std::string_view word, std::uint64_t generation) {
    if (generation != generation_) forget(generation);
    if (used_ == 0 || word.size() > kLongestWord) return nullptr;
    return slots_[slotOf(keyOf(word))].link;
  }
  // Remembers that `word` named `link` while the list of `linkCount` links was at `generation`.
  // A word longer than kLongestWord is not remembered, nor anything once the cache holds as many
  // words as it may: as many as there are links, rounded up to a power of two, and at least 256.
  void remember(std::string_view word, const Link* link, std::uint64_t generation,
                std::size_t linkCount);

 private:
  // A word's characters, the bytes after them zero; no word holds a NUL.
  struct Key {
    std::uint64_t low = 0, high = 0;
    bool operator==(const Key&) const = default;
  };
  // A slot is three words, so that the table of a hub's links stays small in the cache.
  struct Slot {
    Key key;
    const Link* link = nullptr;  // null: an empty slot
  };

  static std::uint64_t load8(const char* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  // The key of a word of at most kLongestWord characters.
  static Key keyOf(std::string_view word) {
    const std::size_t size = word.size();
    Key key;
    if (size >= 8) {
      // Two loads, the second ending at the word's end, its bytes before the eighth shifted out.
      key.low = load8(word.data());
      if (size > 8) {
        const std::uint64_t tail = load8(word.data() + size - 8);
        key.high = std::endian::native == std::endian::little ? tail >> (8 * (16 - size))
                                                              : tail << (8 * (16 - size));
      }
    } else {
      char bytes[8] = {};
      std::memcpy(bytes, word.data(), size);
      key.low = load8(bytes);
    }
    return key;
  }
  // The slot that holds `key`, or the empty one where it would go.
  std::size_t slotOf(const Key& key) const {
    const std::size_t mask = slots_.size() - 1;
    // Multiplicative hashing: the top bits of the product depend on every bit of the key.
    const std::uint64_t hash =
        (key.low ^ (key.high * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    std::size_t slot = static_cast<std::size_t>(hash >> shift_);
    while (slots_[slot].link != nullptr && !(slots_[slot].key == key)) slot = (slot + 1) & mask;
    return slot;
  }
  // Forgets every word, and takes `generation` as the list's.
  void forget(std::uint64_t generation);

  std::vector<Slot> slots_;  // a power of two in size, at most half used
  std::size_t used_ = 0;
  int shift_ = 64;  // 64 minus log2 of the table's size
  std::uint64_t generation_ = 0;
};

}  // namespace histsweep
