#include "config/areas/area_link_list.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace histsweep {

// The entries follow the header. The count of references is atomic because the areas of one
// configuration may be destroyed in several threads at once.
struct alignas(AreaLinkBlocks::Entry) AreaLinkBlocks::Block {
  explicit Block(std::size_t count) : references(count) {}
  Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }

  std::atomic<std::size_t> references;
};

namespace {

constexpr std::size_t kBlockEntries = std::size_t{1} << 17;  // 1 MiB
// What the store holds of the block it hands out: one reference for every list that may still
// be placed in it (each takes at least one entry) and one of its own. A placed list takes one
// of them, so handing out room changes no count; the store gives back the rest when it leaves
// the block.
constexpr std::size_t kStoreReferences = kBlockEntries + 1;
constexpr std::size_t kMaxEntries = std::numeric_limits<std::uint32_t>::max();

AreaLinkBlocks::Entry* newEntries(std::size_t count) { return new AreaLinkBlocks::Entry[count]; }

}  // namespace

AreaLinkBlocks::~AreaLinkBlocks() {
  if (current_ != nullptr) release(current_, kStoreReferences - placed_);
}

AreaLinkBlocks::Entry* AreaLinkBlocks::take(std::size_t count, Block** block) {
  if (count > kBlockEntries / 4) {
    // A list this long gets a block of its own; the room left in the current one stays.
    *block = new (::operator new(sizeof(Block) + count * sizeof(Entry))) Block(1);
    return (*block)->entries();
  }
  if (count > left_) {
    if (current_ != nullptr) release(current_, kStoreReferences - placed_);
    current_ =
        new (::operator new(sizeof(Block) + kBlockEntries * sizeof(Entry))) Block(kStoreReferences);
    next_ = current_->entries();
    left_ = kBlockEntries;
    placed_ = 0;
  }
  Entry* taken = next_;
  next_ += count;
  left_ -= count;
  ++placed_;
  *block = current_;
  return taken;
}

void AreaLinkBlocks::release(Block* block, std::size_t references) {
  if (block->references.fetch_sub(references, std::memory_order_acq_rel) == references) {
    block->~Block();
    ::operator delete(block);
  }
}

AreaLinkList::AreaLinkList(const AreaLinkList& other) {
  reserve(other.size_);
  std::copy_n(other.entries_, other.size_, entries_);
  size_ = other.size_;
}

AreaLinkList::AreaLinkList(AreaLinkList&& other) noexcept
    : entries_(std::exchange(other.entries_, nullptr)),
      block_(std::exchange(other.block_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

AreaLinkList& AreaLinkList::operator=(const AreaLinkList& other) {
  if (this != &other) {
    AreaLinkList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

AreaLinkList& AreaLinkList::operator=(AreaLinkList&& other) noexcept {
  if (this != &other) {
    AreaLinkList taken(std::move(other));
    std::swap(entries_, taken.entries_);
    std::swap(block_, taken.block_);
    std::swap(size_, taken.size_);
    std::swap(capacity_, taken.capacity_);
  }  // taken gives back what this list held
  return *this;
}

AreaLinkList::~AreaLinkList() { releaseRoom(); }

void AreaLinkList::releaseRoom() {
  if (block_ != nullptr) {
    AreaLinkBlocks::release(block_, 1);
  } else {
    delete[] entries_;
  }
  entries_ = nullptr;
  block_ = nullptr;
  capacity_ = 0;
}

AreaLink AreaLinkList::at(std::size_t i) const {
  if (i >= size_) throw std::out_of_range("AreaLinkList::at");
  return unpack(entries_[i]);
}

std::size_t AreaLinkList::grownCapacity(std::size_t needed) const {
  if (needed > kMaxEntries) throw std::length_error("AreaLinkList");
  return std::clamp<std::size_t>(std::size_t{size_} * 2, needed, kMaxEntries);
}

void AreaLinkList::reserve(std::size_t count) {
  if (count <= capacity_) return;
  Entry* room = newEntries(count);
  std::copy_n(entries_, size_, room);
  releaseRoom();
  entries_ = room;
  capacity_ = static_cast<std::uint32_t>(count);
}

void AreaLinkList::push_back(const AreaLink& areaLink) {
  if (size_ == capacity_) reserve(grownCapacity(std::max<std::size_t>(size_ + std::size_t{1}, 4)));
  entries_[size_++] = pack(areaLink);
}

void AreaLinkList::set(std::size_t i, const AreaLink& areaLink) {
  if (i >= size_) throw std::out_of_range("AreaLinkList::set");
  entries_[i] = pack(areaLink);
}

void AreaLinkList::erase(std::size_t i) {
  std::copy(entries_ + i + 1, entries_ + size_, entries_ + i);
  --size_;
}

void AreaLinkList::clear() {
  if (block_ != nullptr) releaseRoom();
  size_ = 0;
}

void AreaLinkList::append(const AreaLink* first, const AreaLink* last, AreaLinkBlocks* blocks) {
  const auto count = static_cast<std::size_t>(last - first);
  if (count == 0) return;
  if (size_ == 0 && blocks != nullptr && count <= kMaxEntries) {
    releaseRoom();
    entries_ = blocks->take(count, &block_);
    capacity_ = static_cast<std::uint32_t>(count);
  } else if (size_ + count > capacity_) {
    reserve(grownCapacity(size_ + count));
  }
  std::transform(first, last, entries_ + size_, pack);
  size_ += static_cast<std::uint32_t>(count);
}

}  // namespace histsweep
