/*
 * Applies the options of an area statement to an Area. parseAreaOption gets an option word without
 * its '-', chooses a branch by length and then by name, and mostly leaves the work to a small
 * helper that writes one field. A helper that needs a value takes it from state.words, the same
 * stream the statement's reading loop continues with, so it must use up its own words and no more.
 * Results are problem counts, which readAreaWordsInto adds up while it reads on.
 */
#include "config/areas/area_options.h"

#include "config/areas/description.h"
#include "config/ascii_text.h"
#include "config/lookups.h"
#include "config/number_text.h"
#include "config/value_handlers.h"

namespace histsweep {
namespace {

using Word = std::optional<std::string_view>;

int msgBaseOption(ReadState& state, Area& area) {
  // The next word is the value whatever it looks like: in "-b -h" the "-h" is used up as the type,
  // matches none, and hide stays unset.
  Word value = state.words.nextWord(kBlankOrTab);
  if (!value) {
    state.output.print("Line %d: An msgbase type is missing after -b in areaOptions!\n",
                       state.lineNumber);
    return 1;
  }
  // Taken before the type is overwritten below. The passthrough messages do not count as problems:
  // the new type is still stored and 0 returned, so a second -b in the statement no longer finds a
  // passthrough area.
  const bool passthrough = area.msgBaseType == kMsgBasePassthrough;
  if (equalsIgnoringAsciiCase(*value, "Squish")) {
    if (passthrough) {
      state.output.print(
          "Line %d: Logical Defect!! You could not make a Squish Area Passthrough!\n",
          state.lineNumber);
    }
    area.msgBaseType = kMsgBaseSquish;
  } else if (equalsIgnoringAsciiCase(*value, "Jam")) {
    if (passthrough) {
      state.output.print("Line %d: Logical Defect!! You could not make a Jam Area Passthrough!\n",
                         state.lineNumber);
    }
    area.msgBaseType = kMsgBaseJam;
  } else if (equalsIgnoringAsciiCase(*value, "Msg")) {
    if (passthrough) {
      state.output.print("Line %d: Logical Defect!! You could not make a *.msg Area Passthrough!\n",
                         state.lineNumber);
    }
    area.msgBaseType = kMsgBaseMsg;
  } else {
    state.output.print("Line %d: MsgBase type not valid after -b in areaOptions!\n",
                       state.lineNumber);
    return 1;
  }
  return 0;
}

int purgeOption(ReadState& state, Area& area) {
  Word value = state.words.nextWord(kBlankOrTab);
  if (!value) {
    state.output.print("Line %d: Number is missing after -p in areaOptions!\n", state.lineNumber);
    return 1;
  }
  if (!readWholeAutoBaseSigned(*value, area.purge)) {
    state.output.print("Line %d: Number is wrong after -p in areaOptions!\n", state.lineNumber);
    return 1;
  }
  return 0;
}

// "$m", "dupesize" and "dupehistory": a faulty or missing value gives 1 without a message.
int silentNumberOption(ReadState& state, std::int32_t& field) {
  Word value = state.words.nextWord(kBlankOrTab);
  // The result is 0 only when a word was there and the whole of it could be read. Testing the word
  // first keeps an empty optional from being dereferenced.
  return value && readWholeAutoBaseSigned(*value, field) ? 0 : 1;
}

int useAkaOption(ReadState& state, const Config& config, Area& area) {
  Word value = state.words.nextWord(kBlankOrTab);
  if (!value) {
    state.output.print("Line %d: Adress is missing after -a in areaOptions!\n", state.lineNumber);
    return 1;
  }
  // Stored before it is tested, so an address that is not found also clears a useAka set earlier.
  area.useAka = findOwnAddress(config, *value);
  if (area.useAka == nullptr) {
    state.output.print("Line %d: %s not found as address.\n", state.lineNumber,
                       std::string(*value).c_str());
    return 1;
  }
  return 0;
}

int dupeCheckOption(ReadState& state, Area& area) {
  Word value = state.words.nextWord(kBlankOrTab);
  if (!value) {
    state.output.print("Line %d: Missing dupeCheck parameter!\n", state.lineNumber);
    return 1;
  }
  if (equalsIgnoringAsciiCase(*value, "off")) {
    area.dupeCheck = DupeCheck::off;
  } else if (equalsIgnoringAsciiCase(*value, "move")) {
    area.dupeCheck = DupeCheck::move;
  } else if (equalsIgnoringAsciiCase(*value, "del")) {
    area.dupeCheck = DupeCheck::del;
  } else {
    // The field is left alone here, so a dupeCheck set earlier stays in force after a wrong word.
    state.output.print("Line %d: Wrong dupeCheck parameter!\n", state.lineNumber);
    return 1;
  }
  return 0;
}

int permissionOption(ReadState& state, Area& area) {
  Word value = state.words.nextWord(kBlankOrTab);
  if (!value) {
    state.output.print("Line %d: Missing permission parameter!\n", state.lineNumber);
    return 1;
  }
  // The result of setNumber is handed on as the problem count; no message is added here for a bad
  // value.
  return setNumber(state, *value, 8, area.fperm);
}

// The owner is read and not kept; a missing one is only a warning.
int ownerOption(ReadState& state) {
  if (!state.words.nextWord(kBlankOrTab)) {
    state.output.print("Line %d: Missing ownership parameter!\n", state.lineNumber);
  }
  return 0;
}

}  // namespace

bool isOption(std::string_view option, std::string_view name) {
  return equalsIgnoringAsciiCase(option, name);
}

// Gives 0 so that a flag option fits in one return statement. Repeating a flag changes nothing,
// and no option handled here sets one back to false.
int setFlagOption(bool& flag) {
  flag = true;
  return 0;
}

int readGroupOption(ReadState& state, Text& group) {
  Word value = state.words.nextWord(kBlankOrTab);
  if (!value) return 1;
  // The word is only a view, so its characters are copied for the group to keep. readAreaWordsInto
  // holds its group by reference: if that is this same field, links named later in the statement
  // are attached under the new group, earlier ones under the old.
  group = std::string(*value);
  return 0;
}

int readDescriptionOption(ReadState& state, Text& description) {
  // Assigned before the test, so a description that cannot be read also removes an earlier one.
  description = parseDescription(state);
  return description ? 0 : 1;
}

// `option` selects only the wording of the messages; the field to write comes separately in
// `level`, so a caller must pass a matching pair.
int readLevelOption(ReadState& state, LevelOption option, std::int32_t& level) {
  Word value = state.words.nextWord(kBlankOrTab);
  if (!value) {
    if (option == LevelOption::read) {
      state.output.print("Line %d: Number is missing after -lr in areaOptions!\n",
                         state.lineNumber);
    } else {
      state.output.print("Line %d: Number is missing after -lw in areaOptions!\n",
                         state.lineNumber);
    }
    return 1;
  }
  // Checked before the conversion, so a value such as "-5" or "10x" is reported and the level
  // keeps its former value.
  if (!isDigitsOnly(*value)) {
    if (option == LevelOption::read) {
      state.output.print("Line %d: Number is wrong after -lr in areaOptions!\n", state.lineNumber);
    } else {
      state.output.print("Line %d: Number is wrong after -lw in areaOptions!\n", state.lineNumber);
    }
    return 1;
  }
  // Always read in base 10, so "010" gives 10; the purge and dupe numbers go through the auto-base
  // reader instead.
  level = static_cast<std::int32_t>(scanLeadingNumber(*value, 10).value);
  return 0;
}

// For "-LR 10" the option is "LR": length 2 leads to the second case, "lr" matches without regard
// to case, and readLevelOption takes "10" into levelRead. A new option must stand under the case
// of its exact length, or it is never compared.
int parseAreaOption(ReadState& state, const Config& config, std::string_view option, Area& area) {
  // Every area statement of a hub writes a few options: they are told apart by length first.
  switch (option.size()) {
    case 1:
      if (isOption(option, "b")) return msgBaseOption(state, area);
      if (isOption(option, "p")) return purgeOption(state, area);
      if (isOption(option, "a")) return useAkaOption(state, config, area);
      if (isOption(option, "h")) return setFlagOption(area.hide);
      if (isOption(option, "g")) return readGroupOption(state, area.group);
      // Accepted without effect; the word after it is not taken as a value.
      if (isOption(option, "$") || isOption(option, "0")) return 0;
      if (isOption(option, "d")) return readDescriptionOption(state, area.description);
      break;
    case 2:
      if (isOption(option, "$m")) return silentNumberOption(state, area.max);
      if (isOption(option, "lr")) return readLevelOption(state, LevelOption::read, area.levelRead);
      if (isOption(option, "lw"))
        return readLevelOption(state, LevelOption::write, area.levelWrite);
      break;
    case 5:
      if (isOption(option, "ccoff")) return setFlagOption(area.ccOff);
      if (isOption(option, "fperm")) return permissionOption(state, area);
      break;
    case 6:
      if (isOption(option, "tinysb")) return setFlagOption(area.tinySB);
      // Sets the same field as "mandatory" below, so the two spellings are interchangeable.
      if (isOption(option, "manual")) return setFlagOption(area.mandatory);
      if (isOption(option, "keepsb")) return setFlagOption(area.keepSB);
      if (isOption(option, "fowner")) return ownerOption(state);
      break;
    case 7:
      if (isOption(option, "nopause")) return setFlagOption(area.noPause);
      if (isOption(option, "dosfile")) return setFlagOption(area.dosFile);
      break;
    case 8:
      if (isOption(option, "killRead")) return setFlagOption(area.killRead);
      if (isOption(option, "dupesize")) return silentNumberOption(state, area.dupeSize);
      break;
    case 9:
      if (isOption(option, "mandatory")) return setFlagOption(area.mandatory);
      if (isOption(option, "dupeCheck")) return dupeCheckOption(state, area);
      break;
    case 10:
      if (isOption(option, "keepUnread")) return setFlagOption(area.keepUnread);
      break;
    case 11:
      if (isOption(option, "dupehistory")) return silentNumberOption(state, area.dupeHistory);
      break;
    default:
      break;
  }
  // Reached by every unmatched option, also by a lone "-", whose empty rest has length 0. Words
  // after an unknown option stay in the stream: with "-foo 3" the loop reads "3" next and reports
  // it as a faulty word, a second problem.
  state.output.print("Line %d: There is an option missing after \"-\"!\n", state.lineNumber);
  return 1;
}

}  // namespace histsweep
