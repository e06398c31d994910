// The statement loop over the configuration files being read, and the "include" statement that
// adds a file to them.
#pragma once

#include "config/config.h"
#include "config/read_state.h"

namespace histsweep {

// Reads every line of the files in state.openFiles, innermost first, until all are read:
// each line is prepared and, unless empty, dispatched; then its file's line number goes up.
// Files that "include" adds are read in place of the include line, numbered from 1.
void readStatements(ReadState& state, Config& config);

// "include": the whole value names a file to read next. No value: "Line %d: Parameter missing
// after %s!\n", 1. A file that cannot be read: 1, no message. A file read before (its name
// compared without regard to ASCII case), or one that is being read under any name:
// "Line %d: WARNING: recursive include of file %s detected and fixed!\n", 0.
int includeFile(ReadState& state, Config& config, RestOfLine rest);

}  // namespace histsweep
