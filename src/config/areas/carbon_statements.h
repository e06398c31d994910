// The carbon-copy statements. A matching statement opens a rule:
//   carbonto | carbonfrom | carbonkludge | carbonsubj | carbontext  text
// and the statements after it complete the rule opened last:
//   carbonarea | carboncopy | carbonmove  area-name
//   carbonextern | netmailextern  command
//   carbondelete
//   carbonreason  text
// A completing statement before any rule prints "Line %d: You must define a carbon rule first
// before you use %s!\n" and gives 1. Each handler gives 0 when accepted, or 1 after its message.
// After the whole configuration was read, resolveCarbons binds every rule to its area.
#pragma once

#include "config/areas/carbon.h"
#include "config/config.h"
#include "config/read_state.h"
#include "platform/output.h"

namespace histsweep {

// Appends a rule of `type` that looks for the whole rest of the line. No value: 1, no rule.
int addCarbon(ReadState& state, Config& config, RestOfLine rest, CarbonType type);

// The last rule copies (or moves) to the area the rest of the line names; it is no longer
// external.
int setCarbonArea(ReadState& state, Config& config, RestOfLine rest, CarbonAction action);

// The last rule hands its messages to the command the rest of the line gives; a keyword that
// begins with 'n' ("netmailextern") makes it a netmail rule.
int setCarbonExtern(ReadState& state, Config& config, RestOfLine rest);

// The last rule deletes; it has no area name and is not external. Any value: 1.
int setCarbonDelete(ReadState& state, Config& config, RestOfLine rest);

// The last rule's reason is the rest of the line.
int setCarbonReason(ReadState& state, Config& config, RestOfLine rest);

// The opening and the area statements, as statement handlers.
template <CarbonType type>
int addCarbonStatement(ReadState& state, Config& config, RestOfLine rest) {
  return addCarbon(state, config, rest, type);
}
template <CarbonAction action>
int setCarbonAreaStatement(ReadState& state, Config& config, RestOfLine rest) {
  return setCarbonArea(state, config, rest, action);
}

// Binds every rule, in order, to the first echo area, else local area, else netmail area whose
// name equals the rule's area name without regard to ASCII case. A rule that names none of
// them, that has no area name, or that is external is bound to BadArea; for a copy or move
// rule that is not external this prints "Could not find area \"%s\" for carbon copy. Use
// BadArea\n" with its area name (empty when it has none). The areas must not change afterwards.
void resolveCarbons(Config& config, Output& output);

}  // namespace histsweep
