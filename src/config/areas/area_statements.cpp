/*
 * Turns one message area statement into a filled Area. The entry functions differ only in their
 * target: the list keywords append a new record, while the dupe and bad area reset their single
 * one. Both ways set the defaults first and then let readArea take the name, the path, and the
 * options and links from state.words, in that order.
 */
#include "config/areas/area_statements.h"

#include "config/areas/area_links.h"
#include "config/areas/area_options.h"
#include "config/ascii_text.h"

namespace histsweep {
namespace {

// Gives a default-constructed area the defaults of an area statement.
void setAreaDefaults(const Config& config, Area& area) {
  area.msgBaseType = kMsgBaseMsg;
  area.dupeSize = 10;
  area.dupeHistory = 7;
  area.fperm = 0xFFFFFFFFu;    // not given
  area.group.emplace(1, '0');  // "0"; assigning the literal trips a false -Wrestrict in g++ 12
  // The main address as known when the statement is read: null if no address was defined before
  // it. Later additions to the deque do not move it.
  area.useAka = config.addresses.empty() ? nullptr : &config.addresses.front();
}

int appendArea(ReadState& state, const Config& config, RestOfLine rest, std::deque<Area>& areas) {
  if (!rest) return state.parametersMissing();
  // Appended only after the check, so a bare keyword adds no area.
  Area& area = areas.emplace_back();
  setAreaDefaults(config, area);
  return readArea(state, config, area);
}

// The dupe and the bad area: a statement replaces the area a former one filled.
int replaceArea(ReadState& state, const Config& config, RestOfLine rest, Area& area) {
  if (!rest) return state.parametersMissing();
  // A fresh record keeps links and options of an earlier statement from showing through. A bare
  // keyword has already returned and leaves the old area as it was.
  area = Area{};
  setAreaDefaults(config, area);
  return readArea(state, config, area);
}

}  // namespace

int addEchoArea(ReadState& state, Config& config, RestOfLine rest) {
  return appendArea(state, config, rest, config.echoAreas);
}

int addLocalArea(ReadState& state, Config& config, RestOfLine rest) {
  return appendArea(state, config, rest, config.localAreas);
}

int addNetMailArea(ReadState& state, Config& config, RestOfLine rest) {
  return appendArea(state, config, rest, config.netMailAreas);
}

int setDupeArea(ReadState& state, Config& config, RestOfLine rest) {
  return replaceArea(state, config, rest, config.dupeArea);
}

int setBadArea(ReadState& state, Config& config, RestOfLine rest) {
  return replaceArea(state, config, rest, config.BadArea);
}

int readArea(ReadState& state, const Config& config, Area& area) {
  std::optional<std::string_view> name = state.words.nextWord(kBlankOrTab);
  if (!name) {
    state.output.print("Line %d: There is a areaname missing after %s!\n", state.lineNumber,
                       state.keyword());
    return 1;
  }
  area.areaName = asciiLowered(*name);

  std::optional<std::string_view> path = state.words.nextWord(kBlankOrTab);
  if (!path) {
    state.output.print("Line %d: There is a filename missing %s!\n", state.lineNumber,
                       state.keyword());
    return 2;
  }
  // "PASSTHROUGH" changes the type and leaves fileName absent; any other word becomes the file
  // name and keeps the default type here.
  if (equalsIgnoringAsciiCase(*path, "Passthrough")) {
    area.msgBaseType = kMsgBasePassthrough;
  } else {
    area.fileName = std::string(*path);
  }

  return readAreaWords(
      state, config, area.group, area.links, FaultyWord::counted,
      [&](std::string_view option) { return parseAreaOption(state, config, option, area); });
}

}  // namespace histsweep
