// Attaching links to an area: a statement word that holds an address names a link, and the
// per-link options written right after it ("-r", "-w", "-mn") apply to that link in that area.
// Message areas and file areas attach their links alike.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/areas/area.h"
#include "config/ascii_text.h"
#include "config/config.h"
#include "config/read_state.h"
#include "config/word_stream.h"

namespace histsweep {

// Whether a word names a link: a decimal digit first, then a ':' with a '/' somewhere after it.
bool isLinkWord(std::string_view word);

// What attaching a link to an area takes from the link, read from it as it is now.
struct LinkAttachment {
  const Link* link = nullptr;
  // The entry's flags where the link's own export, import and mandatory settings apply.
  bool exportOn = true;
  bool importOn = true;
  bool mandatory = false;
};

// What attaching `link` takes from it.
inline LinkAttachment attachmentOf(const Link& link) {
  return LinkAttachment{&link, !(link.allowExport && *link.allowExport == 0),
                        !(link.allowImport && *link.allowImport == 0),
                        link.mandatory && *link.mandatory == 1};
}

// Whether `groups` holds `group`. Inline: a hub's links hold a few short group names, read at
// every link word; their lengths and first characters tell most of them apart.
inline bool holdsGroup(const std::vector<std::string>& groups, const std::string& group) {
  const std::size_t size = group.size();
  for (const std::string& each : groups) {
    if (each.size() != size) continue;
    if (size == 0) return true;
    if (each[0] == group[0] && (size == 1 || std::memcmp(each.data(), group.data(), size) == 0)) {
      return true;
    }
  }
  return false;
}

// Attaches a link to `links`: exported and imported, not mandatory, unless the link's own
// export, import and mandatory settings apply, which they do when its optGrp list is empty or
// holds `group` (the area's group at this moment; case matters). Gives the new entry.
inline AreaLink& attachLink(const LinkAttachment& attachment, const Text& group,
                            std::vector<AreaLink>& links) {
  const Link& link = *attachment.link;
  const bool defaultsApply = link.optGrp.empty() || (group && holdsGroup(link.optGrp, *group));
  links.push_back(defaultsApply ? AreaLink{&link, attachment.exportOn, attachment.importOn,
                                           attachment.mandatory}
                                : AreaLink{&link, true, true, false});
  return links.back();
}

// linkWordAttachment for a word that the reader does not remember.
LinkAttachment linkWordAttachmentRead(ReadState& state, const Config& config, std::string_view word,
                                      bool* isLink);

// What attaching the link that a link word names (the first whose aka is the word's address)
// takes from it; link is null when no link has the address. *isLink says whether the word is a
// link word at all.
inline LinkAttachment linkWordAttachment(ReadState& state, const Config& config,
                                         std::string_view word, bool* isLink) {
  // A hub names the same links in area after area: a word read before is looked up by its
  // characters, while the links are as they were then; what the link gives the area is read
  // from the link each time.
  if (config.links.indexTrusted() && isDecimalDigit(word.front())) {
    if (const Link* known = state.linkWords.find(word, config.links.generation())) {
      *isLink = true;
      return attachmentOf(*known);
    }
  }
  return linkWordAttachmentRead(state, config, word, isLink);
}

// Applies one per-link option (the word without its '-'): "r" no import, "w" no export, "mn"
// mandatory, in any case. Gives 0, or 1 when the word is none of them.
inline int parseAreaLinkOption(AreaLink& areaLink, std::string_view word) {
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

// Applies the per-link options that follow a link word. Gives the first word that is not one,
// or nothing at the end of the line.
inline std::optional<std::string_view> readAreaLinkOptions(WordStream& words, AreaLink& areaLink) {
  for (;;) {
    std::optional<std::string_view> word = words.nextWord(kBlankOrTab);
    if (!word || word->front() != '-' || parseAreaLinkOption(areaLink, word->substr(1)) != 0) {
      return word;
    }
  }
}

// What a word that is neither an option nor a link address does to an area statement.
enum class FaultyWord { counted, endsTheStatement };

// readAreaWords (below), attaching each link to `links` as it is read.
template <typename OptionReader>
int readAreaWordsInto(ReadState& state, const Config& config, const Text& group,
                      std::vector<AreaLink>& links, FaultyWord faulty, OptionReader option) {
  int problems = 0;
  std::optional<std::string_view> word = state.words.nextWord(kBlankOrTab);
  while (word) {
    if (word->front() == '-') {
      problems += option(word->substr(1));
      word = state.words.nextWord(kBlankOrTab);
      continue;
    }
    bool isLink = false;
    const LinkAttachment attachment = linkWordAttachment(state, config, *word, &isLink);
    if (!isLink) {
      state.output.print("Line %d: Error in areaOptions token=%s!\n", state.lineNumber,
                         std::string(*word).c_str());
      ++problems;
      if (faulty == FaultyWord::endsTheStatement) return problems;
      word = state.words.nextWord(kBlankOrTab);
      continue;
    }
    if (attachment.link == nullptr) {
      state.output.print("Line %d: Link for this area is not found!\n", state.lineNumber);
      return problems + 1;
    }
    word = readAreaLinkOptions(state.words, attachLink(attachment, group, links));
  }
  return problems;
}

// Reads the words of an area statement after its name and path: options (handed to `option`
// without their '-'), link words with the per-link options after them, attached under `group`
// as it stands when the link word is read, and faulty words, each reported with
// "Line %d: Error in areaOptions token=%s!\n". Gives the number of problems; a link word that
// names no link ends the statement with "Line %d: Link for this area is not found!\n".
// The links are gathered in the reading state's one buffer and appended to `links` at the end
// of the statement, placed in the reading state's blocks in room of exactly their size.
template <typename OptionReader>
int readAreaWords(ReadState& state, const Config& config, const Text& group, AreaLinkList& links,
                  FaultyWord faulty, OptionReader option) {
  std::vector<AreaLink>& attached = state.areaLinks;
  attached.clear();
  const int problems = readAreaWordsInto(state, config, group, attached, faulty, option);
  links.append(attached.data(), attached.data() + attached.size(), &state.areaLinkBlocks);
  return problems;
}

}  // namespace histsweep
