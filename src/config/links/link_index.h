// The index of the links by address. Looking a link up by address is a hash look-up, not a
// scan, whatever the number of links: the index maps every address that some link has to the
// first link, in definition order, that has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "config/links/address.h"

namespace histsweep {

struct Link;

class LinkIndex {
 public:
  // The first link whose aka equals `address`, or null.
  const Link* find(const Address& address) const;
  // A new link, appended after every other, with its aka as it is now.
  void addLink(const Link& link);
  // The last link's aka changed from `previous` to its value now. Only the last link can
  // change, so every other link that has either address was defined before it.
  void akaChanged(const Link& link, const Address& previous);

 private:
  struct Key {
    std::int32_t zone, net, node, point;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  static Key keyOf(const Address& address);

  std::unordered_map<Key, const Link*, KeyHash> first_;
};

}  // namespace histsweep
