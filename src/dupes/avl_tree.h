// The entry tree: a height-balanced (AVL) binary search tree that holds the entries of an area's
// dupe history in order.
//
// The tree never looks inside its entries. Every operation that compares takes the comparison,
// a callable giving a negative number, zero or a positive number; every operation that drops an
// entry hands it, as an rvalue, to the release callback given by the caller, exactly once. The
// overloads without a release callback simply destroy what they drop. The release callback
// must not throw.
//
// The tree owns its nodes. An entry is held by value in its node, so for an entry that is a
// handle of one pointer (a DupeEntry) a node is 32 bytes: two child pointers, the balance and
// the handle.
//
// Each node's balance is the height of its right subtree minus the height of its left subtree,
// always -1, 0 or +1, so the height of a tree of n entries is below 1.44 log2(n + 2) and every
// operation but the walk and the release of the whole tree costs O(log n) comparisons.
// Insertion and removal go down and back up along a path of links held on the stack, without
// recursion, so that they are inlined where they are called, comparison included; the walk and
// the release of the whole tree recurse once per level, which the height bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace histsweep {

template <typename Entry>
struct AvlNode {
  AvlNode* left;         // the subtree of smaller entries
  AvlNode* right;        // the subtree of larger entries
  std::int16_t balance;  // height of right minus height of left: -1, 0 or +1
  Entry entry;
};

namespace avl_nodes {

// The node-level algorithms behind the operations below. A function that changes a subtree
// takes the link to it (the parent's child pointer or the tree's root), which is where a
// rotation puts the subtree's new top.

// Restores a subtree whose left side is two levels taller than its right, by a single right
// rotation when the left child leans left or is even, by a double rotation when it leans right.
// True when the subtree came out one level lower than it was with the imbalance; false only
// for the single rotation about an even child, which can happen after a removal alone.
template <typename Entry>
bool rebalanceLeftHeavy(AvlNode<Entry>*& link) {
  AvlNode<Entry>* node = link;
  AvlNode<Entry>* left = node->left;
  if (left->balance <= 0) {
    node->left = left->right;
    left->right = node;
    link = left;
    if (left->balance == 0) {
      node->balance = -1;
      left->balance = +1;
      return false;
    }
    node->balance = 0;
    left->balance = 0;
    return true;
  }
  AvlNode<Entry>* middle = left->right;
  left->right = middle->left;
  node->left = middle->right;
  middle->left = left;
  middle->right = node;
  left->balance = middle->balance > 0 ? -1 : 0;
  node->balance = middle->balance < 0 ? +1 : 0;
  middle->balance = 0;
  link = middle;
  return true;
}

// The mirror image of rebalanceLeftHeavy.
template <typename Entry>
bool rebalanceRightHeavy(AvlNode<Entry>*& link) {
  AvlNode<Entry>* node = link;
  AvlNode<Entry>* right = node->right;
  if (right->balance >= 0) {
    node->right = right->left;
    right->left = node;
    link = right;
    if (right->balance == 0) {
      node->balance = +1;
      right->balance = -1;
      return false;
    }
    node->balance = 0;
    right->balance = 0;
    return true;
  }
  AvlNode<Entry>* middle = right->left;
  right->left = middle->right;
  node->right = middle->left;
  middle->left = node;
  middle->right = right;
  right->balance = middle->balance < 0 ? +1 : 0;
  node->balance = middle->balance > 0 ? -1 : 0;
  middle->balance = 0;
  link = middle;
  return true;
}

// The left subtree of *link has grown one level. True when *link has grown too.
template <typename Entry>
bool leftGrew(AvlNode<Entry>*& link) {
  AvlNode<Entry>* node = link;
  if (node->balance > 0) {
    node->balance = 0;
    return false;
  }
  if (node->balance == 0) {
    node->balance = -1;
    return true;
  }
  rebalanceLeftHeavy(link);  // back to the height it had before the insertion
  return false;
}

template <typename Entry>
bool rightGrew(AvlNode<Entry>*& link) {
  AvlNode<Entry>* node = link;
  if (node->balance < 0) {
    node->balance = 0;
    return false;
  }
  if (node->balance == 0) {
    node->balance = +1;
    return true;
  }
  rebalanceRightHeavy(link);
  return false;
}

// The left subtree of *link has shrunk one level. True when *link has shrunk too.
template <typename Entry>
bool leftShrank(AvlNode<Entry>*& link) {
  AvlNode<Entry>* node = link;
  if (node->balance < 0) {
    node->balance = 0;
    return true;
  }
  if (node->balance == 0) {
    node->balance = +1;
    return false;
  }
  return rebalanceRightHeavy(link);
}

template <typename Entry>
bool rightShrank(AvlNode<Entry>*& link) {
  AvlNode<Entry>* node = link;
  if (node->balance > 0) {
    node->balance = 0;
    return true;
  }
  if (node->balance == 0) {
    node->balance = -1;
    return false;
  }
  return rebalanceLeftHeavy(link);
}

// The links from the root down to a node, the root's first: each is the tree's root pointer or
// a child pointer of the node above. A node takes at least 24 bytes, so fewer than 2^60 of them
// fit in memory, and a tree of n nodes is under 1.44 log2(n + 2) levels high: no path of any
// tree is longer than 87 links.
template <typename Entry>
class AvlPath {
 public:
  static constexpr std::size_t kMaxLength = 88;

