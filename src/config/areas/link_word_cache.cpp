/*
 * Fills and empties the table that find reads, starting afresh whenever the link list's generation
 * changes.
 */
#include "config/areas/link_word_cache.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace histsweep {
void LinkWordCache::forget(std::uint64_t generation) {
  if (used_ > 0) std::fill(slots_.begin(), slots_.end(), Slot{});
  used_ = 0;
  generation_ = generation;
}

void LinkWordCache::remember(std::string_view word, const Link* link, std::uint64_t generation,
                             std::size_t linkCount) {
  if (generation != generation_) forget(generation);
  if (word.size() > kLongestWord || link == nullptr) return;
  if (slots_.empty()) {
    // Room for a word per link, in a table twice that size.
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(linkCount, 256) * 2);
    // For 300 links: 600 rounds up to 1024 slots, and shift_ becomes 64 - 10 = 54.
    slots_.resize(size);
    shift_ = 64 - std::countr_zero(size);
  }
  // Keeping half the slots empty guarantees that the probing in slotOf ends.
  if ((used_ + 1) * 2 > slots_.size()) return;
  const Key key = keyOf(word);
  Slot& slot = slots_[slotOf(key)];
  if (slot.link == nullptr) ++used_;
  slot = Slot{key, link};
}

}  // namespace histsweep
