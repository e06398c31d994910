// A nodelist: the directory of FTN nodes that the mail system compiles from a nodelist file
// and its updates. This system only reads the records.
#pragma once

#include <cstdint>
#include <string>

#include "config/links/link.h"

namespace histsweep {

enum class NodelistFormat : std::uint32_t { standard = 0, points24 = 1 };

struct Nodelist {
  std::string name;
  Text diffUpdate;
  Text fullUpdate;
  std::uint32_t defaultZone = 0;
  NodelistFormat format = NodelistFormat::standard;
};

}  // namespace histsweep
