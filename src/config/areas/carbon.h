// Carbon-copy rules: messages matching a text are copied, moved or deleted, or handed to an
// external command. A matching statement opens a rule, the statements after it complete it,
// and after loading every rule is bound to the area it names (areas/carbon_statements.h).
#pragma once

#include <cstdint>
#include <string>

#include "config/areas/area.h"

namespace histsweep {

// What a rule matches.
enum class CarbonType : std::uint8_t { to = 0, from = 1, kludge = 2, subject = 3, text = 4 };
// What a rule does.
enum class CarbonAction : std::uint32_t { copy = 0, move = 1, del = 2 };

struct Carbon {
  CarbonType type = CarbonType::to;
  std::string str;  // the text to look for
  Text reason;
  const Area* area = nullptr;  // bound after loading: an echo, local or netmail area, or BadArea
  Text areaName;               // the target area's name; for an external rule, the command
  bool exportOn = false;       // bound to an echo area
  bool netMail = false;        // bound to a netmail area, or made external by "netmailextern"
  CarbonAction move = CarbonAction::copy;
  bool externOn = false;
};

}  // namespace histsweep
