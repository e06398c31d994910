// An address built from its four numbers, for tests that compare or index addresses.
#pragma once

#include <cstdint>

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

}  // namespace histsweep
