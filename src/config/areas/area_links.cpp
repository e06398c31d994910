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

AreaLink* attachLink(const Config& config, const Address& address, const Text& group,
                     std::vector<AreaLink>& links) {
  const Link* link = config.links.find(address);
  if (link == nullptr) return nullptr;
  AreaLink attached{link, true, true, false};
  const bool defaultsApply =
      link->optGrp.empty() ||
      (group && std::find(link->optGrp.begin(), link->optGrp.end(), *group) != link->optGrp.end());
  if (defaultsApply) {
    if (link->allowExport && *link->allowExport == 0) attached.exportOn = false;
    if (link->allowImport && *link->allowImport == 0) attached.importOn = false;
    if (link->mandatory && *link->mandatory == 1) attached.mandatory = true;
  }
  links.push_back(attached);
  return &links.back();
}

int parseAreaLinkOption(AreaLink& areaLink, std::string_view word) {
  // A hub writes one after many of its link words: told apart by length, then by letter.
  if (word.size() == 1 && asciiLower(word[0]) == 'r') {
    areaLink.importOn = false;
  } else if (word.size() == 1 && asciiLower(word[0]) == 'w') {
    areaLink.exportOn = false;
  } else if (word.size() == 2 && asciiLower(word[0]) == 'm' && asciiLower(word[1]) == 'n') {
    areaLink.mandatory = true;
  } else {
    return 1;
  }
  return 0;
}

void readAreaLinkOptions(WordStream& words, AreaLink& areaLink) {
  for (;;) {
    const std::string_view rest = words.peekAfterBlanks();
    if (rest.empty() || rest.front() != '-') return;
    std::size_t length = 1;
    while (length < rest.size() && rest[length] != ' ' && rest[length] != '\t') ++length;
    if (parseAreaLinkOption(areaLink, rest.substr(1, length - 1)) != 0) return;
    words.advance(length);
  }
}

}  // namespace histsweep
