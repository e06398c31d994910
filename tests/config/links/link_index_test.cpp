/*
 * Checks that the index answers like a linear search while links are added, while the last link's
 * aka changes and after a clear. The model keeps a plain list of links beside the index and passes
 * each change to both, so `expected` can be compared with `find` after any step. One test drives
 * it with random changes, one takes two links through a shared address, and one uses the index
 * alone, with positions given by hand.
 */
#include "config/links/link_index.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "config/links/link.h"
#include "support/address_of.h"

namespace histsweep {
namespace {

// The index against the plain rule it stands for: the first link, in definition order, whose
// aka equals the address. Links are added and the last one's aka changed at random, over few
// enough addresses that many links share one and the table's probe sequences run into each
// other, and over enough links that the table grows several times.
class LinkIndexModel {
 public:
  void addLink(const Address& aka) {
    Link& link = links_.emplace_back();
    link.aka = aka;
    // The link is already in the list here, so lastPosition() is its own position: 0 for the first
    // one.
    index_.addLink(link.aka, lastPosition());
  }
  void changeLastAka(const Address& aka) {
    Link& link = links_.back();
    // Copied before the overwrite, because the index is told both the address the link leaves and
    // the one it takes.
    const Address previous = link.aka;
    link.aka = aka;
    index_.akaChanged(previous, link.aka, lastPosition());
  }
  std::uint32_t expected(const Address& address) const {
    for (std::size_t position = 0; position < links_.size(); ++position) {
      if (compareAddresses(links_[position].aka, address) == 0) {
        return static_cast<std::uint32_t>(position);
      }
    }
    return LinkIndex::kNoLink;
  }
  const LinkIndex& index() const { return index_; }
  bool empty() const { return links_.empty(); }

 private:
  std::uint32_t lastPosition() const { return static_cast<std::uint32_t>(links_.size() - 1); }

  std::deque<Link> links_;
  LinkIndex index_;
};

TEST(LinkIndexTest, FindsTheFirstLinkOfEveryAddressThroughAddsAndChanges) {
  std::mt19937 random(20240601);
  auto someAddress = [&] {
    return address(
        1 + static_cast<std::int32_t>(random() % 2), 5000 + static_cast<std::int32_t>(random() % 4),
        static_cast<std::int32_t>(random() % 150), static_cast<std::int32_t>(random() % 2));
  };
  // 2 zones, 4 nets, 150 nodes and 2 points give 2400 addresses, exactly those that someAddress
  // can draw.
  std::vector<Address> every;
  for (std::int32_t zone = 1; zone <= 2; ++zone) {
    for (std::int32_t net = 5000; net < 5004; ++net) {
      for (std::int32_t node = 0; node < 150; ++node) {
        for (std::int32_t point = 0; point < 2; ++point)
          every.push_back(address(zone, net, node, point));
      }
    }
  }
  LinkIndexModel model;
  for (const Address& a : every) EXPECT_EQ(model.index().find(a), LinkIndex::kNoLink);
  for (int step = 0; step < 6000; ++step) {
    const Address changed = someAddress();
    // The empty check comes first because changeLastAka calls back(), which needs a link. After
    // that about one step in three adds, so some 2000 links are spread over 2400 addresses.
    if (model.empty() || random() % 3 == 0) {
      model.addLink(changed);
    } else {
      model.changeLastAka(changed);
    }
    ASSERT_EQ(model.index().find(changed), model.expected(changed)) << "step " << step;
    // A full comparison takes 2400 walks of the list, so it runs on 13 of the steps; the others
    // check just the address drawn.
    if (step % 500 == 0 || step == 5999) {
      for (const Address& a : every) {
        ASSERT_EQ(model.index().find(a), model.expected(a))
            << "step " << step << ", " << formatAddress(a);
      }
    }
  }
}

TEST(LinkIndexTest, ALinkThatMovesAwayFreesItsAddressAndMovingBackFindsItAgain) {
  LinkIndexModel model;
  model.addLink(address(2, 5020, 1, 0));
  model.addLink(address(2, 5020, 2, 0));
  model.changeLastAka(address(2, 5020, 1, 0));  // the first link keeps 2:5020/1
  EXPECT_EQ(model.index().find(address(2, 5020, 2, 0)), LinkIndex::kNoLink);
  EXPECT_EQ(model.index().find(address(2, 5020, 1, 0)), model.expected(address(2, 5020, 1, 0)));
  model.changeLastAka(address(2, 5020, 3, 0));
  model.changeLastAka(address(2, 5020, 2, 0));
  EXPECT_EQ(model.index().find(address(2, 5020, 3, 0)), LinkIndex::kNoLink);
  EXPECT_EQ(model.index().find(address(2, 5020, 2, 0)), model.expected(address(2, 5020, 2, 0)));
  // The comparison above would also pass if both sides were kNoLink; this shows that the link is
  // found.
  EXPECT_NE(model.index().find(address(2, 5020, 2, 0)), LinkIndex::kNoLink);
}

TEST(LinkIndexTest, AClearedIndexFindsNothingAndFillsAgainFromPositionZero) {
  LinkIndex index;
  for (std::uint32_t node = 0; node < 40; ++node) index.addLink(address(2, 5020, node, 0), node);
  index.clear();
  EXPECT_EQ(index.find(address(2, 5020, 0, 0)), LinkIndex::kNoLink);
  EXPECT_EQ(index.find(address(2, 5020, 39, 0)), LinkIndex::kNoLink);
  // Node 39 had position 39 and node 7 position 7 before the clear, so an entry left over would
  // show up as a wrong position.
  index.addLink(address(2, 5020, 39, 0), 0);
  index.addLink(address(2, 5020, 7, 0), 1);
  EXPECT_EQ(index.find(address(2, 5020, 39, 0)), 0u);
  EXPECT_EQ(index.find(address(2, 5020, 7, 0)), 1u);
  EXPECT_EQ(index.find(address(2, 5020, 0, 0)), LinkIndex::kNoLink);
}

}  // namespace
}  // namespace histsweep
