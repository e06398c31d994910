// Reading and setting owners, permissions and extended attributes on real files: what a file
// that replaces another must keep. Changing owners needs root; those cases are skipped without.
#include "platform/posix_file_attributes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/posix_host.h"
#include "support/temp_dir.h"

namespace histsweep {
namespace {

using testing::TempDir;

constexpr std::uint32_t kNobody = 65534;

// An ACL in the form the system keeps it in the extended attribute system.posix_acl_access
// (or system.posix_acl_default): a version word, then one entry per tag.
std::string aclBytes(std::uint32_t namedUser, unsigned ownerPermissions, unsigned namedPermissions,
                     unsigned groupPermissions, unsigned maskPermissions,
                     unsigned otherPermissions) {
  std::string bytes;
  const auto word16 = [&bytes](unsigned value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
  };
  const auto word32 = [&](std::uint32_t value) {
    word16(value & 0xFFFF);
    word16(value >> 16);
  };
  const auto entry = [&](unsigned tag, unsigned permissions, std::uint32_t id) {
    word16(tag);
    word16(permissions);
    word32(id);
  };
  constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
  word32(2);  // version
  entry(0x01, ownerPermissions, kUndefined);
  entry(0x02, namedPermissions, namedUser);
  entry(0x04, groupPermissions, kUndefined);
  entry(0x10, maskPermissions, kUndefined);
  entry(0x20, otherPermissions, kUndefined);
  return bytes;
}

class PosixFileAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("old", "old");
    dir.write("new", "new");
    ASSERT_EQ(::setxattr(dir.file("old").c_str(), "user.probe", "1", 1, 0) == 0 || errno != ENOTSUP,
              true);
    userAttributes = ::getxattr(dir.file("old").c_str(), "user.probe", nullptr, 0) == 1;
    ::removexattr(dir.file("old").c_str(), "user.probe");
  }

  FileAttributes attributesOf(const std::string& name) {
    std::unique_ptr<File> file;
    FileAttributes attributes;
    EXPECT_TRUE(host.openFile(dir.file(name), FileMode::read, &file).isOk());
    if (file != nullptr) {
      Status status = file->attributes(&attributes);
      EXPECT_TRUE(status.isOk()) << status.message();
    }
    return attributes;
  }

  Status give(const std::string& name, const FileAttributes& attributes) {
    std::unique_ptr<File> file;
    Status status = host.openFile(dir.file(name), FileMode::readWrite, &file);
    return status.isOk() ? file->setAttributes(attributes) : status;
  }

  Host& host = posixHost();
  TempDir dir;
  bool userAttributes = false;
};

TEST_F(PosixFileAttributesTest, ReadsTheOwnerGroupPermissionsAndExtendedAttributes) {
  ASSERT_EQ(::chmod(dir.file("old").c_str(), 02751), 0);
  if (userAttributes) {
    ASSERT_EQ(::setxattr(dir.file("old").c_str(), "user.note", "a\0b", 3, 0), 0);
  }
  const FileAttributes attributes = attributesOf("old");
  EXPECT_EQ(attributes.owner, ::geteuid());
  EXPECT_EQ(attributes.group, ::getegid());
  EXPECT_EQ(attributes.permissions, 02751u);
  if (userAttributes) {
    EXPECT_EQ(attributes.extended,
              (std::vector<ExtendedAttribute>{{"user.note", std::string("a\0b", 3)}}));
  }
}

// The new file ends with exactly the old one's attributes: its own extra ones are taken away,
// an ACL is kept, and the permissions are the old ones whatever the new file had.
TEST_F(PosixFileAttributesTest, GivesAnotherFileExactlyTheSameAttributes) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  ASSERT_EQ(::chown(dir.file("old").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(dir.file("old").c_str(), 0640), 0);
  const std::string acl = aclBytes(kNobody - 1, 6, 6, 4, 6, 0);
  const bool acls = ::setxattr(dir.file("old").c_str(), "system.posix_acl_access", acl.data(),
                               acl.size(), 0) == 0;
  if (userAttributes) {
    ASSERT_EQ(::setxattr(dir.file("old").c_str(), "user.note", "kept", 4, 0), 0);
    ASSERT_EQ(::setxattr(dir.file("new").c_str(), "user.extra", "gone", 4, 0), 0);
  }
  ASSERT_EQ(::chmod(dir.file("new").c_str(), 0666), 0);

  const FileAttributes old = attributesOf("old");
  const Status status = give("new", old);
  ASSERT_TRUE(status.isOk()) << status.message();
  EXPECT_EQ(attributesOf("new"), old);
  struct stat info;
  ASSERT_EQ(::stat(dir.file("new").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_gid, kNobody);
  EXPECT_EQ(info.st_mode & 07777, acls ? 0660u : 0640u);  // with an ACL the group bits are its mask
  if (acls) {
    std::string kept(acl.size(), '\0');
    EXPECT_EQ(
        ::getxattr(dir.file("new").c_str(), "system.posix_acl_access", kept.data(), kept.size()),
        static_cast<ssize_t>(acl.size()));
    EXPECT_EQ(kept, acl);
  }
  if (userAttributes) {
    EXPECT_LT(::getxattr(dir.file("new").c_str(), "user.extra", nullptr, 0), 0);
  }
}

// A directory's default ACL gives every new file an ACL of its own; a file that replaces one
// without an ACL must not keep it, or users the old file kept out could read the new one.
TEST_F(PosixFileAttributesTest, TakesAwayAnAclTheNewFileInheritedFromItsDirectory) {
  dir.makeDirectory("shared");
  const std::string everybody = aclBytes(kNobody, 7, 7, 7, 7, 7);
  if (::setxattr(dir.file("shared").c_str(), "system.posix_acl_default", everybody.data(),
                 everybody.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no ACLs";
  }
  dir.write("shared/new", "new");
  ASSERT_GT(::getxattr(dir.file("shared/new").c_str(), "system.posix_acl_access", nullptr, 0), 0);
  ASSERT_EQ(::chmod(dir.file("old").c_str(), 0600), 0);

  const FileAttributes old = attributesOf("old");
  ASSERT_TRUE(give("shared/new", old).isOk());
  EXPECT_EQ(attributesOf("shared/new"), old);
  EXPECT_LT(::getxattr(dir.file("shared/new").c_str(), "system.posix_acl_access", nullptr, 0), 0);
}

// A user who may not give a file away learns which attribute could not be kept, and of which
// file, named as the file system names it.
TEST_F(PosixFileAttributesTest, SaysWhatCouldNotBeKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(dir.file("new").c_str(), kNobody, kNobody), 0);
  const FileAttributes rootOwned{0, 0, 0644, {}};
  const std::string expected = "keeping the owner 0 and group 0 on " + dir.file("new");
  const std::string written = dir.path() + "\\new";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    std::unique_ptr<File> file;
    if (!posixHost().openFile(written, FileMode::readWrite, &file).isOk()) ::_exit(3);
    const Status status = file->setAttributes(rootOwned);
    ::_exit(status.errorNumber() == EPERM && status.context() == expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong failure, 2: cannot become nobody, 3: cannot open";
}

}  // namespace
}  // namespace histsweep
