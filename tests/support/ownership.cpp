/*
 * Gives ownership tests a child process without privileges, a file's attributes and raw ACL bytes.
 */
#include "support/ownership.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

#include "platform/posix_host.h"
#include "support/history_builder.h"

namespace histsweep::testing {

int runAsNobody(mode_t umask, const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // The groups go first: once setuid() has given up root, the process may no longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(99);
    }
    ::umask(umask);
    ::_exit(work());
  }
  int status = 0;
  // A child ended by a signal has no exit status to give.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

FileAttributes attributesOf(const std::string& path) {
  std::unique_ptr<File> file;
  FileAttributes attributes;
  Status status = posixHost().openFile(path, FileMode::read, &file);
  if (status.isOk()) status = file->attributes(&attributes);
  EXPECT_TRUE(status.isOk()) << status.message();
  return attributes;
}

std::string aclBytes(std::initializer_list<AclEntry> entries) {
  // A 4-byte version, then 2 + 2 + 4 = 8 bytes an entry: three entries make 28 bytes.
  std::string bytes = uint32Bytes(2);
  for (const AclEntry& entry : entries) {
    bytes += uint16Bytes(entry.tag) + uint16Bytes(entry.permissions) + uint32Bytes(entry.id);
  }
  return bytes;
}

}  // namespace histsweep::testing
