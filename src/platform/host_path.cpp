#include "platform/host_path.h"

namespace histsweep {

std::string hostPath(std::string_view configPath) {
  std::string path(configPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace histsweep
