#include "config/links/link_index.h"

#include <bit>

namespace histsweep {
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
