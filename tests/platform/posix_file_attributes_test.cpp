// Reading and setting owners, permissions and extended attributes on real files: what a file
// that replaces another must keep. Changing owners needs root; those cases are skipped without.
#include "platform/posix_file_attributes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/posix_host.h"
#include "support/ownership.h"
#include "support/reachable_dir.h"
#include "support/temp_dir.h"

namespace histsweep {
namespace {

using testing::aclBytes;
using testing::kAclGroupObject;
using testing::kAclMask;
using testing::kAclNamedUser;
using testing::kAclOthers;
using testing::kAclUserObject;
using testing::kExecute;
using testing::kNobody;
using testing::kRead;
using testing::kWrite;
using testing::ReachableDir;

class PosixFileAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("old", "old");
    dir.write("new", "new");
    // Whether this file system keeps user attributes (tmpfs does only on newer kernels).
    userAttributes = ::setxattr(dir.file("old").c_str(), "user.probe", "1", 1, 0) == 0;
    ::removexattr(dir.file("old").c_str(), "user.probe");
  }

  FileAttributes attributesOf(const std::string& name) {
    return testing::attributesOf(dir.file(name));
  }

  Status give(const std::string& name, const FileAttributes& attributes) {
    std::unique_ptr<File> file;
    Status status = host.openFile(dir.file(name), FileMode::readWrite, &file);
    return status.isOk() ? file->setAttributes(attributes) : status;
  }

  Host& host = posixHost();
  // Reachable, for the case that works on it as another user.
  ReachableDir dir;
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
  const std::string acl = aclBytes({{kAclUserObject, kRead | kWrite},
                                    {kAclNamedUser, kRead | kWrite, kNobody - 1},
                                    {kAclGroupObject, kRead},
                                    {kAclMask, kRead | kWrite},
                                    {kAclOthers, 0}});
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
  const std::uint16_t all = kRead | kWrite | kExecute;
  const std::string everybody = aclBytes({{kAclUserObject, all},
                                          {kAclNamedUser, all, kNobody},
                                          {kAclGroupObject, all},
                                          {kAclMask, all},
                                          {kAclOthers, all}});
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
  const int status = testing::runAsNobody(022, [&] {
    std::unique_ptr<File> file;
    if (!posixHost().openFile(written, FileMode::readWrite, &file).isOk()) return 3;
    const Status set = file->setAttributes(rootOwned);
    return set.errorNumber() == EPERM && set.context() == expected ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << "1: wrong failure, 3: cannot open, 99: cannot become nobody";
}

}  // namespace
}  // namespace histsweep