  void push(AvlNode<Entry>** link) { links_[length_++] = link; }
  bool empty() const { return length_ == 0; }
  AvlNode<Entry>** pop() { return links_[--length_]; }

 private:
  AvlNode<Entry>** links_[kMaxLength];
  std::size_t length_ = 0;
};

// Goes back up the path from the link to a subtree that has grown one level, updating the
// balances and rotating where a node would be two levels out of balance, until a subtree keeps
// its height.
template <typename Entry>
void afterGrowth(AvlPath<Entry>& path, AvlNode<Entry>** grown) {
  while (!path.empty()) {
    AvlNode<Entry>** link = path.pop();
    const bool taller = grown == &(*link)->left ? leftGrew(*link) : rightGrew(*link);
    if (!taller) return;
    grown = link;
  }
}

// The same for a subtree that has shrunk one level.
template <typename Entry>
void afterShrinking(AvlPath<Entry>& path, AvlNode<Entry>** shrunk) {
  while (!path.empty()) {
    AvlNode<Entry>** link = path.pop();
    const bool lower = shrunk == &(*link)->left ? leftShrank(*link) : rightShrank(*link);
    if (!lower) return;
    shrunk = link;
  }
}

// Stores `entry` in the tree at `root`, or, when an equal entry is there, hands the old one to
// `release` and puts `entry` in its node. True when a node was added.
template <typename Entry, typename Compare, typename Release>
bool insertEntry(AvlNode<Entry>*& root, Compare& compare, Entry& entry, Release& release) {
  AvlPath<Entry> path;
  AvlNode<Entry>** link = &root;
  while (AvlNode<Entry>* node = *link) {
    const auto order = compare(std::as_const(entry), std::as_const(node->entry));
    if (order == 0) {
      release(std::move(node->entry));
      node->entry = std::move(entry);
      return false;
    }
    path.push(link);
    link = order < 0 ? &node->left : &node->right;
  }
  *link = new AvlNode<Entry>{nullptr, nullptr, 0, std::move(entry)};
  afterGrowth(path, link);
  return true;
}

// Removes the entry of the tree at `root` for which compare(stored, key) is zero, handing it to
// `release`. True when there was one.
template <typename Entry, typename Compare, typename Key, typename Release>
bool removeEntry(AvlNode<Entry>*& root, Compare& compare, const Key& key, Release& release) {
  AvlPath<Entry> path;
  AvlNode<Entry>** link = &root;
  AvlNode<Entry>* node = nullptr;
  while (true) {
    node = *link;
    if (node == nullptr) return false;
    const auto order = compare(std::as_const(node->entry), key);
    if (order == 0) break;
    path.push(link);
    link = order > 0 ? &node->left : &node->right;
  }
  release(std::move(node->entry));
  if (node->left != nullptr && node->right != nullptr) {
    // The in-order predecessor's entry moves up here and its node goes instead.
    path.push(link);
    link = &node->left;
    while ((*link)->right != nullptr) {
      path.push(link);
      link = &(*link)->right;
    }
    AvlNode<Entry>* predecessor = *link;
    node->entry = std::move(predecessor->entry);
    node = predecessor;
  }
  *link = node->left != nullptr ? node->left : node->right;
  delete node;
  afterShrinking(path, link);
  return true;
}

// Visits the subtree's entries in ascending order; false as soon as the visitor gives 0.
template <typename Entry, typename Visitor>
bool walkEntries(const AvlNode<Entry>* node, Visitor& visitor) {
  if (node == nullptr) return true;
  if (!walkEntries<Entry>(node->left, visitor)) return false;
  if (!visitor(std::as_const(node->entry))) return false;
  return walkEntries<Entry>(node->right, visitor);
}

// Deletes the subtree, children before their parent, handing each entry to `release` first.
template <typename Entry, typename Release>
void freeNodes(AvlNode<Entry>* node, Release& release) {
  if (node == nullptr) return;
  freeNodes(node->left, release);
  freeNodes(node->right, release);
  release(std::move(node->entry));
  delete node;
}

// The release of the overloads without a callback: the entry is destroyed with its node.
struct DropEntry {
  template <typename Entry>
  void operator()(Entry&&) const noexcept {}
};

}  // namespace avl_nodes

