// The quoted description of an area: words read from the statement, each ended by a blank
// only, from one that begins with a double quote to the first one that ends with one.
#pragma once

#include <optional>
#include <string>

#include "config/read_state.h"

namespace histsweep {

// The longest description, in characters of its words (the blanks between them not counted).
constexpr std::size_t kDescriptionLimit = 80;

// Reads the description from the statement's remaining words. Its first character and its
// closing double quote are dropped; the words are joined by one blank. Gives nothing after
// "Line %d: Error in area description!\n" (the line ended first) or "Line %d: Area description
// too large!\n" (the words after the one that crossed the limit stay for the statement).
std::optional<std::string> parseDescription(ReadState& state);

}  // namespace histsweep
