/*
 * Compares the list's look-ups with a plain walk while links are read from a configuration and
 * then changed through the list's members. The list vouches for its index with indexTrusted():
 * const reads, push_back, erase and appendLink leave that state as it was, changeable access such
 * as operator[] or begin() drops it, and reindex() brings it back. Look-ups have to agree with the
 * walk in either state. The first test feeds single statements; the fixture's tests load a whole
 * text built from the same statements.
 */
#include "config/links/link_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/areas/area_lookups.h"
#include "config/lookups.h"
#include "support/address_of.h"
#include "support/config_fixture.h"
#include "support/statement_runner.h"

namespace histsweep {
namespace {

using testing::ConfigFixture;
using testing::LoadRun;
using testing::StatementRunner;

Link linkWithAka(const std::string& name, const std::string& aka) {
  Link link;
  link.name = name;
  link.aka = addressOf(aka);
  return link;
}

// The rule every look-up stands for: the position of the first link, in list order, whose aka
// equals `address`. Read through const access, which leaves the index's trust alone.
std::size_t walkedPosition(const LinkList& links, const Address& address) {
  for (std::size_t position = 0; position < links.size(); ++position) {
    if (compareAddresses(links[position].aka, address) == 0) return position;
  }
  return LinkList::npos;
}

// Every statement that refines a link, each with a value it accepts.
constexpr const char* kLinkStatements[] = {
    "aka 3:1/1",  // moved away from by the second "aka"
    "aka 2:5020/10",
    "ouraka 2:5020/1.1",
    "password secret",
    "pktpwd pkt",
    "ticpwd tic",
    "areafixpwd af",
    "filefixpwd ff",
    "bbspwd bbs",
    "sessionpwd ses",
    "handle Up Handle",
    "email up@example.org",
    "autoareacreate on",
    "autofilecreate on",
    "forwardrequests on",
    "frequestfromuplink off",
    "forwardpkts secure",
    "allowemptypktpwd on",
    "autoareacreatedefaults -dupeCheck move",
    "autofilecreatedefaults -p",
    "areafix off",
    "filefix off",
    "pause",
    "notic",
    "autopause 30",
    "remoterobotname areafix",
    "export on",
    "import off",
    "mandatory on",
    "optgrp A,B",
    "accessgrp C",
    "linkgrp D",
    "level 5",
    "arcmailsize 500",
    "echomailflavour crash",
    "fileechoflavour hold",
    "packer zip",
};

// The own addresses and the packer that "ouraka" and "packer" name.
constexpr const char* kBeforeTheLinks[] = {"address 2:5020/1", "address 2:5020/1.1",
                                           "pack zip zip $a $f"};

// The order matters: `ouraka` and `packer` name things defined above the first link, and options
// apply to the link last begun. Uplink, Twin, Point and Far end up at positions 0 to 3, which the
// tests rely on.
std::string configText() {
  std::string text;
  for (const char* line : kBeforeTheLinks) text += std::string(line) + "\n";
  text += "link Uplink\n";
  for (const char* line : kLinkStatements) text += std::string(line) + "\n";
  text +=
      "link Twin\naka 2:5020/10\n"  // the same aka as Uplink
      "link Point\naka 2:5020/10.3\n"
      "link Far\naka 1:100/5\n"
      "echoarea Net.Chat passthrough 2:5020/10 1:100/5\n";
  return text;
}

TEST(LinkListLoadingTest, EveryLinkStatementKeepsTheIndexTrusted) {
  StatementRunner runner;
  for (const char* line : kBeforeTheLinks) ASSERT_EQ(runner.run(line), 0) << line;
  ASSERT_EQ(runner.run("link Uplink"), 0);
  EXPECT_TRUE(runner.config.links.indexTrusted());
  for (const char* line : kLinkStatements) {
    ASSERT_EQ(runner.run(line), 0) << line << "\n" << runner.printed();
    EXPECT_TRUE(runner.config.links.indexTrusted()) << line;
  }
  // The link is reached through const access, as the changeable operator[] would drop the trust.
  EXPECT_EQ(findLinkByAddress(runner.config, "2:5020/10"), &std::as_const(runner.config).links[0]);
  // 3:1/1 was the link's aka for one statement only; an entry left behind would still answer here.
  EXPECT_EQ(findLinkByAddress(runner.config, "3:1/1"), nullptr);
}

// A loaded configuration, then a sequence of changes through every member that changes the
// list. After each change every look-up is compared with a walk of the list as it stands, for
// every aka any link has or had, for addresses no link has and for addresses with a domain.
class LinkListTest : public ::testing::Test {
 protected:
  // The tests use fixed positions up to 3, so a failure here keeps their bodies from running with
  // fewer links.
  void SetUp() override {
    run_ = fixture_.loadAccepted(configText());
    ASSERT_EQ(std::as_const(*run_.config).links.size(), 4u);
  }

