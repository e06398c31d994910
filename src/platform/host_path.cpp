/*
 * Turns each backslash of a path into '/', one byte for one, and names files that way in failures
 * too.
 */
#include "platform/host_path.h"

namespace histsweep {

std::string hostPath(std::string_view configPath) {
  std::string path(configPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

Status hostFailure(std::string_view operation, const std::string& path, int errorNumber) {
  return Status::systemError(std::string(operation) + " " + hostPath(path), errorNumber);
}

}  // namespace histsweep
