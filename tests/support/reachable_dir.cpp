#include "support/reachable_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/ownership.h"

namespace histsweep::testing {
namespace {

namespace fs = std::filesystem;

// Whether "nobody" may pass through `directory` and every directory above it.
bool nobodyPasses(const std::string& directory) {
  const int status =
      runAsNobody(022, [&] { return ::access(directory.c_str(), X_OK) == 0 ? 0 : 1; });
  if (status != 0 && status != 1) {
    throw std::runtime_error("cannot check as nobody whether nobody reaches " + directory);
  }
  return status == 0;
}

// Throws when "nobody" cannot reach `path`, naming the first directory on the way that keeps
// nobody out, with its mode and owner; does nothing when the tests do not run as root.
void checkReachable(const std::string& path) {
  if (::geteuid() != 0 || nobodyPasses(path)) return;
  fs::path blocked = "/";
  for (const fs::path& part : fs::path(path).relative_path()) {
    if (!nobodyPasses(blocked.string())) break;
    blocked /= part;
  }
  struct stat info {};
  char mode[8] = "?";
  if (::stat(blocked.c_str(), &info) == 0) {
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  }
  throw std::runtime_error("nobody cannot reach the scratch directory " + path + ": " +
                           blocked.string() + " (mode " + mode + ", owner " +
                           std::to_string(info.st_uid) +
                           ") keeps it out; TMPDIR must name a directory every user can reach");
}

}  // namespace

ReachableDir::ReachableDir() {
  if (::chmod(path().c_str(), 0755) != 0) throw std::runtime_error("chmod " + path());
  checkReachable(path());
}

ReachableProgram::ReachableProgram(const std::string& binary)
    : path_(dir_.file(fs::path(binary).filename().string())) {
  std::error_code error;
  fs::copy_file(binary, path_, error);
  if (error) throw std::runtime_error("copying " + binary + ": " + error.message());
  if (::chmod(path_.c_str(), 0755) != 0) throw std::runtime_error("chmod " + path_);
}

}  // namespace histsweep::testing
