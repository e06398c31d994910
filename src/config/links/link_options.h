// The link options: the statements that set the switches, numbers, file names, mail flavours
// and packer of the current link (the last one defined, link_statements.h). Each first applies
// the link guard: with no link yet it prints "Line %d: You must define a link first before you
// use %s!\n", changes nothing and gives 1. Value words are matched without regard to ASCII case
// and, unless a statement says otherwise, against the whole value. A faulty statement leaves
// its field as it was. The group statements are in group_list.h.
#pragma once

#include <optional>
#include <string_view>

#include "config/config.h"
#include "config/read_state.h"

namespace histsweep {

// The flavour that a word names: "hold", "normal", "direct", "crash" or "immediate", in any
// case; nothing for any other word.
std::optional<Flavour> flavourNamed(std::string_view word);

// "on" sets the switch and "off" leaves it as it is; anything else, or no value, gives 2
// without a message.
int setAutoAreaCreate(ReadState& state, Config& config, RestOfLine rest);
int setAutoFileCreate(ReadState& state, Config& config, RestOfLine rest);

// "on" sets the switch; anything else, "off" included, or no value gives 2 without a message.
int setForwardRequests(ReadState& state, Config& config, RestOfLine rest);

// The first word only: "on" sets the switch, "off" clears it; another word gives 2 and no word
// gives 1, neither with a message.
int setFrequestFromUplink(ReadState& state, Config& config, RestOfLine rest);

// "off" clears the switch; anything else, "on" included, or no value gives 2 without a message.
int setAreaFix(ReadState& state, Config& config, RestOfLine rest);
int setFileFix(ReadState& state, Config& config, RestOfLine rest);

// Set the switch whatever follows the keyword.
int setPause(ReadState& state, Config& config, RestOfLine rest);
int setNoTic(ReadState& state, Config& config, RestOfLine rest);

// "secure" or "on". No value: "Line %d: There are parameters missing after %s!\n", 1; any other
// value, "off" included, gives 2 without a message.
int setForwardPkts(ReadState& state, Config& config, RestOfLine rest);
int setAllowEmptyPktPwd(ReadState& state, Config& config, RestOfLine rest);

// 1 for "on", 0 for any other value. No value: "Line %d: Parameter missing after %s!\n", 1.
// "manual" sets the same field as "mandatory".
int setAllowExport(ReadState& state, Config& config, RestOfLine rest);
int setAllowImport(ReadState& state, Config& config, RestOfLine rest);
int setMandatory(ReadState& state, Config& config, RestOfLine rest);

// Decimal digits only, their value modulo 2^32. No value or any other character: "Line %d:
// Parameter missing after %s!\n", 1.
int setAutoPause(ReadState& state, Config& config, RestOfLine rest);

// Decimal numbers read as setNumber reads them.
int setLevel(ReadState& state, Config& config, RestOfLine rest);
int setArcmailSize(ReadState& state, Config& config, RestOfLine rest);

// Texts, copies of the whole value, read as setString reads them.
int setAutoAreaCreateFile(ReadState& state, Config& config, RestOfLine rest);
int setAutoFileCreateFile(ReadState& state, Config& config, RestOfLine rest);
int setAutoAreaCreateDefaults(ReadState& state, Config& config, RestOfLine rest);
int setAutoFileCreateDefaults(ReadState& state, Config& config, RestOfLine rest);
int setRemoteRobotName(ReadState& state, Config& config, RestOfLine rest);

// The name of a file that opens for reading, read as setFileName reads it.
int setForwardRequestFile(ReadState& state, Config& config, RestOfLine rest);

// A flavour word. No value: "Line %d: Parameter missing after %s!\n", 1; another word:
// "Line %d: Unknown echomail flavour %s!\n" or "Line %d: Unknown fileecho flavour %s!\n", 2.
int setEchoMailFlavour(ReadState& state, Config& config, RestOfLine rest);
int setFileEchoFlavour(ReadState& state, Config& config, RestOfLine rest);

// The first packer defined so far whose name equals the value. No value: "Line %d: Parameter
// missing after %s!\n", 1; no such packer: "Line %d: Packer %s not found for packer
// statement!\n", 2.
int setPacker(ReadState& state, Config& config, RestOfLine rest);

}  // namespace histsweep
