// What the link words of the area statements read so far gave, by the words' characters as
// written: the link each named. A hub's area statements name the same few thousand links
// hundreds of times each; a word read before is then one look-up in one table, without reading
// its address again or looking that up. Only which link a word names is remembered: what the
// link gives an area (its export, import and mandatory settings, its optGrp list) is read from
// the link at every use, so that a change made to a link through a reference reaches the next
// area whatever the table holds.
#pragma once

#include <cstddef>
#include <cstdint>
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
  const Link* find(std::string_view word, std::uint64_t generation);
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

  static Key keyOf(std::string_view word);
  std::size_t slotOf(const Key& key) const;
  void forgetUnless(std::uint64_t generation);

  std::vector<Slot> slots_;  // a power of two in size, at most half used
  std::size_t used_ = 0;
  int shift_ = 64;  // 64 minus log2 of the table's size
  std::uint64_t generation_ = 0;
};

}  // namespace histsweep
