// Scratch directories that another user can reach, for tests that run code or the built program
// as "nobody" while they run as root, wherever the build tree lies.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace histsweep::testing {

// A scratch directory as TempDir makes it (below TMPDIR, else /tmp; removed with everything in it
// at the end) that every user may list and pass through: mode 0755. As root, its constructor
// checks that "nobody" reaches it, and throws std::runtime_error naming the directory above it
// that "nobody" cannot pass when not: TMPDIR must then name a directory every user can reach.
class ReachableDir : public TempDir {
 public:
  ReachableDir();
};

// A copy of the program at `binary` that every user may run, alone in a ReachableDir of its own
// under the same file name, and removed with it. The copy needs nothing from the build tree: a
// sanitizer build's runtime comes from the system's libraries. Throws std::runtime_error when the
// program cannot be copied.
class ReachableProgram {
 public:
  explicit ReachableProgram(const std::string& binary);
  const std::string& path() const { return path_; }

 private:
  ReachableDir dir_;
  std::string path_;
};

}  // namespace histsweep::testing
