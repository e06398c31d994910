#include "config/links/link_list.h"

#include <atomic>

namespace histsweep {

std::uint64_t LinkList::freshGeneration() {
  // Only ever grows, and is shared by every list of the process: no two lists, nor two states of
  // one, ever have the same generation, so what a reader remembers of one list is never taken for
  // another's, whichever was made or destroyed in between.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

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
  renew();
  links_.push_back(link);
  indexLast();
}

void LinkList::push_back(Link&& link) {
  renew();
  links_.push_back(std::move(link));
  indexLast();
}

void LinkList::pop_back() {
  renew();
  links_.pop_back();
  rebuildIfTrusted();
}

LinkList::const_iterator LinkList::erase(const_iterator position) {
  renew();
  const const_iterator after = links_.erase(position);
  rebuildIfTrusted();
  return after;
}

LinkList::const_iterator LinkList::erase(const_iterator first, const_iterator last) {
  renew();
  const const_iterator after = links_.erase(first, last);
  rebuildIfTrusted();
  return after;
}

void LinkList::clear() {
  renew();
  links_.clear();
  rebuildIfTrusted();
}

Link& LinkList::appendLink() {
  renew();
  Link& link = links_.emplace_back();
  indexLast();
  return link;
}

Link& LinkList::lastForRefining() {
  renew();  // its settings may change, which readers may have remembered
  return links_.back();
}

void LinkList::setLastAka(const Address& aka) {
  renew();
  Link& last = links_.back();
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
  renew();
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
