// A scratch directory for one test, removed with everything in it when the test ends.
#pragma once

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
bool pathExists(const std::string& path);

}  // namespace histsweep::testing
