#include "dupes/avl_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "dupes/dupe_entry.h"

namespace histsweep {
namespace {

// An entry as the dupe trees hold them: a move-only handle of one pointer. It carries the key it
// is ordered by and an identity of its own, so that each release can be told apart from the
// release of an equal entry. A moved-from token is empty.
class Token {
 public:
  Token(int key, int identity) : value_(std::make_unique<const Value>(Value{key, identity})) {}

  bool empty() const { return value_ == nullptr; }
  int key() const {
    if (empty()) {
      ADD_FAILURE() << "the tree looked at a moved-from entry";
      return INT_MIN;
    }
    return value_->key;
  }
  int identity() const { return empty() ? -1 : value_->identity; }

 private:
  struct Value {
    int key;
    int identity;
  };
  std::unique_ptr<const Value> value_;
};

// A key that is not an entry: it is what finds and removals look for.
struct Probe {
  int key;
};

int threeWay(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The order of the tokens by key, with the argument orders that avlFind (key, stored) and
// avlRemove (stored, key) use.
struct TokenOrder {
  int operator()(const Token& a, const Token& b) const { return threeWay(a.key(), b.key()); }
  int operator()(const Probe& key, const Token& stored) const {
    return threeWay(key.key, stored.key());
  }
  int operator()(const Token& stored, const Probe& key) const {
    return threeWay(stored.key(), key.key);
  }
};

// Counts, per identity, how often a token was handed to the release callback, and keeps the
// order of the releases.
class ReleaseLog {
 public:
  void operator()(Token&& token) {
    if (token.empty()) {
      ADD_FAILURE() << "a moved-from entry was released";
      return;
    }
    const auto identity = static_cast<std::size_t>(token.identity());
    if (identity >= counts_.size()) counts_.resize(identity + 1, 0);
    ++counts_[identity];
    order_.push_back(token.key());
    Token released(std::move(token));
  }

  int count(int identity) const {
    const auto index = static_cast<std::size_t>(identity);
    return index < counts_.size() ? counts_[index] : 0;
  }
  std::size_t total() const { return order_.size(); }
  // The keys of the released tokens, in the order of release.
  const std::vector<int>& order() const { return order_; }

 private:
  std::vector<int> counts_;
  std::vector<int> order_;
};

using TokenTree = AvlTree<Token>;

struct Stored {
  int key;
  int identity;
  bool operator==(const Stored&) const = default;
};

std::vector<Stored> contents(const TokenTree& tree) {
  std::vector<Stored> stored;
  const int walked = avlWalk(tree, [&](const Token& token) {
    stored.push_back({token.key(), token.identity()});
    return 1;
  });
  EXPECT_EQ(walked, 1);
  return stored;
}

std::vector<int> keysOf(const TokenTree& tree) {
  std::vector<int> keys;
  for (const Stored& stored : contents(tree)) keys.push_back(stored.key);
  return keys;
}

// The height of the subtree (a leaf has height 1); `fault` is set to the first node whose
// balance is not its true height difference or is out of -1..+1.
int checkedHeight(const AvlNode<Token>* node, std::string& fault) {
  if (node == nullptr) return 0;
  const int left = checkedHeight(node->left, fault);
  const int right = checkedHeight(node->right, fault);
  if (fault.empty() && (node->balance != right - left || node->balance < -1 || node->balance > 1)) {
    fault = "node " + std::to_string(node->entry.key()) + " has balance " +
            std::to_string(node->balance) + " but its right subtree is " + std::to_string(right) +
            " high and its left " + std::to_string(left);
  }
  return std::max(left, right) + 1;
}

// Every balance true and in -1..+1, and the height no more than an AVL tree of that many
// entries can have: the fewest nodes of an AVL tree of height h are those of a Fibonacci tree,
// and h stays below 1.44 log2(n + 2).
testing::AssertionResult isBalanced(const TokenTree& tree) {
  std::string fault;
  const int height = checkedHeight(tree.root(), fault);
  if (!fault.empty()) return testing::AssertionFailure() << fault;
  const std::size_t count = avlCount(tree);
  std::size_t fewest = 0;
  for (std::size_t previous = 0, current = 0, h = 0; h < static_cast<std::size_t>(height); ++h) {
    fewest = h == 0 ? 1 : current + previous + 1;
    previous = current;
    current = fewest;
  }
  if (count < fewest) {
    return testing::AssertionFailure()
           << "height " << height << " needs at least " << fewest << " entries, has " << count;
  }
  if (height > 1.44 * std::log2(static_cast<double>(count) + 2)) {
    return testing::AssertionFailure() << "height " << height << " for " << count << " entries";
  }
  return testing::AssertionSuccess();
}

// The tree as text: a leaf is its key, an inner node "key(left,right)", an empty subtree "-".
std::string shapeOf(const AvlNode<Token>* node) {
  if (node == nullptr) return "-";
  const std::string key = std::to_string(node->entry.key());
  if (node->left == nullptr && node->right == nullptr) return key;
  return key + "(" + shapeOf(node->left) + "," + shapeOf(node->right) + ")";
}

struct NodeSnapshot {
  const void* node;
  const void* left;
  const void* right;
  int balance;
  int key;
  bool operator==(const NodeSnapshot&) const = default;
};

void snapshot(const AvlNode<Token>* node, std::vector<NodeSnapshot>& nodes) {
  if (node == nullptr) return;
  nodes.push_back({node, node->left, node->right, node->balance, node->entry.key()});
  snapshot(node->left, nodes);
  snapshot(node->right, nodes);
}

std::vector<NodeSnapshot> snapshotOf(const TokenTree& tree) {
  std::vector<NodeSnapshot> nodes;
  snapshot(tree.root(), nodes);
  return nodes;
}

// Fills the tree with the keys, each token's identity being its key.
void insertKeys(TokenTree& tree, const std::vector<int>& keys, ReleaseLog& releases) {
  for (int key : keys) avlInsert(tree, TokenOrder{}, Token(key, key), std::ref(releases));
}

std::vector<int> shuffledKeys(int count, unsigned seed) {
  std::vector<int> keys(static_cast<std::size_t>(count));
  std::iota(keys.begin(), keys.end(), 0);
  std::mt19937 random(seed);
  std::shuffle(keys.begin(), keys.end(), random);
  return keys;
}

TEST(AvlTreeTest, NodeIsTwoLinksABalanceAndTheEntry) {
  if constexpr (sizeof(void*) == 8) {
    static_assert(sizeof(DupeEntry) == 8);
    static_assert(sizeof(AvlNode<DupeEntry>) == 32);
    static_assert(sizeof(AvlNode<Token>) == 32);
  }
  static_assert(std::is_same_v<decltype(AvlNode<Token>::balance), std::int16_t>);
  AvlNode<Token> node{nullptr, nullptr, 0, Token(1, 1)};
  const auto* left = reinterpret_cast<const char*>(&node.left);
  const auto* right = reinterpret_cast<const char*>(&node.right);
  const auto* balance = reinterpret_cast<const char*>(&node.balance);
  const auto* entry = reinterpret_cast<const char*>(&node.entry);
  EXPECT_LT(left, right);
  EXPECT_LT(right, balance);
  EXPECT_LT(balance, entry);
}

TEST(AvlTreeTest, HandleOwnsItsNodesAndMovesButDoesNotCopy) {
  static_assert(!std::is_copy_constructible_v<TokenTree>);
  static_assert(!std::is_copy_assignable_v<TokenTree>);
  static_assert(std::is_nothrow_move_constructible_v<TokenTree>);
  static_assert(std::is_nothrow_move_assignable_v<TokenTree>);
  static_assert(!std::is_copy_constructible_v<Token>);

  ReleaseLog releases;
  TokenTree source;
  insertKeys(source, {5, 3, 8}, releases);
  TokenTree moved(std::move(source));
  EXPECT_EQ(keysOf(moved), (std::vector<int>{3, 5, 8}));
  EXPECT_EQ(avlCount(moved), 3u);
  EXPECT_EQ(avlCount(source), 0u);  // NOLINT(bugprone-use-after-move): a moved tree is empty
  EXPECT_EQ(source.root(), nullptr);

  TokenTree assigned;
  insertKeys(assigned, {1}, releases);
  assigned = std::move(moved);
  EXPECT_EQ(keysOf(assigned), (std::vector<int>{3, 5, 8}));
  EXPECT_EQ(avlCount(moved), 0u);  // NOLINT(bugprone-use-after-move)

  // The emptied source takes new entries like a fresh tree.
  insertKeys(source, {7}, releases);
  EXPECT_EQ(keysOf(source), (std::vector<int>{7}));
  EXPECT_EQ(releases.total(), 0u);  // moving and destroying call no release callback
}

// An entry that counts the live entries, so that an entry dropped without the release callback
// is seen to be destroyed.
class CountedEntry {
 public:
  CountedEntry(int key, int& live) : key_(key), live_(&live) { ++*live_; }
  CountedEntry(CountedEntry&& other) noexcept
      : key_(other.key_), live_(std::exchange(other.live_, nullptr)) {}
  CountedEntry& operator=(CountedEntry&& other) noexcept {
    if (this != &other) {
      if (live_ != nullptr) --*live_;
      key_ = other.key_;
      live_ = std::exchange(other.live_, nullptr);
    }
    return *this;
  }
  ~CountedEntry() {
    if (live_ != nullptr) --*live_;
  }
  int key() const { return key_; }

 private:
  int key_;
  int* live_;
};

int compareCounted(const CountedEntry& a, const CountedEntry& b) {
  return threeWay(a.key(), b.key());
}

TEST(AvlTreeTest, EntriesNotReleasedAreDestroyedWithTheTree) {
  int live = 0;
  {
    AvlTree<CountedEntry> tree;
    for (int key : shuffledKeys(50, 1)) avlInsert(tree, compareCounted, CountedEntry(key, live));
    EXPECT_EQ(live, 50);
  }
  EXPECT_EQ(live, 0);

  AvlTree<CountedEntry> tree;
  for (int key = 0; key < 10; ++key) avlInsert(tree, compareCounted, CountedEntry(key, live));
  AvlTree<CountedEntry> other;
  avlInsert(other, compareCounted, CountedEntry(100, live));
  tree = std::move(other);  // the ten entries go with the nodes they were in
  EXPECT_EQ(live, 1);
  avlInit(tree);
  EXPECT_EQ(live, 0);
  EXPECT_EQ(avlCount(tree), 0u);
  EXPECT_EQ(tree.root(), nullptr);
}

TEST(AvlTreeTest, OverloadsWithoutReleaseDestroyWhatTheyDrop) {
  int live = 0;
  AvlTree<CountedEntry> tree;
  avlInit(tree);
  for (int key = 0; key < 20; ++key) avlInsert(tree, compareCounted, CountedEntry(key, live));
  avlInsert(tree, compareCounted, CountedEntry(7, live));  // replaces the entry of key 7
  EXPECT_EQ(live, 20);
  EXPECT_EQ(avlCount(tree), 20u);

  const CountedEntry key3(3, live);
  EXPECT_TRUE(avlRemove(tree, compareCounted, key3));
  EXPECT_FALSE(avlRemove(tree, compareCounted, key3));
  EXPECT_EQ(live, 20);  // 19 in the tree and key3
  EXPECT_EQ(avlCount(tree), 19u);

  avlFree(tree);
  EXPECT_EQ(live, 1);
  EXPECT_EQ(avlCount(tree), 0u);
  EXPECT_EQ(tree.root(), nullptr);
}

// The tree's entries in walk order against the reference's, key and identity.
testing::AssertionResult holdsTheReference(const TokenTree& tree,
                                           const std::map<int, int>& reference) {
  if (avlCount(tree) != reference.size()) {
    return testing::AssertionFailure()
           << "count " << avlCount(tree) << ", reference holds " << reference.size();
  }
  auto expected = reference.begin();
  std::string fault;
  const int walked = avlWalk(tree, [&](const Token& token) {
    if (expected == reference.end()) {
      fault = "walk gave " + std::to_string(token.key()) + " past the reference's end";
    } else if (token.key() != expected->first || token.identity() != expected->second) {
      fault = "walk gave key " + std::to_string(token.key()) + " identity " +
              std::to_string(token.identity()) + " where the reference has key " +
              std::to_string(expected->first) + " identity " + std::to_string(expected->second);
    } else {
      ++expected;
      return 1;
    }
    return 0;
  });
  if (!fault.empty()) return testing::AssertionFailure() << fault;
  if (walked != 1 || expected != reference.end()) {
    return testing::AssertionFailure() << "walk ended early";
  }
  return isBalanced(tree);
}

struct RandomRun {
  unsigned seed;
  int keySpace;
  int operations;
};

void PrintTo(const RandomRun& run, std::ostream* out) {
  *out << "seed " << run.seed << ", " << run.keySpace << " keys, " << run.operations
       << " operations";
}

class AvlTreeRandomTest : public testing::TestWithParam<RandomRun> {};

// The tree against a std::map of key to the identity of the stored token, under long seeded
// sequences of inserts, removes and finds over a small key space, so that replacements and
// removals of present and absent keys are frequent. The share of inserts swings from block to
// block, so the tree fills up and drains again, down to empty for the small key spaces. After
// every operation: the same entries in the same order, true balances, an AVL height, and each
// replaced or removed entry released exactly then; at the end, avlFree having released the
// rest, every entry ever inserted released exactly once.
TEST_P(AvlTreeRandomTest, AgreesWithAReference) {
  const RandomRun run = GetParam();
  std::mt19937 random(run.seed);
  std::uniform_int_distribution<int> anyKey(0, run.keySpace - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  const int blockLength = std::max(64, 2 * run.keySpace);

  TokenTree tree;
  std::map<int, int> reference;  // key to the identity of the stored token
  ReleaseLog releases;
  std::size_t expectedReleases = 0;
  int identities = 0;
  bool emptiedByRemove = false;
  std::size_t largest = 0;

  for (int operation = 0; operation < run.operations; ++operation) {
    const int insertShare = (operation / blockLength) % 2 == 0 ? 70 : 10;
    const int roll = percent(random);
    const int key = anyKey(random);
    const auto present = reference.find(key);
    std::string what;
    if (roll < insertShare) {
      const int identity = identities++;
      what = "insert " + std::to_string(key);
      avlInsert(tree, TokenOrder{}, Token(key, identity), std::ref(releases));
      if (present != reference.end()) {
        ++expectedReleases;
        ASSERT_EQ(releases.count(present->second), 1) << what;
        present->second = identity;
      } else {
        reference.emplace(key, identity);
      }
    } else if (roll < 80) {
      what = "remove " + std::to_string(key);
      const bool removed = avlRemove(tree, TokenOrder{}, Probe{key}, std::ref(releases));
      ASSERT_EQ(removed, present != reference.end()) << what;
      if (removed) {
        ++expectedReleases;
        ASSERT_EQ(releases.count(present->second), 1) << what;
        reference.erase(present);
        emptiedByRemove = emptiedByRemove || reference.empty();
      }
    } else {
      what = "find " + std::to_string(key);
      const Token* found = avlFind(tree, TokenOrder{}, Probe{key});
      if (present == reference.end()) {
        ASSERT_EQ(found, nullptr) << what;
      } else {
        ASSERT_NE(found, nullptr) << what;
        ASSERT_EQ(found->identity(), present->second) << what;
      }
    }
    ASSERT_EQ(releases.total(), expectedReleases) << what;
    ASSERT_TRUE(holdsTheReference(tree, reference))
        << "after operation " << operation << ", " << what;
    largest = std::max(largest, reference.size());
  }
  // The sequence did what it was meant to: the tree filled most of the key space and, for the
  // small key spaces, was emptied by removals along the way.
  EXPECT_GT(largest, static_cast<std::size_t>(run.keySpace / 2));
  if (run.keySpace <= 16) {
    EXPECT_TRUE(emptiedByRemove);
  }

  avlFree(tree, std::ref(releases));
  EXPECT_EQ(avlCount(tree), 0u);
  EXPECT_EQ(tree.root(), nullptr);
  for (int identity = 0; identity < identities; ++identity) {
    ASSERT_EQ(releases.count(identity), 1) << "identity " << identity;
  }
  EXPECT_EQ(releases.total(), static_cast<std::size_t>(identities));
}

INSTANTIATE_TEST_SUITE_P(Seeds, AvlTreeRandomTest,
                         testing::Values(RandomRun{1, 4, 5000}, RandomRun{2, 16, 20000},
                                         RandomRun{3, 64, 40000}, RandomRun{4, 300, 30000},
                                         RandomRun{5, 1000, 10000}),
                         [](const testing::TestParamInfo<RandomRun>& run) {
                           return "seed" + std::to_string(run.param.seed) + "keys" +
                                  std::to_string(run.param.keySpace);
                         });

// Small trees whose every shape is known: the rotations of insertion and removal, and the
// in-order predecessor taking the place of a removed node with two children.
TEST(AvlTreeTest, InsertsAndRemovesIntoKnownShapes) {
  struct Case {
    std::vector<int> steps;  // a positive key is inserted, a negative one (its key minus 100)
                             // removed
    std::string shape;
  };
  const Case cases[] = {
      {{3, 2, 1}, "2(1,3)"},                                // single right rotation
      {{1, 2, 3}, "2(1,3)"},                                // single left rotation
      {{3, 1, 2}, "2(1,3)"},                                // left-right double rotation
      {{1, 3, 2}, "2(1,3)"},                                // right-left double rotation
      {{5, 3, 8, 2, 4, 1}, "3(2(1,-),5(4,8))"},             // the rotation is at the root
      {{5, 3, 8, 2, 4, 6, 9, 7}, "5(3(2,4),8(6(-,7),9))"},  // every balance on the way changes
      {{5, 3, 8, 2, 7}, "5(3(2,-),8(7,-))"},                // the growth stops at the root
      {{5, 3, 8, 2, 4, 9, 10}, "5(3(2,4),9(8,10))"},        // single rotation below the root
      {{5, 3, 8, 2, 4, 10, 9}, "5(3(2,4),9(8,10))"},        // double rotation below the root
      {{1, 2, -99}, "2"},                                   // a node with one child
      {{1, -99}, "-"},                                      // the last entry
      {{1, 2, -97}, "1(-,2)"},                              // an absent key changes nothing
      {{2, 1, 3, -98}, "1(-,3)"},  // the predecessor, not the successor, moves up
      {{4, 2, 6, 1, 3, 5, 7, -96}, "3(2(1,-),6(5,7))"},
      {{2, 1, 4, 3, 5, -99}, "4(2(-,3),5)"},  // single rotation about an even child
      {{3, 1, 5, 4, -99}, "4(3,5)"},          // double rotation after a removal
      {{3, 2, 5, 1, 4, 6, 7, -98, -97, -96}, "5(1,6(-,7))"},
      // Removing 12 unbalances 11, and the rotation there shortens the right side of the root,
      // which rotates too.
      {{8, 5, 11, 3, 7, 10, 12, 2, 4, 6, 9, 1, -88}, "5(3(2(1,-),4),8(7(6,-),10(9,11)))"},
  };
  for (const Case& c : cases) {
    ReleaseLog releases;
    TokenTree tree;
    std::string steps;
    for (int step : c.steps) {
      if (step > 0) {
        avlInsert(tree, TokenOrder{}, Token(step, step), std::ref(releases));
        steps += "+" + std::to_string(step) + " ";
      } else {
        avlRemove(tree, TokenOrder{}, Probe{step + 100}, std::ref(releases));
        steps += "-" + std::to_string(step + 100) + " ";
      }
    }
    SCOPED_TRACE(steps);
    EXPECT_EQ(shapeOf(tree.root()), c.shape);
    EXPECT_TRUE(isBalanced(tree));
  }
}

TEST(AvlTreeTest, RemovingANodeWithTwoChildrenKeepsItsNodeForThePredecessor) {
  ReleaseLog releases;
  TokenTree tree;
  insertKeys(tree, {20, 10, 30, 5, 15, 25, 35, 12}, releases);
  const AvlNode<Token>* root = tree.root();
  ASSERT_EQ(root->entry.key(), 20);
  EXPECT_TRUE(avlRemove(tree, TokenOrder{}, Probe{20}, std::ref(releases)));
  EXPECT_EQ(tree.root(), root);  // the same node now holds the predecessor's entry
  EXPECT_EQ(tree.root()->entry.key(), 15);
  EXPECT_EQ(tree.root()->entry.identity(), 15);
  EXPECT_EQ(releases.order(), std::vector<int>{20});
  EXPECT_EQ(shapeOf(tree.root()), "15(10(5,12),30(25,35))");
  EXPECT_TRUE(isBalanced(tree));
}

TEST(AvlTreeTest, ReplacingAnEqualEntryReleasesTheOldOneAndKeepsTheShape) {
  ReleaseLog releases;
  TokenTree tree;
  insertKeys(tree, shuffledKeys(100, 7), releases);
  const std::vector<NodeSnapshot> before = snapshotOf(tree);

  for (int key : {37, 0, 99, tree.root()->entry.key()}) {
    SCOPED_TRACE("key " + std::to_string(key));
    const int identity = 1000 + key;
    const std::size_t releasedBefore = releases.total();
    avlInsert(tree, TokenOrder{}, Token(key, identity), std::ref(releases));
    EXPECT_EQ(releases.total(), releasedBefore + 1);
    EXPECT_EQ(releases.count(key), 1);  // the old token, whose identity is its key
    EXPECT_EQ(releases.count(identity), 0);
    const Token* found = avlFind(tree, TokenOrder{}, Probe{key});
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->identity(), identity);
    EXPECT_EQ(avlCount(tree), 100u);
    EXPECT_EQ(snapshotOf(tree), before);
  }
}

TEST(AvlTreeTest, FindLooksUpByAKeyOfAnotherType) {
  ReleaseLog releases;
  TokenTree tree;
  EXPECT_EQ(avlFind(tree, TokenOrder{}, Probe{1}), nullptr);  // an empty tree
  insertKeys(tree, shuffledKeys(64, 3), releases);
  // Only the key-first argument order compiles with this comparison.
  const auto keyFirst = [](const Probe& key, const Token& stored) {
    return threeWay(key.key, stored.key());
  };
  for (int key = 0; key < 64; ++key) {
    const Token* found = avlFind(std::as_const(tree), keyFirst, Probe{key});
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(found->key(), key);
  }
  EXPECT_EQ(avlFind(tree, keyFirst, Probe{-1}), nullptr);
  EXPECT_EQ(avlFind(tree, keyFirst, Probe{64}), nullptr);
  // A tree that is not const gives the entry itself.
  Token* stored = avlFind(tree, keyFirst, Probe{10});
  ASSERT_NE(stored, nullptr);
  *stored = Token(10, 500);
  EXPECT_EQ(avlFind(tree, keyFirst, Probe{10})->identity(), 500);
}

TEST(AvlTreeTest, RemoveComparesTheStoredEntryFirst) {
  ReleaseLog releases;
  TokenTree tree;
  insertKeys(tree, shuffledKeys(64, 5), releases);
  // Only the stored-first argument order compiles with this comparison. It is also asymmetric
  // in what it means: it looks for the entry whose key is twice the probe, so a swapped order
  // could not match either.
  const auto storedFirst = [](const Token& stored, const Probe& half) {
    return threeWay(stored.key(), 2 * half.key);
  };
  for (int half : shuffledKeys(32, 6)) {
    EXPECT_TRUE(avlRemove(tree, storedFirst, Probe{half}, std::ref(releases))) << half;
    EXPECT_EQ(releases.count(2 * half), 1);  // a token's identity is its key
    ASSERT_TRUE(isBalanced(tree));
  }
  EXPECT_FALSE(avlRemove(tree, storedFirst, Probe{3}, std::ref(releases)));  // 6 is gone
  EXPECT_FALSE(avlRemove(tree, storedFirst, Probe{40}, std::ref(releases)));
  EXPECT_EQ(releases.total(), 32u);
  std::vector<int> odd;
  for (int key = 1; key < 64; key += 2) odd.push_back(key);
  EXPECT_EQ(keysOf(tree), odd);
  EXPECT_EQ(avlCount(tree), 32u);
}

TEST(AvlTreeTest, WalkVisitsInAscendingOrderAndStopsWhenTheVisitorGivesZero) {
  ReleaseLog releases;
  TokenTree tree;
  std::vector<int> visited;
  const auto stopAtOnce = [&](const Token& token) {
    visited.push_back(token.key());
    return 0;
  };
  EXPECT_EQ(avlWalk(tree, stopAtOnce), 1);  // an empty tree: nothing to visit, all visited
  EXPECT_TRUE(visited.empty());

  insertKeys(tree, shuffledKeys(10, 11), releases);
  struct Case {
    int stopAt;  // the key at which the visitor gives 0; -1: never
    int result;
    std::vector<int> visited;
  };
  const Case cases[] = {
      {-1, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {0, 0, {0}},
      {4, 0, {0, 1, 2, 3, 4}},
      {9, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("stop at " + std::to_string(c.stopAt));
    visited.clear();
    const int result = avlWalk(tree, [&](const Token& token) {
      visited.push_back(token.key());
      return token.key() == c.stopAt ? 0 : 1;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(visited, c.visited);

    visited.clear();  // a visitor that gives a bool
    const int boolResult = avlWalk(tree, [&](const Token& token) {
      visited.push_back(token.key());
      return token.key() != c.stopAt;
    });
    EXPECT_EQ(boolResult, c.result);
    EXPECT_EQ(visited, c.visited);
  }
  EXPECT_EQ(releases.total(), 0u);
}

TEST(AvlTreeTest, FreeReleasesChildrenBeforeTheirParent) {
  ReleaseLog releases;
  TokenTree tree;
  insertKeys(tree, shuffledKeys(200, 13), releases);
  std::map<int, int> parentOf;
  std::vector<const AvlNode<Token>*> pending{tree.root()};
  while (!pending.empty()) {
    const AvlNode<Token>* node = pending.back();
    pending.pop_back();
    for (const AvlNode<Token>* child : {node->left, node->right}) {
      if (child == nullptr) continue;
      parentOf[child->entry.key()] = node->entry.key();
      pending.push_back(child);
    }
  }
  ASSERT_EQ(parentOf.size(), 199u);

  avlFree(tree, std::ref(releases));
  EXPECT_EQ(avlCount(tree), 0u);
  EXPECT_EQ(tree.root(), nullptr);
  ASSERT_EQ(releases.total(), 200u);
  std::map<int, std::size_t> releasedAt;
  for (std::size_t position = 0; position < releases.order().size(); ++position) {
    releasedAt[releases.order()[position]] = position;
  }
  for (int key = 0; key < 200; ++key) EXPECT_EQ(releases.count(key), 1) << key;
  for (const auto& [child, parent] : parentOf) {
    EXPECT_LT(releasedAt[child], releasedAt[parent]) << child << " below " << parent;
  }

  // The freed handle is empty and takes entries again.
  avlInit(tree);
  insertKeys(tree, {1, 2}, releases);
  EXPECT_EQ(keysOf(tree), (std::vector<int>{1, 2}));
  EXPECT_EQ(releases.total(), 200u);
}

// A release callback in the manner of freeDupeEntry: a plain function that takes the entry and
// gives 1.
int releaseBox(std::unique_ptr<int>&& box) {
  std::unique_ptr<int> released(std::move(box));
  return 1;
}

TEST(AvlTreeTest, HoldsAStandardMoveOnlyType) {
  // std::unique_ptr brings namespace std into the lookup of the operations' names.
  using Box = std::unique_ptr<int>;
  const auto compareBoxes = [](const Box& a, const Box& b) { return threeWay(*a, *b); };
  AvlTree<Box> tree;
  for (int key : shuffledKeys(30, 17)) avlInsert(tree, compareBoxes, std::make_unique<int>(key));
  avlInsert(tree, compareBoxes, std::make_unique<int>(4), releaseBox);
  std::vector<int> released;
  const auto keepKey = [&](Box box) { released.push_back(*box); };
  const Box three = std::make_unique<int>(3);
  EXPECT_TRUE(avlRemove(tree, compareBoxes, three, keepKey));
  EXPECT_EQ(released, std::vector<int>{3});
  EXPECT_EQ(avlCount(tree), 29u);
  const Box* found = avlFind(tree, compareBoxes, std::make_unique<int>(4));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(**found, 4);
  int sum = 0;
  const auto addUp = [&](const Box& box) {
    sum += *box;
    return 1;
  };
  EXPECT_EQ(avlWalk(tree, addUp), 1);
  EXPECT_EQ(sum, 29 * 30 / 2 - 3);
  avlFree(tree, keepKey);
  EXPECT_EQ(released.size(), 30u);
  EXPECT_EQ(avlCount(tree), 0u);
}

}  // namespace
}  // namespace histsweep
