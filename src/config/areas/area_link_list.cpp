#include "config/areas/area_link_list.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace histsweep {

AreaLinkBlocks::Entry* AreaLinkBlocks::take(std::size_t count) {
  if (count > kBlockEntries / 4) {
    // A list this long gets a block of its own; the room left in the current one stays.
    blocks_.push_back(std::make_unique_for_overwrite<Entry[]>(count));
    return blocks_.back().get();
  }
  if (count > left_) {
    blocks_.push_back(std::make_unique_for_overwrite<Entry[]>(kBlockEntries));
    next_ = blocks_.back().get();
    left_ = kBlockEntries;
  }
  Entry* taken = next_;
  next_ += count;
  left_ -= count;
  return taken;
}

AreaLinkList::AreaLinkList(const AreaLinkList& other) {
  reserveOwn(other.size_);
  std::copy_n(other.entries_, other.size_, entries_);
  size_ = other.size_;
}

AreaLinkList::AreaLinkList(AreaLinkList&& other) noexcept {
  if (other.ownCapacity_ == 0 && other.size_ > 0) {
    // The blocks belong to the configuration: the moved list takes a copy.
    reserveOwn(other.size_);
    std::copy_n(other.entries_, other.size_, entries_);
    size_ = other.size_;
  } else {
    std::swap(entries_, other.entries_);
    std::swap(ownCapacity_, other.ownCapacity_);
    size_ = other.size_;
  }
  other.size_ = 0;
}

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
    std::swap(size_, taken.size_);
    std::swap(ownCapacity_, taken.ownCapacity_);
  }
  return *this;
}

AreaLinkList::~AreaLinkList() {
  if (ownCapacity_ > 0) delete[] entries_;
}

AreaLink AreaLinkList::at(std::size_t i) const {
  if (i >= size_) throw std::out_of_range("AreaLinkList::at");
  return unpack(entries_[i]);
}

void AreaLinkList::reserveOwn(std::size_t count) {
  if (count <= ownCapacity_) return;
  Entry* room = new Entry[count];
  std::copy_n(entries_, size_, room);
  if (ownCapacity_ > 0) delete[] entries_;
  entries_ = room;
  ownCapacity_ = count;
}

void AreaLinkList::push_back(const AreaLink& areaLink) {
  if (size_ == ownCapacity_ || ownCapacity_ == 0) reserveOwn(std::max<std::size_t>(size_ * 2, 4));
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

void AreaLinkList::append(const AreaLink* first, const AreaLink* last, AreaLinkBlocks* blocks) {
  const auto count = static_cast<std::size_t>(last - first);
  if (count == 0) return;
  if (size_ == 0 && blocks != nullptr) {
    if (ownCapacity_ > 0) delete[] entries_;
    entries_ = blocks->take(count);
    ownCapacity_ = 0;
  } else {
    reserveOwn(size_ == 0 ? count : std::max(size_ + count, size_ * 2));
  }
  std::transform(first, last, entries_ + size_, pack);
  size_ += count;
}

}  // namespace histsweep
