// What the link words of the area statements read so far gave, by the words' characters as
// written: the link each named and what that link gives an area it is attached to. A hub's
// area statements name the same few thousand links hundreds of times each; a word read before
// is then one look-up in one table, without reading its address again, looking that up, or
// reading the link's settings from its record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "config/links/link.h"

namespace histsweep {

// What attaching a link to an area takes from the link (areas/area_links.h).
struct LinkAttachment {
  const Link* link = nullptr;
  // The entry's flags where the link's own export, import and mandatory settings apply.
  bool exportOn = true;
  bool importOn = true;
  bool mandatory = false;
  bool everyGroup = true;  // they apply in every area: the link has no optGrp list
};

class LinkWordCache {
 public:
  // The longest word remembered.
  static constexpr std::size_t kLongestWord = 16;

  // What was remembered for `word`; link is null when nothing was. What was remembered while
  // the link list was at another generation (LinkList::generation) is forgotten first.
  LinkAttachment find(std::string_view word, std::uint64_t generation);
  // Remembers what `word` gave while the list of `linkCount` links was at `generation`. A word
  // longer than kLongestWord is not remembered, nor a link with an optGrp list (whose settings
  // depend on the area), nor anything once the cache holds as many words as it may: as many as
  // there are links, rounded up to a power of two, and at least 256.
  void remember(std::string_view word, const LinkAttachment& attachment, std::uint64_t generation,
                std::size_t linkCount);

 private:
  // A word's characters, the bytes after them zero; no word holds a NUL.
  struct Key {
    std::uint64_t low = 0, high = 0;
    bool operator==(const Key&) const = default;
  };
  // The link's address with the three flags in its lowest bits, which are always zero: a slot
  // is three words, so that the table of a hub's links stays small in the cache.
  struct Slot {
    Key key;
    std::uintptr_t link = 0;  // 0: an empty slot
  };
  static constexpr std::uintptr_t kExportOn = 1, kImportOn = 2, kMandatory = 4;
  static constexpr std::uintptr_t kFlags = kExportOn | kImportOn | kMandatory;
  static_assert(alignof(Link) > kFlags, "a link's address must leave the flag bits zero");

  static Key keyOf(std::string_view word);
  std::size_t slotOf(const Key& key) const;
  void forgetUnless(std::uint64_t generation);

  std::vector<Slot> slots_;  // a power of two in size, at most half used
  std::size_t used_ = 0;
  int shift_ = 64;  // 64 minus log2 of the table's size
  std::uint64_t generation_ = 0;
};

}  // namespace histsweep
