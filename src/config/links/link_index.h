// The index of the links by address. Looking a link up by address is a hash look-up, not a
// scan, whatever the number of links: the index maps every address that some link has to the
// first link, in definition order, that has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/links/address.h"

namespace histsweep {

struct Link;

class LinkIndex {
 public:
  // The first link whose aka equals `address`, or null.
  const Link* find(const Address& address) const;
  // A new link, appended after every other, with its aka as it is now.
  void addLink(const Link& link);
  // The last link's aka changed from `previous` to its value now. Only the last link can
  // change, so every other link that has either address was defined before it.
  void akaChanged(const Link& link, const Address& previous);

 private:
  // The four components of an address; the domain takes no part in comparison.
  struct Key {
    std::int32_t zone, net, node, point;
    bool operator==(const Key&) const = default;
  };
  // An open-addressing table with linear probing: a slot without a link is empty. The table
  // is a power of two in size and never more than half full, so a probe sequence is short.
  struct Slot {
    Key key{};
    const Link* link = nullptr;
  };
  static constexpr std::size_t kFirstSize = 16;
  static Key keyOf(const Address& address);
  // The slot where the probe sequence of `key` starts. The table is not empty.
  std::size_t homeOf(const Key& key) const;
  // The slot that holds `key`, or the empty slot where it would go. The table is not empty.
  std::size_t slotOf(const Key& key) const;
  // Maps `key` to `link` unless some link already has it.
  void insert(const Key& key, const Link* link);
  // Empties a slot and moves later entries of its probe sequence back, so that no look-up
  // stops early at the hole.
  void erase(std::size_t slot);

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  int shift_ = 64;  // 64 minus log2 of the table's size: the hash's top bits pick the slot
};

}  // namespace histsweep
