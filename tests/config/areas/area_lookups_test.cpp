/*
 * Checks how links, own addresses and areas are looked up in a configuration, and how a link is
 * recognised as attached to an area. The tests build the configuration by feeding statements and
 * links to a StatementRunner, then query its config. Links and areas are compared by object
 * address, so a record with equal contents but another identity fails. Expected areas are named by
 * their index in the containers, so the order of the statements decides what the tables mean.
 */
#include "config/areas/area_lookups.h"

#include <gtest/gtest.h>

#include <string>

#include "support/address_of.h"
#include "support/statement_runner.h"

namespace histsweep {
namespace {

using testing::StatementRunner;

TEST(AddressLookupTest, FindsLinksAndOwnAddressesByZoneNetNodeAndPoint) {
  StatementRunner runner;
  EXPECT_EQ(findLinkByAka(runner.config, addressOf("2:250/1")), nullptr);
  // With no address statement run yet, even the all-zero address must not count as own.
  EXPECT_FALSE(isOwnAddress(runner.config, addressOf("0:0/0")));

  runner.run("address 2:5020/1");
  runner.run("address 2:5020/1.1");
  // The table below holds pointers to these records, so they must stay where they are while later
  // links are added.
  const Link& first = runner.addLink("First", "2:250/1");
  runner.addLink("Twin", "2:250/1");
  const Link& point = runner.addLink("Point", "2:250/1.2");

  struct Case {
    Address address;
    const Link* link;
    bool own;
  };
  // The point takes part in the match and there is no fallback to the node: 2:250/1.3 finds
  // nothing although 2:250/1 has a link, and 2:5020/1.2 is not own although 2:5020/1 is.
  const Case cases[] = {
      {addressOf("2:250/1"), &first, false},             // the first of two links with one address
      {addressOf("2:250/1", "fidonet"), &first, false},  // the domain is not compared
      {addressOf("2:250/1.2"), &point, false},
      {addressOf("2:250/1.3"), nullptr, false},
      {addressOf("1:250/1"), nullptr, false},
      {addressOf("2:5020/1"), nullptr, true},
      {addressOf("2:5020/1.1", "fidonet"), nullptr, true},
      {addressOf("2:5020/1.2"), nullptr, false},
      {addressOf("2:5021/1"), nullptr, false},
  };
  for (const Case& c : cases) {
    const std::string shown = formatAddress(c.address);
    EXPECT_EQ(findLinkByAka(runner.config, c.address), c.link) << shown;
    EXPECT_EQ(isOwnAddress(runner.config, c.address), c.own) << shown;
  }
}

// Defines names that clash on purpose, within one kind of area and across kinds, differing at most
// in case. The tests refer to the areas by position: Both is echoAreas[2] and net.chat is
// fileAreas[2], so a statement inserted earlier among its kind shifts those indices.
class AreaLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* line : {
             "echoarea Net.Chat e1",
             "echoarea NET.CHAT e2",
             "echoarea Both e3",
             "localarea Local.Only l1",
             "localarea both l2",
             "netMailarea NetMail n1",
             "netarea Net.Chat n2",
             "dupearea Dupes d",
             "badarea Bad b",
             "filearea Nodelists f1",
             "filearea NODELISTS f2",
             "filearea net.chat f3",
             "bbsarea Uploads u",
         }) {
      // A fatal failure here makes GoogleTest skip the test body, so the indices used there never
      // reach past a container that was filled only in part.
      ASSERT_EQ(runner.run(line), 0) << line;
    }
  }
  StatementRunner runner;
};

