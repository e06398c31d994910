// The links attached to an area, in the order in which the area's statement names them. A hub
// attaches its links to every one of many thousands of areas, so the list keeps each entry in
// one machine word: the link's address, whose lowest bits are always zero, carries the entry's
// three flags. An entry is read as an AreaLink value and changed through the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "config/links/link.h"

namespace histsweep {

// One link attached to an area.
struct AreaLink {
  const Link* link = nullptr;  // in Config::links
  bool exportOn = false;       // the area's mail is exported to the link
  bool importOn = false;       // mail from the link is imported into the area
  bool mandatory = false;
};

class AreaLinkList {
  using Entry = std::uintptr_t;

 public:
  // Walks the entries in order, giving each as an AreaLink value.
  class const_iterator {
   public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::input_iterator_tag;  // *it is a value, not a reference
    using value_type = AreaLink;
    using difference_type = std::ptrdiff_t;
    using reference = AreaLink;

    const_iterator() = default;
    AreaLink operator*() const { return unpack(*entry_); }
    AreaLink operator[](difference_type n) const { return unpack(entry_[n]); }
    const_iterator& operator++() {
      ++entry_;
      return *this;
    }
    const_iterator operator++(int) { return const_iterator(entry_++); }
    const_iterator& operator--() {
      --entry_;
      return *this;
    }
    const_iterator operator--(int) { return const_iterator(entry_--); }
    const_iterator& operator+=(difference_type n) {
      entry_ += n;
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      entry_ -= n;
      return *this;
    }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) {
      return a.entry_ - b.entry_;
    }
    friend bool operator==(const_iterator, const_iterator) = default;
    friend auto operator<=>(const_iterator, const_iterator) = default;

   private:
    friend class AreaLinkList;
    explicit const_iterator(const Entry* entry) : entry_(entry) {}
    const Entry* entry_ = nullptr;
  };
  using iterator = const_iterator;
  using value_type = AreaLink;
  using size_type = std::size_t;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  AreaLink operator[](std::size_t i) const { return unpack(entries_[i]); }
  // Throws std::out_of_range past the end, as the containers' at() does.
  AreaLink at(std::size_t i) const { return unpack(entries_.at(i)); }
  AreaLink front() const { return unpack(entries_.front()); }
  AreaLink back() const { return unpack(entries_.back()); }
  const_iterator begin() const { return const_iterator(entries_.data()); }
  const_iterator end() const { return const_iterator(entries_.data() + entries_.size()); }

  void push_back(const AreaLink& areaLink) { entries_.push_back(pack(areaLink)); }
  // Replaces entry i.
  void set(std::size_t i, const AreaLink& areaLink) { entries_.at(i) = pack(areaLink); }
  // Removes entry i, which must exist; the later ones move up.
  void erase(std::size_t i) { entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i)); }
  void clear() { entries_.clear(); }
  // Appends the entries from `first` to `last`; an empty list holds them in memory of exactly
  // their size.
  void append(const AreaLink* first, const AreaLink* last);

 private:
  static constexpr Entry kExportOn = 1;
  static constexpr Entry kImportOn = 2;
  static constexpr Entry kMandatory = 4;
  static constexpr Entry kFlags = kExportOn | kImportOn | kMandatory;
  static_assert(alignof(Link) > kFlags, "a link's address must leave the flag bits zero");

  static Entry pack(const AreaLink& areaLink) {
    return reinterpret_cast<Entry>(areaLink.link) | (areaLink.exportOn ? kExportOn : 0) |
           (areaLink.importOn ? kImportOn : 0) | (areaLink.mandatory ? kMandatory : 0);
  }
  static AreaLink unpack(Entry entry) {
    return AreaLink{reinterpret_cast<const Link*>(entry & ~kFlags), (entry & kExportOn) != 0,
                    (entry & kImportOn) != 0, (entry & kMandatory) != 0};
  }

  std::vector<Entry> entries_;
};

}  // namespace histsweep
