#include "config/areas/area_options.h"

#include "config/areas/description.h"
#include "config/ascii_text.h"
#include "config/lookups.h"
#include "config/number_text.h"
#include "config/value_handlers.h"

namespace histsweep {
namespace {

using Word = std::optional<std::string_view>;

bool is(std::string_view option, std::string_view name) {
  return equalsIgnoringAsciiCase(option, name);
}

int setFlag(bool& flag) {
  flag = true;
  return 0;
}

int msgBaseOption(ReadState& state, Area& area) {
  Word value = state.words.nextWord(kBlankOrTab);
  if (!value) {
    state.output.print("Line %d: An msgbase type is missing after -b in areaOptions!\n",
                       state.lineNumber);
    return 1;
  }
  const bool passthrough = area.msgBaseType == kMsgBasePassthrough;
  if (is(*value, "Squish")) {
    if (passthrough) {
      state.output.print(
          "Line %d: Logical Defect!! You could not make a Squish Area Passthrough!\n",
          state.lineNumber);
    }
    area.msgBaseType = kMsgBaseSquish;
  } else if (is(*value, "Jam")) {
    if (passthrough) {
      state.output.print("Line %d: Logical Defect!! You could not make a Jam Area Passthrough!\n",
                         state.lineNumber);
    }
    area.msgBaseType = kMsgBaseJam;
  } else if (is(*value, "Msg")) {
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
  return value && readWholeAutoBaseSigned(*value, field) ? 0 : 1;
}

int useAkaOption(ReadState& state, const Config& config, Area& area) {
  Word value = state.words.nextWord(kBlankOrTab);
  if (!value) {
    state.output.print("Line %d: Adress is missing after -a in areaOptions!\n", state.lineNumber);
    return 1;
  }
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
  if (is(*value, "off")) {
    area.dupeCheck = DupeCheck::off;
  } else if (is(*value, "move")) {
    area.dupeCheck = DupeCheck::move;
  } else if (is(*value, "del")) {
    area.dupeCheck = DupeCheck::del;
  } else {
    state.output.print("Line %d: Wrong dupeCheck parameter!\n", state.lineNumber);
    return 1;
  }
  return 0;
}

int groupOption(ReadState& state, Area& area) {
  Word value = state.words.nextWord(kBlankOrTab);
  if (!value) return 1;
  area.group = std::string(*value);
  return 0;
}

int descriptionOption(ReadState& state, Area& area) {
  area.description = parseDescription(state);
  return area.description ? 0 : 1;
}

int permissionOption(ReadState& state, Area& area) {
  Word value = state.words.nextWord(kBlankOrTab);
  if (!value) {
    state.output.print("Line %d: Missing permission parameter!\n", state.lineNumber);
    return 1;
  }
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
  if (!isDigitsOnly(*value)) {
    if (option == LevelOption::read) {
      state.output.print("Line %d: Number is wrong after -lr in areaOptions!\n", state.lineNumber);
    } else {
      state.output.print("Line %d: Number is wrong after -lw in areaOptions!\n", state.lineNumber);
    }
    return 1;
  }
  level = static_cast<std::int32_t>(scanLeadingNumber(*value, 10).value);
  return 0;
}

int parseAreaOption(ReadState& state, const Config& config, std::string_view option, Area& area) {
  if (is(option, "b")) return msgBaseOption(state, area);
  if (is(option, "p")) return purgeOption(state, area);
  if (is(option, "$m")) return silentNumberOption(state, area.max);
  if (is(option, "a")) return useAkaOption(state, config, area);
  if (is(option, "lr")) return readLevelOption(state, LevelOption::read, area.levelRead);
  if (is(option, "lw")) return readLevelOption(state, LevelOption::write, area.levelWrite);
  if (is(option, "tinysb")) return setFlag(area.tinySB);
  if (is(option, "keepUnread")) return setFlag(area.keepUnread);
  if (is(option, "killRead")) return setFlag(area.killRead);
  if (is(option, "h")) return setFlag(area.hide);
  if (is(option, "manual")) return setFlag(area.mandatory);
  if (is(option, "nopause")) return setFlag(area.noPause);
  if (is(option, "mandatory")) return setFlag(area.mandatory);
  if (is(option, "dosfile")) return setFlag(area.dosFile);
  if (is(option, "dupeCheck")) return dupeCheckOption(state, area);
  if (is(option, "dupesize")) return silentNumberOption(state, area.dupeSize);
  if (is(option, "dupehistory")) return silentNumberOption(state, area.dupeHistory);
  if (is(option, "g")) return groupOption(state, area);
  if (is(option, "ccoff")) return setFlag(area.ccOff);
  if (is(option, "keepsb")) return setFlag(area.keepSB);
  if (is(option, "$") || is(option, "0")) return 0;
  if (is(option, "d")) return descriptionOption(state, area);
  if (is(option, "fperm")) return permissionOption(state, area);
  if (is(option, "fowner")) return ownerOption(state);
  state.output.print("Line %d: There is an option missing after \"-\"!\n", state.lineNumber);
  return 1;
}

}  // namespace histsweep
