// The ways this system's statements read numbers from text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace histsweep {

struct ScannedNumber {
  std::uint32_t value = 0;
  std::size_t end = 0;     // index just after the last character taken
  bool hasDigits = false;  // false: no number at all
};

// Leading white space skipped, one optional '+' or '-', then digits of `base` (8 or 10) up to
// the first other character. The value wraps modulo 2^32 and a '-' negates it modulo 2^32.
ScannedNumber scanLeadingNumber(std::string_view text, int base);

// One optional '+' or '-', then digits of `base`, with no white space. A value too large for
// 32 bits becomes 4294967295; a '-' negates the value modulo 2^32.
ScannedNumber scanStrictUnsigned(std::string_view text, int base);

struct ScannedSignedNumber {
  std::int32_t value = 0;
  std::size_t end = 0;
  bool hasDigits = false;
};

// Leading white space skipped, one optional sign, then hexadecimal digits after "0x" or "0X",
// octal digits after a leading "0", decimal digits otherwise. A value beyond the signed 32-bit
// range becomes 2147483647, or -2147483648 when negative.
ScannedSignedNumber scanAutoBaseSigned(std::string_view text);

// True when the whole of `text` is one such number, which is then in `value`.
bool readWholeAutoBaseSigned(std::string_view text, std::int32_t& value);

// True when `text` is not empty and holds only the digits 0 to 9.
bool isDigitsOnly(std::string_view text);

}  // namespace histsweep
