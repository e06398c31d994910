// Statement dispatch: recognising a line's keyword and handing the rest of the line to the
// statement's handler, and turning a handler's failure into the common error line.
#pragma once

#include <span>
#include <string>

#include "config/config.h"
#include "config/read_state.h"

namespace histsweep {

// A statement handler fills the configuration from the rest of its line and gives 0 when the
// statement is accepted, or the non-zero result of a faulty one after printing its message.
using StatementHandler = int (*)(ReadState& state, Config& config, RestOfLine rest);

struct Keyword {
  const char* name;          // as stored; matched without regard to ASCII case
  StatementHandler handler;  // null while the statement is not built: the line is unrecognised
  bool hidesValue = false;   // a failure shows the keyword alone, never the value (passwords)
};

// Every keyword of the configuration, in the order in which they are tried.
std::span<const Keyword> keywordTable();

// The table entry whose name equals `word` without regard to ASCII case, or null.
const Keyword* findKeyword(std::string_view word);

// Handles one prepared line (not empty, no leading blank or tab). Gives the handler's result.
// A non-zero result prints "Error %d (line %d): %s\n" and marks the configuration failed; an
// unknown keyword prints "Unrecognized line(%d): %s\n" and gives 0.
int handleStatement(ReadState& state, Config& config, std::string_view line);

}  // namespace histsweep