  Config& config() { return *run_.config; }
  LinkList& links() { return run_.config->links; }
  const LinkList& readLinks() const { return run_.config->links; }

  // Adds `address` to the addresses asked about unless it is there already, domain included.
  void ask(const Address& address) {
    for (const Address& asked : asked_) {
      // The domain is compared on its own, so that 2:5020/10 with and without `fidonet` are both
      // asked about.
      if (compareAddresses(asked, address) == 0 && asked.domain == address.domain) return;
    }
    asked_.push_back(address);
  }

  void expectLookUpsAsWalked(const std::string& step) {
    // All additions to asked_ come before the loop over it, as push_back can move the vector's
    // elements. Nothing is taken out, so an aka that a link gave up in an earlier step goes on
    // being asked about.
    for (const Link& link : readLinks()) ask(link.aka);
    for (const Address& address : asked_) {
      const std::string shown = step + ", " + formatAddress(address) +
                                (address.domain ? "@" + *address.domain : std::string());
      // One walk gives the answer for all four look-ups: a position for findPosition and a pointer
      // for the rest, with npos becoming null.
      const std::size_t walked = walkedPosition(readLinks(), address);
      const Link* link = walked == LinkList::npos ? nullptr : &readLinks()[walked];
      EXPECT_EQ(readLinks().findPosition(address), walked) << shown;
      EXPECT_EQ(readLinks().find(address), link) << shown;
      EXPECT_EQ(findLinkByAka(config(), address), link) << shown;
      EXPECT_EQ(findLinkByAddress(config(), formatAddress(address)), link) << shown;
    }
  }

