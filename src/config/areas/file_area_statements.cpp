/*
 * Reads a file area statement into a new record at the end of config.fileAreas. parseFileArea
 * resets the record, takes the name and path, and hands the remaining words to readAreaWords with
 * parseFileAreaOption as the callback for options. The options take their values from the same
 * state.words, so each must read exactly its own value for the next word to be understood.
 */
#include "config/areas/file_area_statements.h"

#include "config/areas/area_links.h"
#include "config/areas/area_options.h"
#include "config/ascii_text.h"
#include "config/lookups.h"

namespace histsweep {
namespace {

using Word = std::optional<std::string_view>;

void resetFileArea(const Config& config, FileArea& fileArea) {
  fileArea = FileArea{};
  fileArea.group.emplace(1, '0');  // "0"; assigning the literal trips a false -Wrestrict in g++ 12
  fileArea.useAka = config.addresses.empty() ? nullptr : &config.addresses.front();
}

// A missing value and an address that is none of the system's own give 1, both silently.
int useAkaOption(ReadState& state, const Config& config, FileArea& fileArea) {
  Word value = state.words.nextWord(kBlankOrTab);
  if (!value) return 1;
  // Overwrites the default main address even when nothing is found, which leaves null.
  fileArea.useAka = findOwnAddress(config, *value);
  return fileArea.useAka == nullptr ? 1 : 0;
}

}  // namespace

int addFileArea(ReadState& state, Config& config, RestOfLine rest) {
  if (!rest) return state.parametersMissing();
  return parseFileArea(state, config, rest, config.fileAreas.emplace_back());
}

int parseFileArea(ReadState& state, const Config& config, RestOfLine rest, FileArea& fileArea) {
  if (!rest) return state.parametersMissing();
  resetFileArea(config, fileArea);

  Word name = state.words.nextWord(kBlankOrTab);
  if (!name) {
    state.output.print("Line %d: There is a areaname missing after %s!\n", state.lineNumber,
                       state.keyword());
    return 1;
  }
  fileArea.areaName = std::string(*name);

  Word path = state.words.nextWord(kBlankOrTab);
  if (!path) {
    state.output.print("Line %d: There is a pathname missing %s!\n", state.lineNumber,
                       state.keyword());
    return 2;
  }
  if (equalsIgnoringAsciiCase(*path, "Passthrough")) {
    fileArea.passthrough = true;
  } else {
    std::string& pathName = fileArea.pathName.emplace(*path);
    // back() relies on the word having at least one character.
    if (pathName.back() != '\\') pathName.push_back('\\');
  }

  // Group and links are passed apart from the record because message areas and file areas are
  // different types that share this reader.
  return readAreaWords(state, config, fileArea.group, fileArea.links, FaultyWord::endsTheStatement,
                       [&](std::string_view option) {
                         return parseFileAreaOption(state, config, option, fileArea);
                       });
}

int parseFileAreaOption(ReadState& state, const Config& config, std::string_view option,
                        FileArea& fileArea) {
  // Names are compared whole, so "-l" matches neither "lr" nor "lw" and the order of these tests
  // does not matter.
  if (isOption(option, "a")) return useAkaOption(state, config, fileArea);
  if (isOption(option, "lr")) return readLevelOption(state, LevelOption::read, fileArea.levelRead);
  if (isOption(option, "lw"))
    return readLevelOption(state, LevelOption::write, fileArea.levelWrite);
  // A flag reads no value, so the word after it is taken as the next option or link.
  if (isOption(option, "h")) return setFlagOption(fileArea.hide);
  if (isOption(option, "manual")) return setFlagOption(fileArea.manual);
  if (isOption(option, "nopause")) return setFlagOption(fileArea.noPause);
  if (isOption(option, "nocrc")) return setFlagOption(fileArea.noCRC);
  if (isOption(option, "g")) return readGroupOption(state, fileArea.group);
  if (isOption(option, "d")) return readDescriptionOption(state, fileArea.description);
  // Reached both by a lone "-", whose option is empty, and by an unknown name such as "-x".
  state.output.print("Line %d: There is an option missing after \"-\"!\n", state.lineNumber);
  return 1;
}

}  // namespace histsweep
