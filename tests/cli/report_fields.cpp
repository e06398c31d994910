/*
 * Sorts a run's captured output into fields line by line, remembering the latest line that is
 * neither report nor totals as the area that the next report line belongs to.
 */
#include "cli/report_fields.h"

#include <sstream>

namespace histsweep::testing {

std::map<std::string, std::map<std::string, std::string>> reportFields(const std::string& out) {
  std::map<std::string, std::map<std::string, std::string>> fields;
  std::istringstream lines(out);
  std::string area;
  for (std::string line; std::getline(lines, line);) {
    const bool report = line.starts_with("  dry-run=");
    const bool totals = line.starts_with("totals: ");
    if (!report && !totals) {
      area = line;
      continue;
    }
    // Skips the prefix, eight characters of "totals: " or two of indent, so that the first word is
    // a field.
    std::istringstream words(line.substr(totals ? 8 : 2));
    auto& into = fields[totals ? "totals:" : area];
    for (std::string word; words >> word;) {
      const std::size_t equals = word.find('=');
      // A word without an equals sign becomes both key and value, because npos + 1 wraps round to
      // 0.
      into[word.substr(0, equals)] = word.substr(equals + 1);
    }
  }
  return fields;
}

}  // namespace histsweep::testing
