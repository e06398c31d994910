// A file area: a named directory of files with the links attached to it, and a BBS area: a
// name, a directory and a description.
#pragma once

#include <cstdint>
#include <vector>

#include "config/areas/area.h"

namespace histsweep {

struct FileArea {
  Text areaName;  // as written
  Text pathName;  // ends with a backslash; absent for a passthrough area
  Text description;
  bool passthrough = false;
  bool noCRC = false;
  const Address* useAka = nullptr;  // in Config::addresses
  AreaLinkList links;
  std::int32_t levelRead = 0;
  std::int32_t levelWrite = 0;
  bool manual = false;
  bool hide = false;
  bool noPause = false;
  Text group;
};

struct BbsArea {
  Text areaName;  // as written
  Text pathName;  // ends with a backslash
  Text description;
};

}  // namespace histsweep
