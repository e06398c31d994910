// Attaching links to an area: a statement word that holds an address names a link, and the
// per-link options written right after it ("-r", "-w", "-mn") apply to that link in that area.
// Message areas and file areas attach their links alike.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "config/areas/area.h"
#include "config/config.h"
#include "config/word_stream.h"

namespace histsweep {

// Whether a word names a link: a decimal digit first, then a ':' with a '/' somewhere after it.
bool isLinkWord(std::string_view word);

// Attaches the link whose aka is the word's address to `links`: exported and imported, not
// mandatory, unless the link's own export, import and mandatory settings apply, which they do
// when its optGrp list is empty or holds `group` (the area's group at this moment; case
// matters). Gives the new entry, or null when no link has that address.
AreaLink* attachLink(const Config& config, std::string_view word, const Text& group,
                     std::vector<AreaLink>& links);

// Applies one per-link option (the word without its '-'): "r" no import, "w" no export, "mn"
// mandatory, in any case. Gives 0, or 1 when the word is none of them.
int parseAreaLinkOption(AreaLink& areaLink, std::string_view word);

// Applies the per-link options that follow a link word. Gives the first word that is not one,
// or nothing at the end of the line.
std::optional<std::string_view> readAreaLinkOptions(WordStream& words, AreaLink& areaLink);

}  // namespace histsweep
