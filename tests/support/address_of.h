// An address built from its four numbers or read from its text, for tests that compare or
// index addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "config/links/address.h"

namespace histsweep {

inline Address address(std::int32_t zone, std::int32_t net, std::int32_t node, std::int32_t point) {
  Address a;
  a.zone = zone;
  a.net = net;
  a.node = node;
  a.point = point;
  return a;
}

// The address a text gives (read as the configuration reads it), with `domain`.
inline Address addressOf(const std::string& text,
                         std::optional<std::string> domain = std::nullopt) {
  Address address;
  parseAddress(text, address);
  address.domain = std::move(domain);
  return address;
}

}  // namespace histsweep
