// The index of the links by address. Looking a link up by address is a hash look-up, not a
// scan, whatever the number of links: the index maps every address that some link has to the
// position, in the list of links, of the first link that has it. LinkList (link_list.h) keeps it
// beside the links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/links/address.h"

namespace histsweep {

class LinkIndex {
 public:
  // What find gives when no link has the address; no link has this position.
  static constexpr std::uint32_t kNoLink = UINT32_MAX;

  // The position of the first link whose aka equals `address`, or kNoLink. Defined here, so
  // that the configuration reader's look-up of every link word is inlined.
  std::uint32_t find(const Address& address) const {
    if (slots_.empty()) return kNoLink;
    return slots_[slotOf(keyOf(address))].position;
  }
  // A new link at `position`, after every link added before, with the aka `aka`.
  void addLink(const Address& aka, std::uint32_t position);
  // The aka of the last link, at `position`, changed from `previous` to `aka`. Only the last
  // link can change, so every other link that has either address comes before it.
  void akaChanged(const Address& previous, const Address& aka, std::uint32_t position);
  // Forgets every link.
  void clear();

 private:
  // The four components of an address; the domain takes no part in comparison.
  struct Key {
    std::int32_t zone, net, node, point;
    bool operator==(const Key&) const = default;
  };
  // An open-addressing table with linear probing: a slot whose position is kNoLink is empty.
  // The table is a power of two in size and never more than half full, so a probe sequence is
  // short.
  struct Slot {
    Key key{};
    std::uint32_t position = kNoLink;
  };
  static constexpr std::size_t kFirstSize = 16;
  static Key keyOf(const Address& address) {
    return Key{address.zone, address.net, address.node, address.point};
  }
  // The slot where the probe sequence of `key` starts. The table is not empty.
  std::size_t homeOf(const Key& key) const {
    const std::uint64_t high = std::uint64_t{static_cast<std::uint32_t>(key.zone)} << 32 |
                               static_cast<std::uint32_t>(key.net);
    const std::uint64_t low = std::uint64_t{static_cast<std::uint32_t>(key.node)} << 32 |
                              static_cast<std::uint32_t>(key.point);
    // Multiplicative hashing: the top bits of the product depend on every bit of the key.
    const std::uint64_t hash = (high ^ (low * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(hash >> shift_);
  }
  // The slot that holds `key`, or the empty slot where it would go. The table is not empty.
  std::size_t slotOf(const Key& key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = homeOf(key);
    while (slots_[slot].position != kNoLink && !(slots_[slot].key == key)) {
      slot = (slot + 1) & mask;
    }
    return slot;
  }
  // Maps `key` to `position` unless some link already has it.
  void insert(const Key& key, std::uint32_t position);
  // Empties a slot and moves later entries of its probe sequence back, so that no look-up
  // stops early at the hole.
  void erase(std::size_t slot);

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  int shift_ = 64;  // 64 minus log2 of the table's size: the hash's top bits pick the slot
};

}  // namespace histsweep
