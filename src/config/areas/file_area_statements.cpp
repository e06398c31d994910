#include "config/areas/file_area_statements.h"

#include "config/areas/area_links.h"
#include "config/areas/area_options.h"
#include "config/areas/description.h"
#include "config/ascii_text.h"
#include "config/lookups.h"

namespace histsweep {
namespace {

using Word = std::optional<std::string_view>;

bool is(std::string_view option, std::string_view name) {
  return equalsIgnoringAsciiCase(option, name);
}

int setFlag(bool& flag) {
  flag = true;
  return 0;
}

void resetFileArea(const Config& config, FileArea& fileArea) {
  fileArea = FileArea{};
  fileArea.group.emplace(1, '0');  // "0"; assigning the literal trips a false -Wrestrict in g++ 12
  fileArea.useAka = config.addresses.empty() ? nullptr : &config.addresses.front();
}

// A missing value and an address that is none of the system's own give 1, both silently.
int useAkaOption(ReadState& state, const Config& config, FileArea& fileArea) {
  Word value = state.words.nextWord(kBlankOrTab);
  if (!value) return 1;
  fileArea.useAka = findOwnAddress(config, *value);
  return fileArea.useAka == nullptr ? 1 : 0;
}

int groupOption(ReadState& state, FileArea& fileArea) {
  Word value = state.words.nextWord(kBlankOrTab);
  if (!value) return 1;
  fileArea.group = std::string(*value);
  return 0;
}

int descriptionOption(ReadState& state, FileArea& fileArea) {
  fileArea.description = parseDescription(state);
  return fileArea.description ? 0 : 1;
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
    if (pathName.back() != '\\') pathName.push_back('\\');
  }

  int problems = 0;
  Word word = state.words.nextWord(kBlankOrTab);
  while (word) {
    if (word->front() == '-') {
      problems += parseFileAreaOption(state, config, word->substr(1), fileArea);
      word = state.words.nextWord(kBlankOrTab);
    } else if (isLinkWord(*word)) {
      AreaLink* attached = attachLink(config, *word, fileArea.group, fileArea.links);
      if (attached == nullptr) {
        state.output.print("Line %d: Link for this area is not found!\n", state.lineNumber);
        return problems + 1;
      }
      word = readAreaLinkOptions(state.words, *attached);
    } else {
      state.output.print("Line %d: Error in areaOptions token=%s!\n", state.lineNumber,
                         std::string(*word).c_str());
      return problems + 1;
    }
  }
  return problems;
}

int parseFileAreaOption(ReadState& state, const Config& config, std::string_view option,
                        FileArea& fileArea) {
  if (is(option, "a")) return useAkaOption(state, config, fileArea);
  if (is(option, "lr")) return readLevelOption(state, LevelOption::read, fileArea.levelRead);
  if (is(option, "lw")) return readLevelOption(state, LevelOption::write, fileArea.levelWrite);
  if (is(option, "h")) return setFlag(fileArea.hide);
  if (is(option, "manual")) return setFlag(fileArea.manual);
  if (is(option, "nopause")) return setFlag(fileArea.noPause);
  if (is(option, "nocrc")) return setFlag(fileArea.noCRC);
  if (is(option, "g")) return groupOption(state, fileArea);
  if (is(option, "d")) return descriptionOption(state, fileArea);
  state.output.print("Line %d: There is an option missing after \"-\"!\n", state.lineNumber);
  return 1;
}

}  // namespace histsweep
