/*
 * Turns "pack" and "unpack" statements into records of config.packs and config.unpacks. addPack
 * takes its words straight from state.words, while addUnpack first lets splitUnpackCommand cut off
 * a command that may be quoted, reads the offset and pattern from the remainder, and leaves the
 * pattern to readMatchCode. Both append the record before checking it, so a return other than 0
 * can leave a partly filled record behind.
 */
#include "config/links/packer_statements.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "config/ascii_text.h"
#include "config/number_text.h"

namespace histsweep {
namespace {

bool holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The unpack command, in double quotes or as the first word, and the text after it.
struct CommandAndRemainder {
  std::string_view command;
  std::string_view remainder;
};

// The value must not be empty, as its first character is read unchecked. For the value "arc $a" 0
// 60EA, with the quotes, the command is arc $a and the remainder 0 60EA.
CommandAndRemainder splitUnpackCommand(std::string_view value) {
  CommandAndRemainder split;
  std::size_t end = 0;
  if (value.front() == '"') {
    end = value.find('"', 1);
    // Without a closing quote the command runs to the end of the value and the remainder stays
    // empty.
    if (end == std::string_view::npos) end = value.size();
    split.command = value.substr(1, end - 1);
  } else {
    end = std::min(value.find_first_of(kBlankOrTab), value.size());
    split.command = value.substr(0, end);
  }
  // The character at end is the closing quote or the separator and is skipped. The test matters
  // because substr throws for a start beyond the end of the text.
  if (end < value.size()) {
    split.remainder = value.substr(end + 1);
    const std::size_t start = split.remainder.find_first_not_of(kBlankOrTab);
    // When only blanks are left, start is npos, and the minimum then removes them all.
    split.remainder.remove_prefix(std::min(start, split.remainder.size()));
  }
  return split;
}

// The value of a pattern character turned to upper case: a hexadecimal digit, or -1.
int hexadecimalDigitValue(char c) {
  if (isDecimalDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int readMatchCode(ReadState& state, std::string_view pattern, UnpackRule& unpack) {
  // Rounded up, so that the last digit of an odd pattern has a byte to go into: 5 characters give
  // 3 bytes. The odd length is refused only after the loop, so a wrong character is reported
  // first.
  std::vector<std::uint8_t> matchCode((pattern.size() + 1) / 2);
  std::vector<std::uint8_t> mask(matchCode.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char written = pattern[i];
    int nibble = 0;
    int maskNibble = 0;
    if (written != '?') {
      nibble = hexadecimalDigitValue(asciiUpper(written));
      if (nibble < 0) {
        state.output.print("Line %d: matchCode can't contain %c in in unpack statement %s!\n",
                           state.lineNumber, written, state.keyword());
        return 1;
      }
      maskNibble = 0xF;
    }
    // The first character of a pair fills the high half of the byte: "6?" gives 0x60 in matchCode
    // and 0xF0 in mask.
    const int shift = i % 2 == 0 ? 4 : 0;
    matchCode[i / 2] = static_cast<std::uint8_t>(matchCode[i / 2] | nibble << shift);
    mask[i / 2] = static_cast<std::uint8_t>(mask[i / 2] | maskNibble << shift);
  }
  if (pattern.size() % 2 != 0) {
    state.output.print("Line %d: matchCode must be byte-aligned in unpack statement %s!\n",
                       state.lineNumber, state.keyword());
    return 1;
  }
  // Handed over only now, so a faulty pattern leaves both vectors of the record empty.
  unpack.matchCode = std::move(matchCode);
  unpack.mask = std::move(mask);
  return 0;
}

}  // namespace

int addPack(ReadState& state, Config& config, RestOfLine rest) {
  if (!rest) return state.parameterMissing();
  // The name has to be taken first, because restOfLine then gives what follows it as the command.
  const std::optional<std::string_view> name = state.words.nextWord(kBlankOrTab);
  const RestOfLine command = state.words.restOfLine();
  if (!name || !command) return state.parameterMissing();
  const PackRule& pack =
      config.packs.emplace_back(PackRule{std::string(*name), std::string(*command)});
  if (!holds(pack.command, "$a")) {
    state.output.print("Line %d: $a missing in pack statement %s!\n", state.lineNumber,
                       state.keyword());
    return 2;
  }
  // Reached only when "$a" is there, so a command lacking both gets just the "$a" message.
  if (!holds(pack.command, "$f")) {
    state.output.print("Line %d: $f missing in pack statement %s!\n", state.lineNumber,
                       state.keyword());
    return 2;
  }
  return 0;
}

int addUnpack(ReadState& state, Config& config, RestOfLine rest) {
  if (!rest) return state.parameterMissing();
  const CommandAndRemainder split = splitUnpackCommand(*rest);
  UnpackRule& unpack = config.unpacks.emplace_back();
  unpack.command = std::string(split.command);
  if (!holds(unpack.command, "$a")) {
    state.output.print("Line %d: $a missing in unpack statement %s!\n", state.lineNumber,
                       state.keyword());
    return 2;
  }

  // A stream of its own, because splitting the line at blanks would cut a quoted command apart.
  WordStream remainder;
  remainder.reset(split.remainder);
  const std::optional<std::string_view> offset = remainder.nextWord(kBlankOrTab);
  const std::optional<std::string_view> pattern = remainder.nextWord(kBlankOrTab);
  if (!offset || !pattern) {
    state.output.print("Line %d: offset or match code missing in unpack statement %s!\n",
                       state.lineNumber, state.keyword());
    return 1;
  }
  if (!readWholeAutoBaseSigned(*offset, unpack.offset)) {
    state.output.print("Line %d: Number is wrong for offset in unpack!\n", state.lineNumber);
    return 1;
  }
  return readMatchCode(state, *pattern, unpack);
}

}  // namespace histsweep