// A tree handle: the root node, or none when the tree is empty, and the number of entries. It
// owns its nodes; destroying it, or assigning another tree to it, destroys the nodes still
// there with their entries, without any release callback. Movable (the source is left empty),
// not copyable.
template <typename Entry>
class AvlTree {
 public:
  using Node = AvlNode<Entry>;

  AvlTree() noexcept = default;
  AvlTree(const AvlTree&) = delete;
  AvlTree& operator=(const AvlTree&) = delete;
  AvlTree(AvlTree&& other) noexcept
      : root_(std::exchange(other.root_, nullptr)), count_(std::exchange(other.count_, 0)) {}
  AvlTree& operator=(AvlTree&& other) noexcept {
    if (this != &other) {
      destroyNodes();
      root_ = std::exchange(other.root_, nullptr);
      count_ = std::exchange(other.count_, 0);
    }
    return *this;
  }
  ~AvlTree() { destroyNodes(); }

  // The root node, null when the tree is empty: for code that looks at the tree's shape.
  const Node* root() const noexcept { return root_; }

  // Makes the handle empty and releases nothing. Meant for a fresh handle or one emptied by
  // avlFree; entries still held are destroyed without the release callback.
  friend void avlInit(AvlTree& tree) noexcept { tree.destroyNodes(); }

  // The stored entry for which compare(key, stored) is zero, or null. The key may be of another
  // type than the entries. The entry stays the tree's; changing what the comparison looks at
  // breaks the tree.
  template <typename Compare, typename Key>
  friend const Entry* avlFind(const AvlTree& tree, Compare&& compare, const Key& key) {
    const Node* node = tree.root_;
    while (node != nullptr) {
      const auto order = compare(key, std::as_const(node->entry));
      if (order == 0) return &node->entry;
      node = order < 0 ? node->left : node->right;
    }
    return nullptr;
  }
  template <typename Compare, typename Key>
  friend Entry* avlFind(AvlTree& tree, Compare&& compare, const Key& key) {
    return const_cast<Entry*>(avlFind(std::as_const(tree), compare, key));
  }

  // Stores `entry`. When an equal entry (compare(entry, stored) zero) is already there, the old
  // one is first handed to `release` and its node then holds `entry`; the shape stays as it was.
  template <typename Compare, typename Release>
  friend void avlInsert(AvlTree& tree, Compare&& compare, Entry entry, Release&& release) {
    if (avl_nodes::insertEntry(tree.root_, compare, entry, release)) ++tree.count_;
  }
  template <typename Compare>
  friend void avlInsert(AvlTree& tree, Compare&& compare, Entry entry) {
    avlInsert(tree, compare, std::move(entry), avl_nodes::DropEntry{});
  }

  // Removes the entry for which compare(stored, key) is zero (the stored entry first) and hands
  // it to `release`. True when one was removed, false when none matched. A node with two
  // children takes its in-order predecessor's entry and the predecessor's node goes instead.
  template <typename Compare, typename Key, typename Release>
  friend bool avlRemove(AvlTree& tree, Compare&& compare, const Key& key, Release&& release) {
    if (!avl_nodes::removeEntry(tree.root_, compare, key, release)) return false;
    --tree.count_;
    return true;
  }
  template <typename Compare, typename Key>
  friend bool avlRemove(AvlTree& tree, Compare&& compare, const Key& key) {
    return avlRemove(tree, compare, key, avl_nodes::DropEntry{});
  }

  // Gives each entry in ascending order to visitor(const Entry&), which gives an int or a bool.
  // Stops as soon as the visitor gives 0 (false) and then gives 0; gives 1 when every entry was
  // visited, as for an empty tree.
  template <typename Visitor>
  friend int avlWalk(const AvlTree& tree, Visitor&& visitor) {
    return avl_nodes::walkEntries<Entry>(tree.root_, visitor) ? 1 : 0;
  }

  // Releases every node, children before their parent, handing each entry to `release`. The
  // tree is empty afterwards and can be used again.
  template <typename Release>
  friend void avlFree(AvlTree& tree, Release&& release) {
    Node* root = std::exchange(tree.root_, nullptr);
    tree.count_ = 0;
    avl_nodes::freeNodes(root, release);
  }
  friend void avlFree(AvlTree& tree) noexcept { tree.destroyNodes(); }

  // The number of entries; O(1).
  friend std::size_t avlCount(const AvlTree& tree) noexcept { return tree.count_; }

 private:
  void destroyNodes() noexcept {
    avl_nodes::DropEntry drop;
    Node* root = std::exchange(root_, nullptr);
    count_ = 0;
    avl_nodes::freeNodes(root, drop);
  }

  Node* root_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace histsweep
