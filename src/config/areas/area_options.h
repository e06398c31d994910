// The options of the message area statements: a word that begins with '-' followed by the
// option's name, some of them followed by a value word.
#pragma once

#include <string_view>

#include "config/areas/area.h"
#include "config/config.h"
#include "config/read_state.h"

namespace histsweep {

// Applies one option (the word without its '-') to `area`, reading the option's value word
// from the statement when it has one. Gives 0, or 1 for a faulty option, after its message
// when it has one.
int parseAreaOption(ReadState& state, const Config& config, std::string_view option, Area& area);

// Whether an option word (without its '-') is the option `name`, in any ASCII case.
bool isOption(std::string_view option, std::string_view name);
// An option without a value that switches a flag on. Gives 0.
int setFlagOption(bool& flag);
// "g": the next word is the group. No word: 1, without a message.
int readGroupOption(ReadState& state, Text& group);
// "d": a quoted description (description.h). Gives 1 when the reader failed.
int readDescriptionOption(ReadState& state, Text& description);

enum class LevelOption { read, write };  // "lr", "lw"

// The value of a level option: decimal digits only. Gives 0, or 1 after the option's "Number
// is missing" or "Number is wrong" message.
int readLevelOption(ReadState& state, LevelOption option, std::int32_t& level);

}  // namespace histsweep
