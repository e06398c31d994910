/*
 * Answers questions about a loaded configuration without changing it. Areas of every kind are
 * found by name through the one shared walk, findNamedArea, while addresses are passed on to the
 * links' own search or to findOwnAddress. Whether a link is attached is decided by comparing
 * record addresses, not aka values.
 */
#include "config/areas/area_lookups.h"

#include <algorithm>
#include <vector>

#include "config/lookups.h"

namespace histsweep {
namespace {

bool refersTo(const AreaLinkList& links, const Link& link) {
  // Iterating unpacks each entry into a temporary AreaLink, so the lambda's reference holds for
  // one call only and must not be kept. An empty list gives false.
  return std::any_of(links.begin(), links.end(),
                     [&link](const AreaLink& areaLink) { return areaLink.link == &link; });
}

}  // namespace

const Link* findLinkByAka(const Config& config, const Address& address) {
  return config.links.find(address);
}

bool isOwnAddress(const Config& config, const Address& address) {
  return findOwnAddress(config, address) != nullptr;
}

const Area& findEchoArea(const Config& config, std::string_view name) {
  const Area* echo = findNamedArea(config.echoAreas, name);
  return echo != nullptr ? *echo : config.BadArea;
}

const Area& findEchoOrLocalArea(const Config& config, std::string_view name) {
  if (const Area* echo = findNamedArea(config.echoAreas, name)) return *echo;
  if (const Area* local = findNamedArea(config.localAreas, name)) return *local;
  return config.BadArea;
}

const Area* findNetMailArea(const Config& config, std::string_view name) {
  return findNamedArea(config.netMailAreas, name);
}

const FileArea* findFileArea(const Config& config, std::string_view name) {
  return findNamedArea(config.fileAreas, name);
}

bool isAreaLink(const Link& link, const Area& area) { return refersTo(area.links, link); }

bool isFileAreaLink(const Link& link, const FileArea& fileArea) {
  return refersTo(fileArea.links, link);
}

}  // namespace histsweep
