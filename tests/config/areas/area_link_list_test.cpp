/*
 * Checks AreaLinkList against plain vectors that go through the same changes. Lists are filled
 * either in memory of their own or in AreaLinkBlocks, which several lists share, and both kinds
 * must behave alike. Most checks go through expectHolds, which reads a list by index and by
 * iterator and compares it with its vector. Much of the work is about lifetime: lists placed in
 * blocks are read and changed after the blocks object is gone, while their neighbours must stay as
 * they were.
 */
#include "config/areas/area_link_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace histsweep {
namespace {

// Links are compared by address. The tests use default-built links that may all look alike, so
// comparing contents could miss a mix-up.
bool same(const AreaLink& a, const AreaLink& b) {
  return a.link == b.link && a.exportOn == b.exportOn && a.importOn == b.importOn &&
         a.mandatory == b.mandatory;
}

// Every combination of the three flags, on links side by side in a deque as the configuration
// holds them.
std::vector<AreaLink> everyCombination(const std::deque<Link>& links) {
  // The lowest three bits of i are the flags, so 16 entries go through the eight combinations
  // twice. With three links, entry 5 has links[2], export on, import off and mandatory on.
  std::vector<AreaLink> entries;
  for (int i = 0; i < 16; ++i) {
    // The entries point into the caller's deque, which must outlive them and keep its size.
    entries.push_back(AreaLink{&links[static_cast<std::size_t>(i) % links.size()], (i & 1) != 0,
                               (i & 2) != 0, (i & 4) != 0});
  }
  return entries;
}

// A wrong size ends the check at once, before expected could be read past its end.
void expectHolds(const AreaLinkList& list, const std::vector<AreaLink>& expected) {
  ASSERT_EQ(list.size(), expected.size());
  EXPECT_EQ(list.empty(), expected.empty());
  std::size_t i = 0;
  for (const AreaLink& entry : list) {
    EXPECT_TRUE(same(entry, expected[i])) << "entry " << i;
    EXPECT_TRUE(same(list[i], expected[i])) << "entry " << i;
    ++i;
  }
  EXPECT_EQ(i, expected.size());
  // The distance between the iterators must agree with the size as well, not just the number of
  // steps.
  EXPECT_EQ(static_cast<std::size_t>(list.end() - list.begin()), expected.size());
}

// Fills a list in three ways that must give the same result: one entry at a time, in one append to
// its own memory, and in one append into blocks.
TEST(AreaLinkListTest, EveryEntryComesBackAsItWasGiven) {
  const std::deque<Link> links(3);
  const std::vector<AreaLink> entries = everyCombination(links);
  AreaLinkList pushed;
  for (const AreaLink& entry : entries) pushed.push_back(entry);
  expectHolds(pushed, entries);
  AreaLinkList appended;
  appended.append(entries.data(), entries.data() + entries.size());
  expectHolds(appended, entries);
  AreaLinkBlocks blocks;
  AreaLinkList placed;
  placed.append(entries.data(), entries.data() + entries.size(), &blocks);
  expectHolds(placed, entries);
  EXPECT_TRUE(same(placed.front(), entries.front()));
  EXPECT_TRUE(same(placed.back(), entries.back()));
  EXPECT_TRUE(std::any_of(placed.begin(), placed.end(),
                          [&](const AreaLink& entry) { return entry.link == &links[2]; }));
}

TEST(AreaLinkListTest, ChangesThroughTheListKeepTheOtherEntries) {
  const std::deque<Link> links(4);
  std::vector<AreaLink> expected = everyCombination(links);
  // The same steps run twice, first with no blocks and then with the list placed in some. The new
  // object is handed to a unique_ptr at the start of its round.
  for (AreaLinkBlocks* blocks : {static_cast<AreaLinkBlocks*>(nullptr), new AreaLinkBlocks}) {
    std::unique_ptr<AreaLinkBlocks> owned(blocks);
    std::vector<AreaLink> model = expected;
    AreaLinkList list;
    list.append(model.data(), model.data() + model.size(), blocks);

    const AreaLink changed{&links[3], false, true, true};
    // From here every change is made to the list and to the model in the same order, as the
    // positions shift with each erase.
    list.set(5, changed);
    model[5] = changed;
    list.erase(0);
    model.erase(model.begin());
    list.erase(list.size() - 1);
    model.pop_back();
    // The list has 14 entries left of its 16, so 40 more take it to 54.
    for (int i = 0; i < 40; ++i) {  // grows past what the block holds
      const AreaLink added{&links[static_cast<std::size_t>(i) % 4], i % 2 == 0, false, i % 3 == 0};
      list.push_back(added);
      model.push_back(added);
    }
    list.append(expected.data(), expected.data() + 3, blocks);  // onto a list that has entries
    model.insert(model.end(), expected.begin(), expected.begin() + 3);
    expectHolds(list, model);

    // The size itself is the first position out of range, for reading and for setting.
    EXPECT_THROW(list.at(list.size()), std::out_of_range);
    EXPECT_THROW(list.set(list.size(), changed), std::out_of_range);
    list.clear();
    expectHolds(list, {});
    // A cleared list must still be usable.
    list.push_back(changed);
    expectHolds(list, {changed});
  }
}

TEST(AreaLinkListTest, CopiesAndMovedListsOutliveTheBlocks) {
  const std::deque<Link> links(2);
  const std::vector<AreaLink> entries = everyCombination(links);
  AreaLinkList copied;
  AreaLinkList moved;
  AreaLinkList assigned;
  AreaLinkList moveAssigned;
  {
    AreaLinkBlocks blocks;
    AreaLinkList placed;
    placed.append(entries.data(), entries.data() + entries.size(), &blocks);
    AreaLinkList another;
    another.append(entries.data(), entries.data() + 2, &blocks);
    // These four lines cover copy construction, copy assignment, move construction and move
    // assignment. The results live outside this scope, so none of them may depend on the blocks
    // object.
    copied = AreaLinkList(placed);
    assigned = placed;
    moved = AreaLinkList(std::move(placed));
    moveAssigned = std::move(another);
  }  // the blocks are given back here; the sanitizer sees any list that still points into them
  expectHolds(copied, entries);
  expectHolds(assigned, entries);
  expectHolds(moved, entries);
  expectHolds(moveAssigned, {entries[0], entries[1]});

  AreaLinkList owner;
  owner.append(entries.data(), entries.data() + entries.size());
  AreaLinkList taken(std::move(owner));
  expectHolds(taken, entries);
  EXPECT_TRUE(owner.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
  AreaLinkList& self = taken;
  // Assigning a list to itself must keep its entries; giving up the old storage before copying
  // would lose them.
  taken = self;
  expectHolds(taken, entries);
}

// A list placed in blocks is read, changed, assigned and swapped after the store that placed it
// is gone; the lists placed before and after it in the same block keep their entries.
TEST(AreaLinkListTest, ListsInBlocksOutliveTheStoreThatPlacedThem) {
  const std::deque<Link> links(3);
  const std::vector<AreaLink> entries = everyCombination(links);
  using Entries = std::vector<AreaLink>;
  // The lambdas capture nothing, so they convert to this plain function pointer. A case that
  // changes the next list must update its model too.
  struct Case {
    const char* name;
    void (*use)(AreaLinkList& list, Entries& model, AreaLinkList& next, Entries& nextModel);
  };
  const Case cases[] = {
      {"read only", [](AreaLinkList&, Entries&, AreaLinkList&, Entries&) {}},
      {"entry replaced",
       [](AreaLinkList& list, Entries& model, AreaLinkList&, Entries&) {
         list.set(3, model[0]);
         model[3] = model[0];
       }},
      {"entry removed, then one added in the room left",
       [](AreaLinkList& list, Entries& model, AreaLinkList&, Entries&) {
         // The list goes from 16 entries to 15 and back to 16, so it never needs more room than it
         // was given.
         list.erase(0);
         list.push_back(model[0]);
         // The model adds before it erases, because the entry to be added is its own first one.
         model.push_back(model[0]);
         model.erase(model.begin());
       }},
      {"grown beyond its room",
       [](AreaLinkList& list, Entries& model, AreaLinkList&, Entries&) {
         // Three more entries than the room allows. Growing in place would overwrite the next
         // list, which is checked afterwards.
         for (int i = 0; i < 3; ++i) {
           list.push_back(model[static_cast<std::size_t>(i)]);
           model.push_back(model[static_cast<std::size_t>(i)]);
         }
       }},
      {"appended to",
       [](AreaLinkList& list, Entries& model, AreaLinkList&, Entries&) {
         // A copy is needed because a vector may not insert a range of its own elements.
         const Entries added(model.begin(), model.begin() + 5);
         list.append(added.data(), added.data() + added.size());
         model.insert(model.end(), added.begin(), added.end());
       }},
      {"cleared, then one added",
       [](AreaLinkList& list, Entries& model, AreaLinkList&, Entries&) {
         list.clear();
         list.push_back(model[1]);
         model = {model[1]};
       }},
      {"cleared, then appended to",
       [](AreaLinkList& list, Entries& model, AreaLinkList&, Entries&) {
         list.clear();
         list.append(model.data() + 2, model.data() + 4);
         model = {model[2], model[3]};
       }},
      {"copy-assigned to itself",
       [](AreaLinkList& list, Entries&, AreaLinkList&, Entries&) {
         AreaLinkList& self = list;
         list = self;
       }},
      {"move-assigned to itself",
       [](AreaLinkList& list, Entries&, AreaLinkList&, Entries&) {
         AreaLinkList& self = list;
         // The model stays as it was, so a move to itself must keep all the entries, not empty the
         // list.
         list = std::move(self);
       }},
      {"moved away and back",
       [](AreaLinkList& list, Entries&, AreaLinkList&, Entries&) {
         AreaLinkList away(std::move(list));
         list = std::move(away);
       }},
      {"copy-assigned from the next list",
       [](AreaLinkList& list, Entries& model, AreaLinkList& next, Entries& nextModel) {
         // Both lists must then hold the same entries, each on its own.
         list = next;
         model = nextModel;
       }},
      {"move-assigned from the next list",
       [](AreaLinkList& list, Entries& model, AreaLinkList& next, Entries& nextModel) {
         list = std::move(next);
         model = nextModel;
         // A list that was moved from is expected to be empty.
         nextModel.clear();
       }},
      {"swapped with the next list",
       [](AreaLinkList& list, Entries& model, AreaLinkList& next, Entries& nextModel) {
         std::swap(list, next);
         std::swap(model, nextModel);
       }},
      {"swapped with a list that holds its own entries",
       [](AreaLinkList& list, Entries& model, AreaLinkList&, Entries&) {
         // One list has its own memory and the other a place in a block. After the swap, own takes
         // the block entries with it when it goes out of scope, and the list must not notice.
         AreaLinkList own;
         own.push_back(model[4]);
         std::swap(list, own);
         model = {model[4]};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Entries model = entries;
    Entries previousModel(entries.begin(), entries.begin() + 5);
    Entries nextModel(entries.begin() + 5, entries.begin() + 9);
    // Declared outside the inner scope so that all three outlive the blocks they are placed in.
    AreaLinkList previous;
    AreaLinkList list;
    AreaLinkList next;
    {
      AreaLinkBlocks blocks;
      // The order puts the list under test between two others of 5 and 4 entries, so damage on
      // either side shows up.
      previous.append(previousModel.data(), previousModel.data() + previousModel.size(), &blocks);
      list.append(model.data(), model.data() + model.size(), &blocks);
      next.append(nextModel.data(), nextModel.data() + nextModel.size(), &blocks);
    }  // the sanitizer sees any list that still points into memory freed here
    c.use(list, model, next, nextModel);
    expectHolds(list, model);
    // The neighbours are checked after every case, including those that never touch them.
    expectHolds(previous, previousModel);
    expectHolds(next, nextModel);
  }
}

TEST(AreaLinkListTest, ManyListsAndALongOneShareTheBlocksUnharmed) {
  const std::deque<Link> links(7);
  AreaLinkBlocks blocks;
  std::deque<AreaLinkList> lists(3000);
  std::vector<std::vector<AreaLink>> expected(lists.size());
  for (std::size_t i = 0; i < lists.size(); ++i) {
    // 100 entries each fill more than one block; every 1000th list is longer than a block.
    const std::size_t count = i % 1000 == 999 ? 200'000 : 100;
    for (std::size_t j = 0; j < count; ++j) {
      expected[i].push_back(
          AreaLink{&links[(i + j) % links.size()], j % 2 == 0, j % 3 == 0, j % 5 == 0});
    }
    lists[i].append(expected[i].data(), expected[i].data() + count, &blocks);
  }
  // Checked only once every list is placed, so that harm done by a later list to an earlier one is
  // found.
  for (std::size_t i = 0; i < lists.size(); ++i) {
    ASSERT_EQ(lists[i].size(), expected[i].size());
    for (std::size_t j = 0; j < expected[i].size(); ++j) {
      // The first mismatch ends the test; otherwise one damaged block could print thousands of
      // failures.
      ASSERT_TRUE(same(lists[i][j], expected[i][j])) << "list " << i << " entry " << j;
    }
  }
}

}  // namespace
}  // namespace histsweep
