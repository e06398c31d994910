// The links attached to an area, in the order in which the area's statement names them. A hub
// attaches its links to every one of many thousands of areas, so the list keeps each entry in
// one machine word (the link's address, whose lowest bits are always zero, carries the entry's
// three flags), and the configuration reader places the lists of all areas in a few large
// blocks that the configuration gives back at once. An entry is read as an AreaLink value and
// changed through the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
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

// Memory for the entries of many area link lists, taken in large blocks and given back all at
// once when the store is destroyed. The lists placed in it must not outlive it.
class AreaLinkBlocks {
 public:
  using Entry = std::uintptr_t;

  // Room for `count` entries, not initialised.
  Entry* take(std::size_t count);

 private:
  static constexpr std::size_t kBlockEntries = std::size_t{1} << 17;  // 1 MiB

  std::vector<std::unique_ptr<Entry[]>> blocks_;
  std::size_t left_ = 0;   // entries not yet taken in the current block
  Entry* next_ = nullptr;  // the first of them
};

class AreaLinkList {
  using Entry = AreaLinkBlocks::Entry;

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

  AreaLinkList() = default;
  // A copy, and a list moved from one that lies in blocks, hold their entries themselves, so
  // that they may outlive the configuration.
  AreaLinkList(const AreaLinkList& other);
  AreaLinkList(AreaLinkList&& other) noexcept;
  AreaLinkList& operator=(const AreaLinkList& other);
  AreaLinkList& operator=(AreaLinkList&& other) noexcept;
  ~AreaLinkList();

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  AreaLink operator[](std::size_t i) const { return unpack(entries_[i]); }
  // Throws std::out_of_range past the end, as the containers' at() does.
  AreaLink at(std::size_t i) const;
  AreaLink front() const { return unpack(entries_[0]); }
  AreaLink back() const { return unpack(entries_[size_ - 1]); }
  const_iterator begin() const { return const_iterator(entries_); }
  const_iterator end() const { return const_iterator(entries_ + size_); }

  void push_back(const AreaLink& areaLink);
  // Replaces entry i; throws std::out_of_range past the end.
  void set(std::size_t i, const AreaLink& areaLink);
  // Removes entry i, which must exist; the later ones move up.
  void erase(std::size_t i);
  void clear() { size_ = 0; }
  // Appends the entries from `first` to `last`. An empty list given `blocks` places them there,
  // in room of exactly their size (the list must then not outlive `blocks`); otherwise, or
  // with no blocks, the list holds them itself.
  void append(const AreaLink* first, const AreaLink* last, AreaLinkBlocks* blocks = nullptr);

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
  // Makes room for `count` entries held by the list itself, keeping the present ones.
  void reserveOwn(std::size_t count);

  Entry* entries_ = nullptr;
  std::size_t size_ = 0;
  // The room the list holds itself; 0 when its entries lie in blocks (or it has none).
  std::size_t ownCapacity_ = 0;
};

}  // namespace histsweep
