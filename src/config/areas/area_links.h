// Attaching links to an area: a statement word that holds an address names a link, and the
// per-link options written right after it ("-r", "-w", "-mn") apply to that link in that area.
// Message areas and file areas attach their links alike.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "config/areas/area.h"
#include "config/config.h"
#include "config/read_state.h"
#include "config/word_stream.h"

namespace histsweep {

// Whether a word names a link: a decimal digit first, then a ':' with a '/' somewhere after it.
bool isLinkWord(std::string_view word);

// Attaches a link to `links`: exported and imported, not mandatory, unless the link's own
// export, import and mandatory settings apply, which they do when its optGrp list is empty or
// holds `group` (the area's group at this moment; case matters). Gives the new entry.
AreaLink& attachLink(const LinkAttachment& attachment, const Text& group,
                     std::vector<AreaLink>& links);

// What attaching `link` takes from it.
LinkAttachment attachmentOf(const Link& link);

// What attaching the link that a link word names (the first whose aka is the word's address)
// takes from it; link is null when no link has the address. *isLink says whether the word is a
// link word at all.
LinkAttachment linkWordAttachment(ReadState& state, const Config& config, std::string_view word,
                                  bool* isLink);

// Applies one per-link option (the word without its '-'): "r" no import, "w" no export, "mn"
// mandatory, in any case. Gives 0, or 1 when the word is none of them.
int parseAreaLinkOption(AreaLink& areaLink, std::string_view word);

// Applies the per-link options that follow a link word. Gives the first word that is not one,
// or nothing at the end of the line.
std::optional<std::string_view> readAreaLinkOptions(WordStream& words, AreaLink& areaLink);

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
