#include "config/areas/area_lookups.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "config/ascii_text.h"

namespace histsweep {
namespace {

// The first element of `areas` named `name`, or null.
template <typename AreaRecord>
const AreaRecord* findNamed(const std::deque<AreaRecord>& areas, std::string_view name) {
  for (const AreaRecord& area : areas) {
    if (area.areaName && equalsIgnoringAsciiCase(*area.areaName, name)) return &area;
  }
  return nullptr;
}

bool refersTo(const std::vector<AreaLink>& links, const Link& link) {
  return std::any_of(links.begin(), links.end(),
                     [&link](const AreaLink& areaLink) { return areaLink.link == &link; });
}

}  // namespace

const Link* findLinkByAka(const Config& config, const Address& address) {
  return config.linkIndex.find(address);
}

bool isOwnAddress(const Config& config, const Address& address) {
  return std::any_of(
      config.addresses.begin(), config.addresses.end(),
      [&address](const Address& own) { return compareAddresses(own, address) == 0; });
}

const Area& findEchoArea(const Config& config, std::string_view name) {
  const Area* echo = findNamed(config.echoAreas, name);
  return echo != nullptr ? *echo : config.BadArea;
}

const Area& findEchoOrLocalArea(const Config& config, std::string_view name) {
  if (const Area* echo = findNamed(config.echoAreas, name)) return *echo;
  if (const Area* local = findNamed(config.localAreas, name)) return *local;
  return config.BadArea;
}

const Area* findNetMailArea(const Config& config, std::string_view name) {
  return findNamed(config.netMailAreas, name);
}

const FileArea* findFileArea(const Config& config, std::string_view name) {
  return findNamed(config.fileAreas, name);
}

bool isAreaLink(const Link& link, const Area& area) { return refersTo(area.links, link); }

bool isFileAreaLink(const Link& link, const FileArea& fileArea) {
  return refersTo(fileArea.links, link);
}

}  // namespace histsweep
