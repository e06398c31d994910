// The statement loop over the configuration files being read, and the "include" statement that
// adds a file to them.
#pragma once

#include <cstddef>

#include "config/config.h"
#include "config/read_state.h"

namespace histsweep {

// The most configuration files read from their sources at once, each of which may hold a file
// open: before "include" opens a file while this many are, the outermost of them reads the rest
// of its text into memory and closes its file (ConfigText::readRestIntoMemory). However deeply
// files include one another, the reading holds no more files open than this, and only the
// files beyond it are held in memory. The file being read always keeps its source.
constexpr std::size_t kConfigFilesHeldOpen = 8;
static_assert(kConfigFilesHeldOpen >= 2);

// Reads every line of the files in state.openFiles, innermost first, until all are read:
// each line is prepared and, unless empty, dispatched; then its file's line number goes up.
// Files that "include" adds are read in place of the include line, numbered from 1. An included
// file whose reading fails after it was opened fails its include line ("Error 1 (line %d): %s\n"
// with the line, then reportBrokenOff); a main file that does sets state.mainFileFailure, and the
// caller reports it.
void readStatements(ReadState& state, Config& config);

// The line on standard error for a configuration file whose reading failed after it was opened:
// "Could not read PATH to its end: SYSTEM ERROR\n", PATH written as the host writes it.
// Standard output is flushed first, so that the line follows what was printed before it.
void reportBrokenOff(Output& output, const std::string& name, const Status& failure);

// "include": the whole value names a file to read next, opened as kConfigFilesHeldOpen allows.
// No value: "Line %d: Parameter missing after %s!\n", 1. A file that cannot be read: 1, no message.
// A file read before (its name compared without regard to ASCII case), or one that is being read
// under any name: "Line %d: WARNING: recursive include of file %s detected and fixed!\n", 0.
int includeFile(ReadState& state, Config& config, RestOfLine rest);

}  // namespace histsweep
