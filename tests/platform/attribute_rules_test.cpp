// The rules by which a user may give a new file of its own the old file's owner, group, ACL and
// mode: a group may be any the user is in, supplementary groups as much as the effective one; a
// POSIX ACL on a file of another owner needs CAP_FOWNER, whatever CAP_CHOWN allows.
#include "platform/attribute_rules.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace histsweep {
namespace {

constexpr std::uint32_t kUser = 65534;
constexpr std::uint32_t kOwnGroup = 65534;  // the effective group
constexpr std::uint32_t kMailGroup = 8;     // a supplementary group
constexpr std::uint32_t kFidoGroup = 4242;  // a supplementary group, the last
constexpr std::uint32_t kStrangers = 4243;  // a group the user is not in
constexpr std::uint32_t kOtherUser = 1000;
const std::string kPath = "/dupes/area.dup";

// A user without capabilities, in its effective group and two supplementary groups.
UserRights unprivileged() {
  UserRights rights;
  rights.user = kUser;
  rights.groups = {kOwnGroup, kMailGroup, kFidoGroup};
  rights.changesOwners = false;
  rights.keepsSetIds = false;
  rights.ownsEveryFile = false;
  rights.setsFileCapabilities = false;
  return rights;
}

// Root that kept CAP_CHOWN and gave up CAP_FOWNER.
UserRights chownWithoutFowner() {
  UserRights rights;
  rights.user = 0;
  rights.groups = {0};
  rights.changesOwners = true;
  rights.ownsEveryFile = false;
  return rights;
}

const std::string kAcl = std::string("\x02\x00\x00\x00", 4);

struct RuleCase {
  const char* what;
  UserRights rights;
  std::uint32_t newOwner, newGroup;  // what the new file was made with
  FileAttributes wanted;
  std::optional<std::string> refused;  // the context of the failure; none: ok
};

TEST(AttributeRulesTest, PredictsWhatGivingAFileTheOldOnesAttributesMeets) {
  const RuleCase cases[] = {
      {"the user's own group", unprivileged(), kUser, kOwnGroup, {kUser, kOwnGroup, 0644, {}}, {}},
      {"a supplementary group",
       unprivileged(),
       kUser,
       kOwnGroup,
       {kUser, kFidoGroup, 0644, {}},
       {}},
      {"the first supplementary group",
       unprivileged(),
       kUser,
       kOwnGroup,
       {kUser, kMailGroup, 0644, {}},
       {}},
      {"the effective group, made in a supplementary one",
       unprivileged(),
       kUser,
       kFidoGroup,
       {kUser, kOwnGroup, 0644, {}},
       {}},
      {"a group the user is not in",
       unprivileged(),
       kUser,
       kOwnGroup,
       {kUser, kStrangers, 0644, {}},
       "keeping the owner 65534 and group 4243 on " + kPath},
      {"another owner in a supplementary group",
       unprivileged(),
       kUser,
       kOwnGroup,
       {kOtherUser, kFidoGroup, 0644, {}},
       "keeping the owner 1000 and group 4242 on " + kPath},
      {"an ACL of the user's own file",
       unprivileged(),
       kUser,
       kOwnGroup,
       {kUser, kFidoGroup, 0640, {{"system.posix_acl_access", kAcl}}},
       {}},
      // CAP_CHOWN gives the file away; the ACL is then another owner's to set.
      {"an access ACL of another's file, with CAP_CHOWN alone",
       chownWithoutFowner(),
       0,
       0,
       {kOtherUser, kFidoGroup, 0640, {{"system.posix_acl_access", kAcl}}},
       "keeping the extended attribute system.posix_acl_access on " + kPath},
      {"a default ACL of another's file, with CAP_CHOWN alone",
       chownWithoutFowner(),
       0,
       0,
       {kOtherUser, kOtherUser, 0640, {{"system.posix_acl_default", kAcl}}},
       "keeping the extended attribute system.posix_acl_default on " + kPath},
      {"the mode of another's file, with CAP_CHOWN alone",
       chownWithoutFowner(),
       0,
       0,
       {kOtherUser, kOtherUser, 0640, {{"user.note", "x"}}},
       "keeping the permissions 0640 on " + kPath},
      {"an ACL of root's own file, with CAP_CHOWN alone",
       chownWithoutFowner(),
       0,
       0,
       {0, kFidoGroup, 0640, {{"system.posix_acl_access", kAcl}}},
       {}},
  };
  for (const RuleCase& c : cases) {
    const Status status = predictSetAttributes(c.wanted, c.rights, c.newOwner, c.newGroup, kPath);
    if (!c.refused) {
      EXPECT_TRUE(status.isOk()) << c.what << ": " << status.message();
      continue;
    }
    EXPECT_EQ(status.context(), *c.refused) << c.what;
    EXPECT_EQ(status.errorNumber(), EPERM) << c.what;
  }

  // With CAP_FOWNER the ACL of another's file is set too.
  UserRights owner = chownWithoutFowner();
  owner.ownsEveryFile = true;
  const FileAttributes acl{kOtherUser, kFidoGroup, 0640, {{"system.posix_acl_access", kAcl}}};
  const Status status = predictSetAttributes(acl, owner, 0, 0, kPath);
  EXPECT_TRUE(status.isOk()) << status.message();
}

// The system drops a set-group-ID bit of a group the user is not in, and keeps it for any group
// the user is in.
TEST(AttributeRulesTest, KeepsASetGroupIdBitOfEveryGroupOfTheUsers) {
  struct Case {
    std::uint32_t group;
    std::uint32_t permissions;
  };
  const Case cases[] = {
      {kOwnGroup, 02660},
      {kMailGroup, 02660},
      {kFidoGroup, 02660},
      {kStrangers, 0660},
  };
  for (const Case& c : cases) {
    const FileAttributes wanted{kUser, c.group, 02660, {}};
    EXPECT_EQ(predictedPermissions(wanted, unprivileged()), c.permissions) << "group " << c.group;
  }
}

}  // namespace
}  // namespace histsweep
