// The links attached to an area, in the order in which the area's statement names them. A hub
// attaches its links to every one of many thousands of areas, so the list keeps each entry in
// one machine word (the link's address, whose lowest bits are always zero, carries the entry's
// three flags), and the configuration reader places the lists of all areas side by side in a
// few large blocks. A list owns its entries wherever they lie: a block counts the lists placed
// in it and is freed with the last of them, so lists, areas and the containers that hold them
// may be moved, swapped, copied and destroyed in any order and in any thread, also after the
// configuration is gone. The entries' link pointers still name the configuration's links and
// must not be followed once it is gone. An entry is read as an AreaLink value and changed
// through the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "config/links/link.h"

namespace histsweep {

// One link attached to an area.
struct AreaLink {
  const Link* link = nullptr;  // in Config::links
  bool exportOn = false;       // the area's mail is exported to the link
  bool importOn = false;       // mail from the link is imported into the area
  bool mandatory = false;
};

// The configuration reader's source of room for the lists of many areas: it takes large blocks
// and hands out room in them, one piece to each list placed there. A block is freed when the
// store and every list placed in it have let it go, so the lists may outlive the store.
class AreaLinkBlocks {
 public:
  using Entry = std::uintptr_t;

  AreaLinkBlocks() = default;
  AreaLinkBlocks(const AreaLinkBlocks&) = delete;
  AreaLinkBlocks& operator=(const AreaLinkBlocks&) = delete;
  // Lets go of the block being handed out; the lists placed in it keep it.
  ~AreaLinkBlocks();

 private:
  friend class AreaLinkList;
  // A block's header, followed by its entries.
  struct Block;

  // Room for `count` (at least 1) entries, not initialised, in *block, of which the caller then
  // holds one reference.
  Entry* take(std::size_t count, Block** block);
  // Drops `references` references to `block`, freeing it with the last.
  static void release(Block* block, std::size_t references);

  Block* current_ = nullptr;  // the block being handed out, or none
  std::size_t left_ = 0;      // entries not yet taken in it
  Entry* next_ = nullptr;     // the first of them
  std::size_t placed_ = 0;    // the lists placed in it so far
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
  // A copy holds its entries itself, in room of exactly their size; a moved list takes over the
  // entries of the one it is moved from, in blocks or not, and leaves it empty.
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

  // A list that outgrows its room moves to room of its own. Throws std::length_error when the
  // list would hold 2^32 entries or more.
  void push_back(const AreaLink& areaLink);
  // Replaces entry i; throws std::out_of_range past the end.
  void set(std::size_t i, const AreaLink& areaLink);
  // Removes entry i, which must exist; the later ones move up.
  void erase(std::size_t i);
  // Empties the list; a list in a block lets the block go, one that holds its room keeps it.
  void clear();
  // Appends the entries from `first` to `last`. An empty list given `blocks` places them there,
  // in room of exactly their size; otherwise, or with no blocks, they go to the list's room,
  // which grows as push_back's does. Throws std::length_error as push_back does.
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
  // Makes room for `count` entries, keeping the present ones: when the list's room is smaller,
  // it moves to room of its own of exactly `count`.
  void reserve(std::size_t count);
  // Room for `needed` entries and at least twice the present ones, so that a list grown one by
  // one is copied a few times only; throws std::length_error when `needed` does not fit.
  std::size_t grownCapacity(std::size_t needed) const;
  // Gives back the list's room: frees its own, or drops its reference to its block.
  void releaseRoom();

  Entry* entries_ = nullptr;
  // The block the entries lie in, of which the list holds one reference; null when the list
  // holds its room itself (or has none).
  AreaLinkBlocks::Block* block_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;  // the room at entries_, in its own memory or in the block
};

// One machine word per entry, and three for the list.
static_assert(sizeof(AreaLinkList) <= 3 * sizeof(void*));

}  // namespace histsweep
