// Letter case in this system is ASCII case: only A to Z and a to z are letters, every other
// byte is compared and kept as it is. Keywords, option words, area names and dupe file names
// all follow this rule.
#pragma once

#include <string>
#include <string_view>

namespace histsweep {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string asciiLowered(std::string_view text);

// Defined here, so that the long chains of keyword and option comparisons can stop at the first
// differing length without a call.
constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

constexpr bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace histsweep
