/*
 * Keeps a deque of links and a hash index by address in step, so that look-ups are quick while the
 * index can be relied on and still right when it cannot. The members that change the list raise
 * the generation, change the deque and then update the index: an append adds one entry, a removal
 * rebuilds the index. The non-const accessors drop the trust instead, and look-ups then scan the
 * deque until reindex is called.
 */
#include "config/links/link_list.h"

namespace histsweep {

Link& LinkList::operator[](std::size_t position) {
  untrust();
  return links_[position];
}

Link& LinkList::at(std::size_t position) {
  untrust();
  return links_.at(position);
}

Link& LinkList::front() {
  untrust();
  return links_.front();
}

Link& LinkList::back() {
  untrust();
  return links_.back();
}

LinkList::iterator LinkList::begin() {
  untrust();
  return links_.begin();
}

LinkList::iterator LinkList::end() {
  untrust();
  return links_.end();
}

void LinkList::push_back(const Link& link) {
  ++generation_;
  links_.push_back(link);
  indexLast();
}

void LinkList::push_back(Link&& link) {
  ++generation_;
  links_.push_back(std::move(link));
  indexLast();
}

void LinkList::pop_back() {
  ++generation_;
  links_.pop_back();
  rebuildIfTrusted();
}

LinkList::const_iterator LinkList::erase(const_iterator position) {
  ++generation_;
  const const_iterator after = links_.erase(position);
  // One entry cannot simply be dropped: later links move to lower positions, and a removed link
  // may have hidden a later one with the same aka.
  rebuildIfTrusted();
  return after;
}

LinkList::const_iterator LinkList::erase(const_iterator first, const_iterator last) {
  ++generation_;
  const const_iterator after = links_.erase(first, last);
  rebuildIfTrusted();
  return after;
}

void LinkList::clear() {
  ++generation_;
  links_.clear();
  rebuildIfTrusted();
}

Link& LinkList::appendLink() {
  ++generation_;
  Link& link = links_.emplace_back();
  indexLast();
  return link;
}

Link& LinkList::lastForRefining() {
  ++generation_;  // its settings may change, which readers may have remembered
  return links_.back();
}

void LinkList::setLastAka(const Address& aka) {
  ++generation_;
  Link& last = links_.back();
  // Copied before the assignment, because the index needs the old address to find the entry that
  // may have to go.
  const Address previous = last.aka;
  last.aka = aka;
  // A trusted index holds every link, so the last one's position fits in 32 bits.
  if (trusted_) {
    index_.akaChanged(previous, last.aka, static_cast<std::uint32_t>(links_.size() - 1));
  }
}

const Link* LinkList::find(const Address& address) const {
  const std::size_t position = findPosition(address);
  return position == npos ? nullptr : &links_[position];
}

std::size_t LinkList::findPosition(const Address& address) const {
  if (trusted_) {
    const std::uint32_t position = index_.find(address);
    // kNoLink must be translated, since a 32-bit maximum widened to a 64-bit size_t does not equal
    // npos.
    return position == LinkIndex::kNoLink ? npos : position;
  }
  for (std::size_t position = 0; position < links_.size(); ++position) {
    if (compareAddresses(links_[position].aka, address) == 0) return position;
  }
  return npos;
}

void LinkList::reindex() {
  ++generation_;
  trusted_ = true;
  rebuildIfTrusted();
}

void LinkList::indexLast() {
  if (!trusted_) return;
  const std::size_t position = links_.size() - 1;
  // kNoLink marks an empty slot, so 4294967294 is the highest position that can be indexed.
  if (position >= LinkIndex::kNoLink) {
    trusted_ = false;
    return;
  }
  index_.addLink(links_.back().aka, static_cast<std::uint32_t>(position));
}

void LinkList::rebuildIfTrusted() {
  if (!trusted_) return;
  index_.clear();
  // Ascending order matters: the index keeps the first position given for an address, so
  // duplicates resolve as in the scan.
  for (std::size_t position = 0; position < links_.size(); ++position) {
    if (position >= LinkIndex::kNoLink) {
      trusted_ = false;
      return;
    }
    index_.addLink(links_[position].aka, static_cast<std::uint32_t>(position));
  }
}

}  // namespace histsweep
