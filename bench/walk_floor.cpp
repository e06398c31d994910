// The floor of the walk: the least work a durable purge of many small histories must do, so
// that bench/run can hold histSweep's walk over them against it.
//   walk_floor DIR EXPECTED < list
// The list names one file a line, relative to both directories, each directly in them. For each
// name the floor writes the bytes of EXPECTED/name (the file as a purge leaves it) to a new file
// DIR/name.tmp; then one syncfs of DIR's file system makes them all durable; then each new file
// is renamed over DIR/name; then one fsync of DIR makes the renames durable. Nothing is read of
// the files it replaces and no name is checked: that is the purge's work, not the floor's.
// Prints one line, files=N bytes=N. Exit status 0; 1 when a call fails (the line says which);
// 2 on a wrong use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "walk_floor: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
  std::exit(1);
}

int openDirectory(const char* path) {
  const int descriptor = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) fail("opening", path);
  return descriptor;
}

void writeAll(int descriptor, const char* bytes, std::size_t size, const std::string& name) {
  while (size > 0) {
    const ssize_t written = write(descriptor, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fail("writing", name);
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Copies EXPECTED/name to DIR/temporary, a new file; returns the bytes copied.
std::size_t writeKept(int expected, int directory, const std::string& name,
                      const std::string& temporary, std::vector<char>* buffer) {
  const int from = openat(expected, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) fail("opening the expected", name);
  const int to =
      openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (to < 0) fail("creating", temporary);
  std::size_t copied = 0;
  for (;;) {
    const ssize_t got = read(from, buffer->data(), buffer->size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("reading the expected", name);
    if (got == 0) break;
    writeAll(to, buffer->data(), static_cast<std::size_t>(got), temporary);
    copied += static_cast<std::size_t>(got);
  }
  if (close(to) != 0) fail("closing", temporary);
  close(from);
  return copied;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: walk_floor DIR EXPECTED < list\n", stderr);
    return 2;
  }
  std::vector<std::string> names;
  char line[4096];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    std::size_t size = std::strlen(line);
    if (size > 0 && line[size - 1] == '\n') line[--size] = '\0';
    if (size == 0) continue;
    if (std::strchr(line, '/') != nullptr) {
      std::fprintf(stderr, "walk_floor: %s is not directly in the directory\n", line);
      return 2;
    }
    names.emplace_back(line, size);
  }

  const int directory = openDirectory(argv[1]);
  const int expected = openDirectory(argv[2]);
  std::vector<char> buffer(64 * 1024);
  std::size_t bytes = 0;
  std::vector<std::string> temporaries;
  temporaries.reserve(names.size());
  for (const std::string& name : names) {
    temporaries.push_back(name + ".tmp");
    bytes += writeKept(expected, directory, name, temporaries.back(), &buffer);
  }
  if (syncfs(directory) != 0) fail("syncing the file system of", argv[1]);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (renameat(directory, temporaries[i].c_str(), directory, names[i].c_str()) != 0) {
      fail("renaming over", names[i]);
    }
  }
  if (fsync(directory) != 0) fail("syncing the directory", argv[1]);
  std::printf("files=%zu bytes=%zu\n", names.size(), bytes);
  return 0;
}
