#include "config/lookups.h"

namespace histsweep {

const Address* findOwnAddress(const Config& config, std::string_view text) {
  Address wanted;
  parseAddress(text, wanted);
  return findOwnAddress(config, wanted);
}

const Address* findOwnAddress(const Config& config, const Address& address) {
  for (const Address& own : config.addresses) {
    if (compareAddresses(own, address) == 0) return &own;
  }
  return nullptr;
}

const Link* findLinkByAddress(const Config& config, std::string_view text) {
  Address wanted;
  parseAddress(text, wanted);
  const std::uint32_t position = config.linkIndex.find(wanted);
  return position == LinkIndex::kNoLink ? nullptr : &config.links[position];
}

}  // namespace histsweep