  ConfigFixture fixture_;
  LoadRun run_;
  // Four of these differ from 2:5020/10 in a single part: node 11, point 1, net 5021 and zone 1.
  std::vector<Address> asked_ = {
      addressOf("3:1/1"),  // Uplink's first aka while the file was read
      addressOf("0:0/0"),  // the aka of a link appended without one
      addressOf("2:5020/11"), addressOf("2:5020/10.1"),          addressOf("2:5021/10"),
      addressOf("1:5020/10"), addressOf("2:5020/10", "fidonet"), addressOf("1:100/5", "fidonet"),
  };
};

TEST_F(LinkListTest, ALoadedConfigurationIsAnsweredFromATrustedIndex) {
  EXPECT_TRUE(readLinks().indexTrusted());
  // Bound as const so that the subscripts below pick the const overload; otherwise reading
  // links[0] would drop the trust checked at the end.
  const Config& loaded = config();
  ASSERT_EQ(loaded.echoAreas.size(), 1u);
  ASSERT_EQ(loaded.echoAreas[0].links.size(), 2u);
  EXPECT_EQ(loaded.echoAreas[0].links[0].link, &loaded.links[0]);  // Uplink, not Twin
  EXPECT_EQ(loaded.echoAreas[0].links[1].link, &loaded.links[3]);
  EXPECT_EQ(readLinks().findPosition(addressOf("2:5020/10.3")), 2u);
  EXPECT_EQ(readLinks().findPosition(addressOf("3:1/1")), LinkList::npos);
  expectLookUpsAsWalked("as loaded");
  // Asked again after the look-ups, which must not cost the index its trust.
  EXPECT_TRUE(readLinks().indexTrusted());
}

TEST_F(LinkListTest, LookUpsAnswerAsAWalkOfTheListThroughEveryChange) {
  Link* kept = nullptr;  // the reference emplace_back gave, used again in a later step
  struct Step {
    const char* what;
    // Each step works on the list the one before it left, so the order of the table matters, and a
    // new step can shift the positions used after it.
    std::function<void(LinkList&)> change;
    bool trustedAfter;
  };
  // The list, as loaded: Uplink 2:5020/10, Twin 2:5020/10, Point 2:5020/10.3, Far 1:100/5.
  const Step steps[] = {
      {"reading through const access",
       [](LinkList& links) {
         const LinkList& read = links;
         std::vector<std::string> names;
         for (const Link& link : read) names.push_back(link.name);
         EXPECT_EQ(names, (std::vector<std::string>{"Uplink", "Twin", "Point", "Far"}));
         EXPECT_EQ(read.front().handle, "Up Handle");
         EXPECT_EQ(read.at(2).aka.point, 3);
         EXPECT_EQ(read.back().name, "Far");
         EXPECT_EQ(read.cend() - read.cbegin(), 4);
       },
       true},
      {"push_back of a copy duplicating the first link's aka",
       [](LinkList& links) { links.push_back(std::as_const(links).front()); }, true},
      {"push_back of a new address",
       [](LinkList& links) { links.push_back(linkWithAka("New", "2:5020/30")); }, true},
      {"pop_back", [](LinkList& links) { links.pop_back(); }, true},
      {"erase the front",
       [](LinkList& links) {
         // Twin moves from position 1 to 0 and becomes the first link with 2:5020/10, so the index
         // has to follow the shift. cbegin() keeps the trust where begin() would not.
         const LinkList::const_iterator after = links.erase(links.cbegin());
         EXPECT_EQ(after, links.cbegin());
       },
       true},
      {"operator[] moves the first link away",
       [](LinkList& links) { links[0].aka = addressOf("2:5020/40"); }, false},
      {"reindex", [](LinkList& links) { links.reindex(); }, true},
      {"a range-for moves the point",
       [](LinkList& links) {
         for (Link& link : links) {
           // Point goes from 2:5020/10.3 to 2:5020/10.4. The list can't see this write through the
           // reference, so handing out changeable iterators has to cost the trust.
           if (link.aka.point == 3) link.aka.point = 4;
         }
       },
       false},
      {"push_back while untrusted",
       [](LinkList& links) { links.push_back(linkWithAka("Late", "2:5020/10.3")); }, false},
      {"erase a middle link while untrusted",
       [](LinkList& links) { links.erase(links.cbegin() + 1); }, false},
      {"reindex", [](LinkList& links) { links.reindex(); }, true},
      {"erase a middle link", [](LinkList& links) { links.erase(links.cbegin() + 1); }, true},
      {"emplace_back's reference gives the new link its aka",
       [&kept](LinkList& links) {
         // The new link has no aka yet, and the reference lets the caller set one at any later
         // time, so emplace_back drops the trust.
         Link& added = links.emplace_back();
         added.name = "Emplaced";
         added.aka = addressOf("2:5020/60");
         kept = &added;
       },
       false},
      {"push_back after emplace_back",
       [](LinkList& links) { links.push_back(linkWithAka("Pushed", "2:5020/61")); }, false},
      {"the reference from emplace_back moves the aka again",
       [&kept](LinkList& links) {
         // Pushed has been added since, so Emplaced is the last but one of 5 links, at position 3.
         // A failed ASSERT leaves only this lambda, and the steps after it still run.
         ASSERT_EQ(kept, &std::as_const(links)[links.size() - 2]);
         kept->aka = addressOf("2:5020/62");
       },
       false},
      {"reindex", [](LinkList& links) { links.reindex(); }, true},
      {"front() takes the aka of back()",
       [](LinkList& links) { links.front().aka = std::as_const(links).back().aka; }, false},
      {"reindex", [](LinkList& links) { links.reindex(); }, true},
      {"at() moves the second link onto the first's aka",
       [](LinkList& links) { links.at(1).aka = std::as_const(links).front().aka; }, false},
      {"reindex", [](LinkList& links) { links.reindex(); }, true},
      {"back() moves the last link",
       [](LinkList& links) { links.back().aka = addressOf("2:5020/63.1"); }, false},
      {"reindex", [](LinkList& links) { links.reindex(); }, true},
      {"an iterator from end() moves the last link",
       [](LinkList& links) { (links.end() - 1)->aka = addressOf("2:5020/63.2"); }, false},
      {"reindex", [](LinkList& links) { links.reindex(); }, true},
      {"erase a range",
       [](LinkList& links) {
         // Copied before the erase. The list is Twin, the copy of Uplink, Late, Emplaced and
         // Pushed; the range takes positions 1 and 2, so the returned iterator stands on Emplaced,
         // formerly at 3.
         const std::string after = std::as_const(links)[3].name;
         EXPECT_EQ(links.erase(links.cbegin() + 1, links.cbegin() + 3)->name, after);
       },
       true},
      {"an iterator from begin() moves the second link",
       [](LinkList& links) { (links.begin() + 1)->aka = addressOf("2:5020/64"); }, false},
      {"pop_back while untrusted", [](LinkList& links) { links.pop_back(); }, false},
      {"appendLink and setLastAka while untrusted",
       [](LinkList& links) {
         // These two calls keep a trusted index trusted, but they don't restore one that is not;
         // that is left to reindex().
         links.appendLink().name = "Appended";
         links.setLastAka(addressOf("2:5020/65"));
       },
       false},
      {"reindex", [](LinkList& links) { links.reindex(); }, true},
      {"appendLink without an aka, then with one moved twice",
       [](LinkList& links) {
         links.appendLink().name = "Bare";
         links.appendLink().name = "Read";
         links.setLastAka(addressOf("2:5020/66"));
         // Read moves from 2:5020/66 onto 2:5020/61, which Twin at position 0 holds, so a look-up
         // of that address has to stay with position 0.
         links.setLastAka(std::as_const(links).front().aka);
         // The trust stays although this link can be changed, so the call suits fields other than
         // the aka, which goes through setLastAka.
         links.lastForRefining().handle = "Refined";
       },
       true},
      {"clear", [](LinkList& links) { links.clear(); }, true},
      {"push_back after clear",
       [](LinkList& links) {
         const Link again = linkWithAka("Again", "2:5020/10");
         links.push_back(again);
         links.push_back(linkWithAka("Again too", "2:5020/10"));
       },
       true},
      {"clear while untrusted",
       [](LinkList& links) {
         links[1].aka = addressOf("2:5020/67");
         // Emptying the list doesn't bring the trust back, even with no link left to be wrong
         // about.
         links.clear();
       },
       false},
      {"push_back into an untrusted empty list",
       [](LinkList& links) { links.push_back(linkWithAka("First", "1:100/5")); }, false},
      {"reindex", [](LinkList& links) { links.reindex(); }, true},
  };
  expectLookUpsAsWalked("as loaded");
  for (const Step& step : steps) {
    step.change(links());
    EXPECT_EQ(readLinks().indexTrusted(), step.trustedAfter) << step.what;
    // An untrusted list must still answer from its current links, so the same comparison applies
    // whatever trustedAfter says.
    expectLookUpsAsWalked(step.what);
  }
  EXPECT_EQ(readLinks().size(), 1u);
}

}  // namespace
}  // namespace histsweep
