#include "config/areas/area_links.h"

#include <algorithm>

#include "config/ascii_text.h"

namespace histsweep {

bool isLinkWord(std::string_view word) {
  if (word.empty() || !isDecimalDigit(word.front())) return false;
  // A word is short: a plain loop rather than two library searches.
  std::size_t i = 1;
  while (i < word.size() && word[i] != ':') ++i;
  for (++i; i < word.size(); ++i) {
    if (word[i] == '/') return true;
  }
  return false;
}

LinkAttachment linkWordAttachmentRead(ReadState& state, const Config& config, std::string_view word,
                                      bool* isLink) {
  *isLink = isLinkWord(word);
  if (!*isLink) return LinkAttachment{};
  Address address;  // 0:0/0.0, changed where the word gives a component
  parseAddress(word, address);
  const Link* link = config.links.find(address);
  if (link == nullptr) return LinkAttachment{};
  if (config.links.indexTrusted()) {
    state.linkWords.remember(word, link, config.links.generation(), config.links.size());
  }
  return attachmentOf(*link);
}

}  // namespace histsweep
