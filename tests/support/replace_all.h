// Every occurrence of a text replaced, for tests and tools that rewrite fixtures.
#pragma once

#include <string>

namespace histsweep::testing {

inline std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace histsweep::testing
