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

LinkAttachment attachmentOf(const Link& link) {
  return LinkAttachment{&link, !(link.allowExport && *link.allowExport == 0),
                        !(link.allowImport && *link.allowImport == 0),
                        link.mandatory && *link.mandatory == 1};
}

namespace {

// Whether `groups` holds `group`. A hub's links hold a few short group names, read at every
// link word: their lengths and first characters tell most of them apart without a call.
bool holdsGroup(const std::vector<std::string>& groups, const std::string& group) {
  for (const std::string& each : groups) {
    if (each.size() == group.size() && (each.empty() || each[0] == group[0]) && each == group) {
      return true;
    }
  }
  return false;
}

}  // namespace

AreaLink& attachLink(const LinkAttachment& attachment, const Text& group,
                     std::vector<AreaLink>& links) {
  const Link& link = *attachment.link;
  const bool defaultsApply = link.optGrp.empty() || (group && holdsGroup(link.optGrp, *group));
  links.push_back(defaultsApply ? AreaLink{&link, attachment.exportOn, attachment.importOn,
                                           attachment.mandatory}
                                : AreaLink{&link, true, true, false});
  return links.back();
}

LinkAttachment linkWordAttachment(ReadState& state, const Config& config, std::string_view word,
                                  bool* isLink) {
  // A hub names the same links in area after area: a word read before is looked up by its
  // characters, while the links are as they were then; what the link gives the area is read
  // from the link each time.
  const bool cacheable = config.links.indexTrusted();
  const std::uint64_t generation = config.links.generation();
  if (cacheable && isDecimalDigit(word.front())) {
    if (const Link* known = state.linkWords.find(word, generation)) {
      *isLink = true;
      return attachmentOf(*known);
    }
  }
  *isLink = isLinkWord(word);
  if (!*isLink) return LinkAttachment{};
  Address address;  // 0:0/0.0, changed where the word gives a component
  parseAddress(word, address);
  const Link* link = config.links.find(address);
  if (link == nullptr) return LinkAttachment{};
  if (cacheable) state.linkWords.remember(word, link, generation, config.links.size());
  return attachmentOf(*link);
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

std::optional<std::string_view> readAreaLinkOptions(WordStream& words, AreaLink& areaLink) {
  for (;;) {
    std::optional<std::string_view> word = words.nextWord(kBlankOrTab);
    if (!word || word->front() != '-' || parseAreaLinkOption(areaLink, word->substr(1)) != 0) {
      return word;
    }
  }
}

}  // namespace histsweep
