// The value handlers that the statements of the configuration are built from. Each takes the
// rest of the statement's line (absent when the keyword stands alone) and the field it fills,
// and gives 0 when the statement is accepted or the non-zero result of a faulty one, after
// printing the fault's "Line %d: " message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/read_state.h"

namespace histsweep {

// A copy of the whole value, inner blanks included. No value: 1.
int setString(ReadState& state, RestOfLine rest, Text& field);

// The value with a backslash appended unless it ends with one; stored even when the directory
// it names cannot be listed, which gives 1. No value: 1.
int setDirectory(ReadState& state, RestOfLine rest, Text& field);
// The dupe directory: as setDirectory, or, where the reading state asks for it
// (DupeDirectoryCheck::opened), the directory opened once and kept in state.dupeDirectory; a
// refusal to open it (an unsafe path) is kept there too, and the statement stands.
int setDupeHistoryDir(ReadState& state, RestOfLine rest, Text& field);

// The word "passthrough" in any case is stored as written; anything else is a directory.
int setMsgBaseDir(ReadState& state, RestOfLine rest, Text& field);

// Appends a directory to `publicDirs`: the value must name an existing directory, or an existing
// file when it does not end with a backslash or a slash. No value or not found: 1.
int addPublicDir(ReadState& state, RestOfLine rest, std::vector<std::string>& publicDirs);

// A file name, in double quotes or as the first word, of a file that opens for reading. No
// value: 1; a file that cannot be opened: 2.
int setFileName(ReadState& state, RestOfLine rest, Text& field);

// An unsigned 32-bit number in `base` (10 or 8) that takes up the whole value and is not
// 4294967295. No value or a faulty number: 1.
int setNumber(ReadState& state, RestOfLine rest, int base, std::uint32_t& field);

// The number at the start of the value, decimal or octal; the field is kept when there is none.
// No value: 1; otherwise 0.
int scanUnsigned(ReadState& state, RestOfLine rest, std::uint32_t& field);
int scanOctal(ReadState& state, RestOfLine rest, std::uint32_t& field);

// "major.minor": the leading digits, one character skipped, the digits after it. No value: 1.
int setVersion(ReadState& state, RestOfLine rest, Config& config);

}  // namespace histsweep
