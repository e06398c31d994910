#include "config/links/link_index.h"

#include "config/links/link.h"

namespace histsweep {

std::size_t LinkIndex::KeyHash::operator()(const Key& key) const {
  std::uint64_t h = static_cast<std::uint32_t>(key.zone);
  h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(key.net);
  h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(key.node);
  h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(key.point);
  return static_cast<std::size_t>(h ^ (h >> 29));
}

LinkIndex::Key LinkIndex::keyOf(const Address& address) {
  return Key{address.zone, address.net, address.node, address.point};
}

const Link* LinkIndex::find(const Address& address) const {
  auto found = first_.find(keyOf(address));
  return found == first_.end() ? nullptr : found->second;
}

void LinkIndex::addLink(const Link& link) { first_.emplace(keyOf(link.aka), &link); }

void LinkIndex::akaChanged(const Link& link, const Address& previous) {
  auto old = first_.find(keyOf(previous));
  // When the last link was the first with its old address, no other link has that address.
  if (old != first_.end() && old->second == &link) first_.erase(old);
  first_.emplace(keyOf(link.aka), &link);
}

}  // namespace histsweep
