#include "config/path_parts.h"

namespace histsweep {
namespace {

// The position just after the last '\' or '/'; 0 when there is none.
std::size_t endOfDirectory(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

}  // namespace

std::string_view directoryPart(std::string_view path) {
  return path.substr(0, endOfDirectory(path));
}

std::string_view lastComponent(std::string_view path) { return path.substr(endOfDirectory(path)); }

}  // namespace histsweep
