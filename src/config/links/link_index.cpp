#include "config/links/link_index.h"

#include <bit>

#include "config/links/link.h"

namespace histsweep {
LinkIndex::Key LinkIndex::keyOf(const Address& address) {
  return Key{address.zone, address.net, address.node, address.point};
}

std::size_t LinkIndex::homeOf(const Key& key) const {
  const std::uint64_t high = std::uint64_t{static_cast<std::uint32_t>(key.zone)} << 32 |
                             static_cast<std::uint32_t>(key.net);
  const std::uint64_t low = std::uint64_t{static_cast<std::uint32_t>(key.node)} << 32 |
                            static_cast<std::uint32_t>(key.point);
  // Multiplicative hashing: the top bits of the product depend on every bit of the key.
  const std::uint64_t hash = (high ^ (low * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
  return static_cast<std::size_t>(hash >> shift_);
}

std::size_t LinkIndex::slotOf(const Key& key) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = homeOf(key);
  while (slots_[slot].link != nullptr && !(slots_[slot].key == key)) slot = (slot + 1) & mask;
  return slot;
}

const Link* LinkIndex::find(const Address& address) const {
  if (slots_.empty()) return nullptr;
  return slots_[slotOf(keyOf(address))].link;
}

void LinkIndex::insert(const Key& key, const Link* link) {
  if ((used_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> old(slots_.empty() ? kFirstSize : slots_.size() * 2);
    old.swap(slots_);
    shift_ = 64 - std::countr_zero(slots_.size());
    for (const Slot& entry : old) {
      if (entry.link != nullptr) slots_[slotOf(entry.key)] = entry;
    }
  }
  Slot& slot = slots_[slotOf(key)];
  if (slot.link != nullptr) return;  // an earlier link has the address
  slot = Slot{key, link};
  ++used_;
}

void LinkIndex::erase(std::size_t hole) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t next = (hole + 1) & mask; slots_[next].link != nullptr;
       next = (next + 1) & mask) {
    // The entry may fill the hole when the hole lies on its way from its home slot to it.
    const std::size_t home = homeOf(slots_[next].key);
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole] = Slot{};
  --used_;
}

void LinkIndex::addLink(const Link& link) { insert(keyOf(link.aka), &link); }

void LinkIndex::akaChanged(const Link& link, const Address& previous) {
  if (!slots_.empty()) {
    const std::size_t old = slotOf(keyOf(previous));
    // When the last link was the first with its old address, no other link has that address.
    if (slots_[old].link == &link) erase(old);
  }
  insert(keyOf(link.aka), &link);
}

}  // namespace histsweep