TEST_F(AreaLookupTest, FindsMessageAreasByNameWithTheBadAreaAsFallback) {
  const Config& config = runner.config;
  const Area* bad = &config.BadArea;
  struct Case {
    const char* name;
    const Area* echo;
    const Area* echoOrLocal;
    const Area* netMail;
  };
  // Echo areas win over local ones: "BOTH" gives echoAreas[2] from either function, although a
  // local area has that name too. A miss gives the bad area from the two echo lookups but null
  // from the netmail lookup.
  const Case cases[] = {
      {"net.chat", &config.echoAreas[0], &config.echoAreas[0], &config.netMailAreas[1]},
      {"Net.Chat", &config.echoAreas[0], &config.echoAreas[0], &config.netMailAreas[1]},
      {"BOTH", &config.echoAreas[2], &config.echoAreas[2], nullptr},
      {"local.only", bad, &config.localAreas[0], nullptr},
      {"netmail", bad, bad, &config.netMailAreas[0]},
      {"nodelists", bad, bad, nullptr},  // a file area
      {"uploads", bad, bad, nullptr},    // a BBS area
      {"dupes", bad, bad, nullptr},
      {"bad", bad, bad, nullptr},
      {"net.cha", bad, bad, nullptr},
      {"", bad, bad, nullptr},
  };
  for (const Case& c : cases) {
    // The echo lookups return references, so their addresses are taken to tell the very area
    // found; findNetMailArea returns a pointer already.
    EXPECT_EQ(&findEchoArea(config, c.name), c.echo) << c.name;
    EXPECT_EQ(&findEchoOrLocalArea(config, c.name), c.echoOrLocal) << c.name;
    EXPECT_EQ(findNetMailArea(config, c.name), c.netMail) << c.name;
  }
}

TEST_F(AreaLookupTest, FindsFileAreasByName) {
  const Config& config = runner.config;
  struct Case {
    const char* name;
    const FileArea* found;
  };
  // Net.Chat also names echo and netmail areas, yet the file lookup must give the third file area.
  const Case cases[] = {
      {"Nodelists", &config.fileAreas[0]},
      {"nodeLISTS", &config.fileAreas[0]},  // the first of equal names
      {"NET.CHAT", &config.fileAreas[2]},
      {"Uploads", nullptr},
      {"NetMail", nullptr},
      {"Nodelist", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(findFileArea(config, c.name), c.found) << c.name;
}

// Without a badarea statement the fallback is still a valid object, told from a configured one by
// its areaName having no value.
TEST(AreaLookupWithoutBadAreaTest, TheFallbackIsTheEmptyBadArea) {
  StatementRunner runner;
  const Area& found = findEchoArea(runner.config, "anything");
  EXPECT_EQ(&found, &runner.config.BadArea);
  EXPECT_EQ(found.areaName, std::nullopt);
  EXPECT_EQ(&findEchoOrLocalArea(runner.config, "anything"), &runner.config.BadArea);
  EXPECT_EQ(findNetMailArea(runner.config, "anything"), nullptr);
  EXPECT_EQ(findFileArea(runner.config, "anything"), nullptr);
}

// Attachment goes by the link record, not its address: the word 2:250/1 attaches the first link
// defined with it, so the twin stays unattached everywhere.
TEST(AreaLinkLookupTest, ALinkIsAttachedWhenAnAreaRefersToThatVeryRecord) {
  StatementRunner runner;
  const Link& uplink = runner.addLink("Uplink", "2:250/1");
  const Link& twin = runner.addLink("Twin", "2:250/1");  // same address, never attached
  const Link& other = runner.addLink("Other", "2:250/2");
  // Echo and file areas are defined in the same order, so one index serves both: 0 is Twice, 1 is
  // Other and 2 is Bare, which has no links. Twice names one link two times, with options on one
  // of the words, and must still count as attached.
  for (const char* line :
       {"echoarea Twice e 2:250/1 -r 2:250/1", "echoarea Other o 2:250/2", "echoarea Bare b",
        "filearea Twice f 2:250/1 2:250/1 -w", "filearea Other o 2:250/2", "filearea Bare b"}) {
    ASSERT_EQ(runner.run(line), 0) << line;
  }
  const Config& config = runner.config;
  struct Case {
    const Link* link;
    std::size_t area;
    bool attached;
  };
  const Case cases[] = {
      {&uplink, 0, true},  {&twin, 0, false}, {&other, 0, false},
      {&uplink, 1, false}, {&other, 1, true}, {&uplink, 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isAreaLink(*c.link, config.echoAreas[c.area]), c.attached)
        << c.link->name << " in " << *config.echoAreas[c.area].areaName;
    EXPECT_EQ(isFileAreaLink(*c.link, config.fileAreas[c.area]), c.attached)
        << c.link->name << " in " << *config.fileAreas[c.area].areaName;
  }
}

}  // namespace
}  // namespace histsweep
