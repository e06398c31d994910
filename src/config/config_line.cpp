#include "config/config_line.h"

namespace histsweep {
namespace {

constexpr bool isTrailingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void prepareConfigLine(std::string& line, const std::optional<std::string>& home) {
  std::size_t start = 0;
  while (start < line.size() &&
         (line[start] == ' ' || line[start] == '\t' || line[start] == '\xFE')) {
    ++start;
  }
  line.erase(0, start);

  std::size_t end = line.size();
  while (end > 1 && isTrailingSpace(line[end - 1])) --end;
  line.resize(end);

  if (!line.empty() && line[0] == '#') {
    line.clear();
    return;
  }
  const std::size_t hash = line.find('#');
  if (hash != std::string::npos && hash > 0 && line[hash - 1] == ' ') line.resize(hash);

  if (home && !line.empty() && line[0] == '~' &&
      (line.size() == 1 || line[1] == '/' || line[1] == '\\')) {
    line.replace(0, 1, *home);
  }
}

}  // namespace histsweep
