/*
 * Turns text into 32-bit numbers with one shared pattern: an optional sign, then digits gathered
 * until a character is not a digit of the base. The scanners differ in whether they skip white
 * space, how they choose the base, and whether a large value wraps or is held at a limit. Where
 * the number stopped goes back in `end`, so a caller can accept or reject trailing text.
 */
#include "config/number_text.h"

#include <limits>

namespace histsweep {
namespace {

constexpr bool isWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of `c` as a digit of `base`, or -1.
int digitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  // In base 8 the character '8' has value 8 and so becomes -1, which ends the digit loops.
  return value < base ? value : -1;
}

// Reads an optional sign at `i`; gives true for '-'.
bool readSign(std::string_view text, std::size_t& i) {
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) return text[i++] == '-';
  return false;
}

}  // namespace

ScannedNumber scanLeadingNumber(std::string_view text, int base) {
  ScannedNumber number;
  std::size_t i = 0;
  while (i < text.size() && isWhiteSpace(text[i])) ++i;
  const bool negative = readSign(text, i);
  std::uint32_t value = 0;
  for (int digit; i < text.size() && (digit = digitValue(text[i], base)) >= 0; ++i) {
    // Unsigned arithmetic makes the wrap well defined: "4294967296" gives 0.
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    number.hasDigits = true;
  }
  if (!number.hasDigits) return ScannedNumber{};
  number.value = negative ? 0u - value : value;
  number.end = i;
  return number;
}

ScannedNumber scanStrictUnsigned(std::string_view text, int base) {
  ScannedNumber number;
  std::size_t i = 0;
  const bool negative = readSign(text, i);
  std::uint64_t value = 0;
  bool tooLarge = false;
  for (int digit; i < text.size() && (digit = digitValue(text[i], base)) >= 0; ++i) {
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Clamping after every digit keeps the next product far below 2^64, however many digits
    // follow.
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      tooLarge = true;
      value = std::numeric_limits<std::uint32_t>::max();
    }
    number.hasDigits = true;
  }
  if (!number.hasDigits) return ScannedNumber{};
  const auto value32 = static_cast<std::uint32_t>(value);
  // A clamped value is not negated: "-4294967295" gives 1, but "-4294967296" gives 4294967295.
  number.value = tooLarge ? value32 : (negative ? 0u - value32 : value32);
  number.end = i;
  return number;
}

ScannedSignedNumber scanAutoBaseSigned(std::string_view text) {
  ScannedSignedNumber number;
  std::size_t i = 0;
  while (i < text.size() && isWhiteSpace(text[i])) ++i;
  const bool negative = readSign(text, i);
  int base = 10;
  // The prefix counts only with a hexadecimal digit after it. "0xg" falls to octal instead and
  // yields 0, with `end` at the 'x'.
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      digitValue(text[i + 2], 16) >= 0) {
    base = 16;
    i += 2;
  } else if (i < text.size() && text[i] == '0') {
    // The zero is not skipped, so that "0" alone still counts as having digits.
    base = 8;
  }
  // The negative range reaches one further than the positive, to 2147483648.
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 31 : std::numeric_limits<std::int32_t>::max();
  std::uint64_t value = 0;
  for (int digit; i < text.size() && (digit = digitValue(text[i], base)) >= 0; ++i) {
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > limit) value = limit;
    number.hasDigits = true;
  }
  if (!number.hasDigits) return ScannedSignedNumber{};
  // Negated in 64 bits, because 2147483648 does not fit a signed 32-bit integer before its sign
  // changes.
  number.value = negative ? static_cast<std::int32_t>(0 - static_cast<std::int64_t>(value))
                          : static_cast<std::int32_t>(value);
  number.end = i;
  return number;
}

bool readWholeAutoBaseSigned(std::string_view text, std::int32_t& value) {
  const ScannedSignedNumber number = scanAutoBaseSigned(text);
  // Trailing characters, even a blank, fail the test and leave `value` untouched.
  if (!number.hasDigits || number.end != text.size()) return false;
  value = number.value;
  return true;
}

bool isDigitsOnly(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace histsweep
