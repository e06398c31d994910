#include "config/areas/area_statements.h"

#include "config/areas/area_links.h"
#include "config/areas/area_options.h"
#include "config/ascii_text.h"

namespace histsweep {
namespace {

void resetArea(const Config& config, Area& area) {
  area = Area{};
  area.msgBaseType = kMsgBaseMsg;
  area.dupeSize = 10;
  area.dupeHistory = 7;
  area.fperm = 0xFFFFFFFFu;    // not given
  area.group.emplace(1, '0');  // "0"; assigning the literal trips a false -Wrestrict in g++ 12
  area.useAka = config.addresses.empty() ? nullptr : &config.addresses.front();
}

int appendArea(ReadState& state, const Config& config, RestOfLine rest, std::deque<Area>& areas) {
  if (!rest) return state.parametersMissing();
  return parseArea(state, config, rest, areas.emplace_back());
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
  return parseArea(state, config, rest, config.dupeArea);
}

int setBadArea(ReadState& state, Config& config, RestOfLine rest) {
  return parseArea(state, config, rest, config.BadArea);
}

int parseArea(ReadState& state, const Config& config, RestOfLine rest, Area& area) {
  if (!rest) return state.parametersMissing();
  resetArea(config, area);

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
