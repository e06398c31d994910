#include "config/areas/link_word_cache.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace histsweep {
namespace {

std::uint64_t load8(const char* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace

LinkWordCache::Key LinkWordCache::keyOf(std::string_view word) {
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

std::size_t LinkWordCache::slotOf(const Key& key) const {
  const std::size_t mask = slots_.size() - 1;
  // Multiplicative hashing: the top bits of the product depend on every bit of the key.
  const std::uint64_t hash = (key.low ^ (key.high * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
  std::size_t slot = static_cast<std::size_t>(hash >> shift_);
  while (slots_[slot].link != nullptr && !(slots_[slot].key == key)) slot = (slot + 1) & mask;
  return slot;
}

void LinkWordCache::forgetUnless(std::uint64_t generation) {
  if (generation == generation_) return;
  if (used_ > 0) std::fill(slots_.begin(), slots_.end(), Slot{});
  used_ = 0;
  generation_ = generation;
}

const Link* LinkWordCache::find(std::string_view word, std::uint64_t generation) {
  forgetUnless(generation);
  if (used_ == 0 || word.size() > kLongestWord) return nullptr;
  return slots_[slotOf(keyOf(word))].link;
}

void LinkWordCache::remember(std::string_view word, const Link* link, std::uint64_t generation,
                             std::size_t linkCount) {
  forgetUnless(generation);
  if (word.size() > kLongestWord || link == nullptr) return;
  if (slots_.empty()) {
    // Room for a word per link, in a table twice that size.
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(linkCount, 256) * 2);
    slots_.resize(size);
    shift_ = 64 - std::countr_zero(size);
  }
  if ((used_ + 1) * 2 > slots_.size()) return;
  const Key key = keyOf(word);
  Slot& slot = slots_[slotOf(key)];
  if (slot.link == nullptr) ++used_;
  slot = Slot{key, link};
}

}  // namespace histsweep
