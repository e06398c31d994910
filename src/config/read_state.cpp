/*
 * Shared messages built from the state's line number and keyword, so both must be set first; a
 * handler can return the call's result directly as its failure.
 */
#include "config/read_state.h"

namespace histsweep {

int ReadState::parameterMissing() {
  output.print("Line %d: Parameter missing after %s!\n", lineNumber, keyword());
  return 1;
}

int ReadState::thereIsAParameterMissing() {
  output.print("Line %d: There is a parameter missing after %s!\n", lineNumber, keyword());
  return 1;
}

int ReadState::parametersMissing() {
  output.print("Line %d: There are parameters missing after %s!\n", lineNumber, keyword());
  return 1;
}

}  // namespace histsweep
