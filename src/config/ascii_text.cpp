/*
 * Lowers a copy of the text, byte by byte.
 */
#include "config/ascii_text.h"

namespace histsweep {

std::string asciiLowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = asciiLower(c);
  return lowered;
}

}  // namespace histsweep
