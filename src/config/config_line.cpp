/*
 * Narrows a view of the line step by step and copies text only when a leading "~" is replaced. The
 * order counts: trailing space goes before the comment is cut, so "~ # x" leaves "~ " and is not
 * expanded.
 */
#include "config/config_line.h"

namespace histsweep {
namespace {

constexpr bool isTrailingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string_view prepareConfigLine(std::string_view line, const std::optional<std::string>& home,
                                   std::string* scratch) {
  std::size_t start = 0;
  while (start < line.size() &&
         (line[start] == ' ' || line[start] == '\t' || line[start] == '\xFE')) {
    ++start;
  }
  line.remove_prefix(start);

  std::size_t end = line.size();
  while (end > 1 && isTrailingSpace(line[end - 1])) --end;
  line = line.substr(0, end);

  if (!line.empty() && line[0] == '#') return {};
  // Only the first "#" is considered: in "a#b #c" it follows "a", so the line stays whole and the
  // second "#" cuts nothing.
  const std::size_t hash = line.find('#');
  if (hash != std::string_view::npos && hash > 0 && line[hash - 1] == ' ') {
    line = line.substr(0, hash);
  }

  if (home && !line.empty() && line[0] == '~' &&
      (line.size() == 1 || line[1] == '/' || line[1] == '\\')) {
    scratch->assign(*home);
    scratch->append(line.substr(1));
    return *scratch;
  }
  return line;
}

}  // namespace histsweep
