// Packers and unpackers: the external programs that pack outgoing mail into archives and
// unpack incoming ones. This system only reads and checks their definitions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace histsweep {

// "pack": a named packer; a link chooses one by name ("packer").
struct PackRule {
  std::string name;
  std::string command;  // must hold "$a" and "$f"
};

// "unpack": an unpacker, recognised by a byte pattern at an offset of the archive.
struct UnpackRule {
  std::int32_t offset = 0;
  // The pattern, one byte per two pattern characters: a nibble given as "?" holds 0 in
  // matchCode and 0 in mask; a hexadecimal digit gives its value and 0xF in mask. Both are
  // empty until the whole pattern has been read without fault.
  std::vector<std::uint8_t> matchCode;
  std::vector<std::uint8_t> mask;
  std::string command;  // must hold "$a"
};

}  // namespace histsweep
