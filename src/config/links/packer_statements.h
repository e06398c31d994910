// The packer statements: "pack" defines a named packer by its command line, and "unpack" an
// unpacker by its command line and the byte pattern, at an offset, that recognises its archives.
// Once a statement has its command (and, for "pack", its name) its record is appended, and it
// stays in the list even when a later check of the statement fails.
#pragma once

#include "config/config.h"
#include "config/read_state.h"

namespace histsweep {

// "pack name command": the command must hold "$a" and "$f". No value, no name or no command:
// "Line %d: Parameter missing after %s!\n", 1, nothing appended; a command without "$a" or
// "$f": "Line %d: $a missing in pack statement %s!\n" or "Line %d: $f missing in pack statement
// %s!\n", 2.
int addPack(ReadState& state, Config& config, RestOfLine rest);

// "unpack command offset pattern": the command is one word or a text in double quotes and must
// hold "$a" (else 2); the offset a signed number in decimal, octal after a leading 0 or
// hexadecimal after 0x; the pattern hexadecimal digits and "?" wildcards, two to a byte. Each
// fault prints its "Line %d: " message; all but the missing "$a" give 1.
int addUnpack(ReadState& state, Config& config, RestOfLine rest);

}  // namespace histsweep
