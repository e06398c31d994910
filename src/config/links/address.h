// An FTN address, zone:net/node.point, and its text form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace histsweep {

struct Address {
  std::int32_t zone = 0;
  std::int32_t net = 0;
  std::int32_t node = 0;
  std::int32_t point = 0;  // 0 is the node itself
  // Never filled by this system; comparison and formatting ignore it.
  std::optional<std::string> domain;
};

// Reads address text into `address`, changing only the components the text supplies; the
// domain always ends absent. Reports nothing: text that is not an address changes nothing
// or part of the address. An absent text changes only the domain.
void parseAddress(std::optional<std::string_view> text, Address& address);

// "zone:net/node.point", or "zone:net/node" when the point is 0; every component unsigned.
std::string formatAddress(const Address& address);

// The number of components among zone, net, node and point in which the two differ: 0 is equal.
int compareAddresses(const Address& a, const Address& b);

}  // namespace histsweep
