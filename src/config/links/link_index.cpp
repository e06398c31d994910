#include "config/links/link_index.h"

#include <bit>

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
  while (slots_[slot].position != kNoLink && !(slots_[slot].key == key)) slot = (slot + 1) & mask;
  return slot;
}

std::uint32_t LinkIndex::find(const Address& address) const {
  if (slots_.empty()) return kNoLink;
  return slots_[slotOf(keyOf(address))].position;
}

void LinkIndex::insert(const Key& key, std::uint32_t position) {
  if ((used_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> old(slots_.empty() ? kFirstSize : slots_.size() * 2);
    old.swap(slots_);
    shift_ = 64 - std::countr_zero(slots_.size());
    for (const Slot& entry : old) {
      if (entry.position != kNoLink) slots_[slotOf(entry.key)] = entry;
    }
  }
  Slot& slot = slots_[slotOf(key)];
  if (slot.position != kNoLink) return;  // an earlier link has the address
  slot = Slot{key, position};
  ++used_;
}

void LinkIndex::erase(std::size_t hole) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t next = (hole + 1) & mask; slots_[next].position != kNoLink;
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

void LinkIndex::addLink(const Address& aka, std::uint32_t position) {
  insert(keyOf(aka), position);
}

void LinkIndex::akaChanged(const Address& previous, const Address& aka, std::uint32_t position) {
  if (!slots_.empty()) {
    const std::size_t old = slotOf(keyOf(previous));
    // When the last link was the first with its old address, no other link has that address.
    if (slots_[old].position == position) erase(old);
  }
  insert(keyOf(aka), position);
}

void LinkIndex::clear() {
  slots_.clear();
  used_ = 0;
  shift_ = 64;
}

}  // namespace histsweep
