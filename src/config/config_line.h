// Preparing a configuration line for the dispatcher: leading blanks, trailing white space,
// comments and "~" at the start of the line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace histsweep {

// The statement that `line` holds; an empty result is not a statement.
// 1. Leading blanks, tabs and 0xFE bytes are skipped.
// 2. Trailing white space is removed, but never the first remaining character.
// 3. A line that begins with "#" becomes empty; otherwise the line is cut at its first "#" when
//    a blank (not a tab) stands just before it. The blanks before a cut comment remain.
// 4. A leading "~" followed by '/', '\' or the end of the line becomes `home`, when set.
// The result is a part of `line`, or, when "~" was replaced, the text of `*scratch`.
std::string_view prepareConfigLine(std::string_view line, const std::optional<std::string>& home,
                                   std::string* scratch);

}  // namespace histsweep
