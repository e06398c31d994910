/*
 * Text is parsed once and compared as an address; a pointer into `config` comes back.
 */
#include "config/lookups.h"

namespace histsweep {

const Address* findOwnAddress(const Config& config, std::string_view text) {
  Address wanted;
  parseAddress(text, wanted);
  return findOwnAddress(config, wanted);
}

const Address* findOwnAddress(const Config& config, const Address& address) {
  for (const Address& own : config.addresses) {
    // The result points at the element itself, so it lasts only while that element stays in place.
    if (compareAddresses(own, address) == 0) return &own;
  }
  return nullptr;
}

const Link* findLinkByAddress(const Config& config, std::string_view text) {
  Address wanted;
  parseAddress(text, wanted);
  return config.links.find(wanted);
}

}  // namespace histsweep
