/*
 * Turns the rest of a statement's line into a stored configuration value, or into a printed
 * message and a non-zero result. Each handler deals with an absent rest first; a present one is
 * never empty, because restOfLine gives nothing instead, so its first and last characters may be
 * read. What a failure leaves behind differs: setDirectory and setDupeHistoryDir store the path
 * before they check it, while addPublicDir, setFileName and setNumber store only what passed.
 */
#include "config/value_handlers.h"

#include <limits>

#include "config/ascii_text.h"
#include "config/number_text.h"

namespace histsweep {
namespace {

std::string directoryForm(std::string_view value) {
  std::string stored(value);
  // Only a backslash counts as the ending: "mail" becomes "mail\", and "mail/" becomes "mail/\".
  if (stored.empty() || stored.back() != '\\') stored.push_back('\\');
  return stored;
}

int pathMissing(ReadState& state) {
  state.output.print("Line %d: There is a path missing after %s!\n", state.lineNumber,
                     state.keyword());
  return 1;
}

int scanNumber(ReadState& state, RestOfLine rest, int base, std::uint32_t& field) {
  if (!rest) return state.parameterMissing();
  ScannedNumber number = scanLeadingNumber(*rest, base);
  if (number.hasDigits) field = number.value;
  return 0;
}

// The decimal value of the digits at `position`, moving past them; too large a run gives the
// largest signed 32-bit value.
std::int32_t versionPart(std::string_view text, std::size_t& position) {
  std::int64_t value = 0;
  while (position < text.size() && isDecimalDigit(text[position])) {
    value = value * 10 + (text[position] - '0');
    // Clamping at every digit keeps the next step at or below 2147483647 * 10 + 9, so the 64-bit
    // value cannot overflow, while the loop still moves past the whole run.
    if (value > std::numeric_limits<std::int32_t>::max()) {
      value = std::numeric_limits<std::int32_t>::max();
    }
    ++position;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

int setString(ReadState& state, RestOfLine rest, Text& field) {
  if (!rest) return state.thereIsAParameterMissing();
  field = std::string(*rest);
  return 0;
}

int setDirectory(ReadState& state, RestOfLine rest, Text& field) {
  if (!rest) return pathMissing(state);
  field = directoryForm(*rest);
  if (!state.host.listDirectory(*field, nullptr).isOk()) {
    state.output.print("Line %d: Path %s not found!\n", state.lineNumber, field->c_str());
    return 1;
  }
  return 0;
}

int setDupeHistoryDir(ReadState& state, RestOfLine rest, Text& field) {
  if (state.dupeDirectoryCheck == DupeDirectoryCheck::exists) {
    return setDirectory(state, rest, field);
  }
  if (!rest) return pathMissing(state);
  field = directoryForm(*rest);
  // Drops the directory of an earlier statement, so that it cannot stay beside the new path when
  // this opening fails.
  state.dupeDirectory.reset();
  const Status opened = state.host.openDirectory(*field, &state.dupeDirectory);
  if (opened.isRefusal()) state.dupeDirectory = unopenedDirectory(*field, opened);
  if (opened.isOk() || opened.isRefusal()) return 0;
  state.output.print("Line %d: Path %s not found!\n", state.lineNumber, field->c_str());
  return 1;
}

int setMsgBaseDir(ReadState& state, RestOfLine rest, Text& field) {
  // Tested before setDirectory, which would append a backslash to the word and look for a
  // directory of that name. An absent value falls through and gets the missing path message there.
  if (rest && equalsIgnoringAsciiCase(*rest, "passthrough")) {
    field = std::string(*rest);
    return 0;
  }
  return setDirectory(state, rest, field);
}

int addPublicDir(ReadState& state, RestOfLine rest, std::vector<std::string>& publicDirs) {
  if (!rest) return pathMissing(state);
  const std::string written(*rest);
  EntryKind kind = EntryKind::none;
  // A failed query counts as no entry, so it ends in the "not found" message.
  if (!state.host.entryKind(written, &kind).isOk()) kind = EntryKind::none;
  const bool endsWithSeparator = written.back() == '\\' || written.back() == '/';
  if (kind != EntryKind::directory && (kind != EntryKind::file || endsWithSeparator)) {
    state.output.print("Line %d: Path %s not found!\n", state.lineNumber, written.c_str());
    return 1;
  }
  publicDirs.push_back(directoryForm(written));
  return 0;
}

int setFileName(ReadState& state, RestOfLine rest, Text& field) {
  if (!rest) return state.parameterMissing();
  std::string_view value = *rest;
  std::string name;
  if (value.front() == '"') {
    const std::size_t close = value.find('"', 1);
    // For "my file" in quotes the closing quote is at 8, and 7 characters from 1 are taken;
    // without a closing quote the name runs to the end of the value.
    name = value.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  } else {
    name = value.substr(0, value.find_first_of(kBlankOrTab));
  }
  if (!state.host.canOpenForReading(name).isOk()) {
    state.output.print("Line %d: File not found or no permission: %s!\n", state.lineNumber,
                       name.c_str());
    return 2;
  }
  field = std::move(name);
  return 0;
}

int setNumber(ReadState& state, RestOfLine rest, int base, std::uint32_t& field) {
  if (!rest) return state.parameterMissing();
  // The message prints with %s, which needs the terminator that a string_view lacks.
  const std::string value(*rest);
  ScannedNumber number = scanStrictUnsigned(value, base);
  if (!number.hasDigits || number.end != value.size() ||
      number.value == std::numeric_limits<std::uint32_t>::max()) {
    // The second text is what remains where scanning stopped: if that is index 2 of "12x", the
    // line shows "12x . x".
    state.output.print("Line %d: Error in number representation : %s . %s!\n", state.lineNumber,
                       value.c_str(), value.c_str() + number.end);
    return 1;
  }
  field = number.value;
  return 0;
}

int scanUnsigned(ReadState& state, RestOfLine rest, std::uint32_t& field) {
  return scanNumber(state, rest, 10, field);
}

int scanOctal(ReadState& state, RestOfLine rest, std::uint32_t& field) {
  return scanNumber(state, rest, 8, field);
}

int setVersion(ReadState& state, RestOfLine rest, Config& config) {
  if (!rest) {
    state.output.print("Line %d: There is a version number missing after %s!\n", state.lineNumber,
                       state.keyword());
    return 1;
  }
  const std::string_view value = *rest;
  std::size_t position = 0;
  config.versionMajor = versionPart(value, position);
  // Whatever character stopped the first run is skipped, not only a dot: "3.20" gives 3 and 20,
  // "3" gives 3 and 0, and "x5" gives 0 and 5.
  if (position < value.size()) ++position;
  config.versionMinor = versionPart(value, position);
  return 0;
}

}  // namespace histsweep
