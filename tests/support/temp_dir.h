// A scratch directory for one test, removed with everything in it when the test ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace histsweep::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the directory.
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Writes `contents` to `name` (made relative to the directory), creating parent directories.
  void write(std::string_view name, std::string_view contents) const;
  void makeDirectory(std::string_view name) const;

 private:
  std::string path_;
};

// The whole contents of a file, or "<missing>" when it cannot be read.
std::string readWholeFile(const std::string& path);
// `count` bytes of the file at `path` from `offset` on (fewer at its end), without reading what
// lies before: for files too large to read whole.
std::string readBytesAt(const std::string& path, std::uint64_t offset, std::size_t count);
bool pathExists(const std::string& path);
// Every regular file below `root`, by its path relative to `root`, with its bytes.
std::map<std::string, std::string> filesBelow(const std::string& root);

}  // namespace histsweep::testing
