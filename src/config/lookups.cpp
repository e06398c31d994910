#include "config/lookups.h"

namespace histsweep {

const Address* findOwnAddress(const Config& config, std::string_view text) {
  Address wanted;
  parseAddress(text, wanted);
  for (const Address& own : config.addresses) {
    if (compareAddresses(own, wanted) == 0) return &own;
  }
  return nullptr;
}

const Link* findLinkByAddress(const Config& config, std::string_view text) {
  Address wanted;
  parseAddress(text, wanted);
  return config.linkIndex.find(wanted);
}

}  // namespace histsweep
