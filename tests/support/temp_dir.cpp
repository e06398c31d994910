#include "support/temp_dir.h"

#include <linux/fs.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/inode_flags.h"

namespace histsweep::testing {
namespace {

// Clears what keeps a test's files from being removed: the immutable and append-only flags a
// test gave and could not take back (it failed first), and a directory's mode that shuts out
// even its owner's removal. Root may then remove the rest; an ordinary user what it owns.
void makeRemovable(const std::filesystem::path& root) {
  std::error_code ignored;
  changeFlag(root.string(), FS_IMMUTABLE_FL | FS_APPEND_FL, false);
  if (std::filesystem::is_directory(std::filesystem::symlink_status(root, ignored))) {
    ::chmod(root.c_str(), 0700);
    for (std::filesystem::directory_iterator entry(root, ignored), end; !ignored && entry != end;
         entry.increment(ignored)) {
      makeRemovable(entry->path());
    }
  }
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "histsweep-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern holds the real name only after this call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code failed;
  std::filesystem::remove_all(path_, failed);
  if (!failed) return;
  makeRemovable(path_);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(std::string_view name, std::string_view contents) const {
  const std::filesystem::path target = file(name);
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("cannot write " + target.string());
}

void TempDir::makeDirectory(std::string_view name) const {
  std::filesystem::create_directories(file(name));
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::map<std::string, std::string> filesBelow(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), root).string()] =
          readWholeFile(entry.path().string());
    }
  }
  return files;
}

std::string readBytesAt(const std::string& path, std::uint64_t offset, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  // A read past the end, or of a file that cannot be opened, leaves gcount at 0 and gives an empty
  // string.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

bool pathExists(const std::string& path) {
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling symbolic link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

}  // namespace histsweep::testing
