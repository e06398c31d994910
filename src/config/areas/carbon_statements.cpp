/*
 * Builds carbon rules in two phases. While the configuration is read, addCarbon appends a rule and
 * the other handlers change the last one in config.carbons, a later statement overwriting the
 * fields it sets. Once everything is read, resolveCarbons turns the area names into pointers,
 * which is why a rule may name an area defined further down.
 */
#include "config/areas/carbon_statements.h"

#include "config/areas/area_lookups.h"
#include "config/ascii_text.h"

namespace histsweep {
namespace {

// The rule that the completing statements refine, or null after the guard's message.
Carbon* currentCarbon(ReadState& state, Config& config) {
  if (config.carbons.empty()) {
    state.output.print("Line %d: You must define a carbon rule first before you use %s!\n",
                       state.lineNumber, state.keyword());
    return nullptr;
  }
  // Points into a vector, so it holds only until the next rule is appended; the handlers use it at
  // once and do not keep it.
  return &config.carbons.back();
}

// Binds the rule to the area its name designates; false when no area has that name.
bool bindToNamedArea(const Config& config, Carbon& carbon) {
  // The caller has checked that areaName is set. The search order decides when a name occurs in
  // more than one list: with an echo and a local area of that name, the echo area wins and
  // exportOn becomes true.
  if (const Area* echo = findNamedArea(config.echoAreas, *carbon.areaName)) {
    carbon.area = echo;
    carbon.exportOn = true;
    carbon.netMail = false;
  } else if (const Area* local = findNamedArea(config.localAreas, *carbon.areaName)) {
    carbon.area = local;
    carbon.exportOn = false;
    carbon.netMail = false;
  } else if (const Area* netMail = findNamedArea(config.netMailAreas, *carbon.areaName)) {
    carbon.area = netMail;
    carbon.exportOn = false;
    carbon.netMail = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int addCarbon(ReadState& state, Config& config, RestOfLine rest, CarbonType type) {
  if (!rest) return state.parametersMissing();
  Carbon& carbon = config.carbons.emplace_back();
  carbon.type = type;
  carbon.str = std::string(*rest);
  return 0;
}

int setCarbonArea(ReadState& state, Config& config, RestOfLine rest, CarbonAction action) {
  Carbon* carbon = currentCarbon(state, config);
  if (carbon == nullptr) return 1;
  if (!rest) return state.parametersMissing();
  carbon->areaName = std::string(*rest);
  carbon->externOn = false;
  carbon->move = action;
  return 0;
}

int setCarbonExtern(ReadState& state, Config& config, RestOfLine rest) {
  Carbon* carbon = currentCarbon(state, config);
  if (carbon == nullptr) return 1;
  if (!rest) return state.parametersMissing();
  // areaName now holds a command; externOn keeps resolveCarbons from looking it up as an area.
  carbon->areaName = std::string(*rest);
  carbon->externOn = true;
  carbon->move = CarbonAction::copy;
  // "NetmailExtern" gives true, "carbonextern" false. front() needs a keyword that is not empty.
  carbon->netMail = asciiLower(state.currentKeyword.front()) == 'n';
  return 0;
}

int setCarbonDelete(ReadState& state, Config& config, RestOfLine rest) {
  Carbon* carbon = currentCarbon(state, config);
  if (carbon == nullptr) return 1;
  if (rest) {
    state.output.print("Line %d: There are extra parameters after %s!\n", state.lineNumber,
                       state.keyword());
    return 1;
  }
  carbon->areaName.reset();
  carbon->move = CarbonAction::del;
  carbon->externOn = false;
  return 0;
}

int setCarbonReason(ReadState& state, Config& config, RestOfLine rest) {
  Carbon* carbon = currentCarbon(state, config);
  if (carbon == nullptr) return 1;
  if (!rest) return state.parametersMissing();
  carbon->reason = std::string(*rest);
  return 0;
}

void resolveCarbons(Config& config, Output& output) {
  for (Carbon& carbon : config.carbons) {
    if (carbon.areaName && !carbon.externOn && bindToNamedArea(config, carbon)) continue;
    if (carbon.move != CarbonAction::del && !carbon.externOn) {
      output.print("Could not find area \"%s\" for carbon copy. Use BadArea\n",
                   carbon.areaName.value_or("").c_str());
    }
    // The fallback for deleting and external rules as well as for unknown names. netMail is left
    // alone, so the mark set by "netmailextern" survives.
    carbon.area = &config.BadArea;
    carbon.exportOn = false;
  }
}

}  // namespace histsweep
