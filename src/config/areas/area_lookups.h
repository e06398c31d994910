// Read-only look-ups over a loaded configuration, for the tools that share it: links and own
// addresses by address, message and file areas by name, and whether a link is attached to an
// area. None of them changes the configuration or prints anything.
//
// Addresses are equal when zone, net, node and point are; the domain is not compared. Names are
// equal without regard to ASCII case. Every search returns the first match in definition
// order. A returned pointer or reference designates an element of the configuration and is
// valid as long as the configuration is.
#pragma once

#include <deque>
#include <string_view>

#include "config/areas/area.h"
#include "config/areas/file_area.h"
#include "config/ascii_text.h"
#include "config/config.h"
#include "config/links/address.h"
#include "config/links/link.h"

namespace histsweep {

// The first area of `areas` named `name`, or null.
template <typename AreaRecord>
const AreaRecord* findNamedArea(const std::deque<AreaRecord>& areas, std::string_view name) {
  for (const AreaRecord& area : areas) {
    if (area.areaName && equalsIgnoringAsciiCase(*area.areaName, name)) return &area;
  }
  return nullptr;
}

// The first link whose aka equals `address`, or null.
const Link* findLinkByAka(const Config& config, const Address& address);

// Whether `address` equals one of the system's own addresses.
bool isOwnAddress(const Config& config, const Address& address);

// The first echo area named `name`; BadArea when there is none (an all-empty area when no
// "badarea" statement was given). Never fails.
const Area& findEchoArea(const Config& config, std::string_view name);

// The first echo area named `name`, else the first local area of that name, else BadArea.
const Area& findEchoOrLocalArea(const Config& config, std::string_view name);

// The first netmail area named `name`, or null.
const Area* findNetMailArea(const Config& config, std::string_view name);

// The first file area named `name`, or null.
const FileArea* findFileArea(const Config& config, std::string_view name);

// Whether one of the area's links is that very link record (not merely one with its address).
bool isAreaLink(const Link& link, const Area& area);
bool isFileAreaLink(const Link& link, const FileArea& fileArea);

}  // namespace histsweep
