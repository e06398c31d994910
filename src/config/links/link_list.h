// The configuration's links in definition order, with the index that finds them by address.
//
// A look-up (find, findPosition) gives the first link, in list order, whose aka equals the
// address: zone, net, node and point compared, the domain not. It answers by a hash look-up while
// the index is trusted and by walking the list otherwise; either way the answer is that of the
// list as it stands.
//
// The index is trusted until a member hands out a mutable reference or iterator to a link
// (non-const operator[], at, front, back, begin, end, emplace_back): an aka may change through
// it at any later time, so from then on every look-up walks the list. reindex() rebuilds the
// index from the akas as they are and trusts it again. A reference or iterator taken before
// reindex() must not change an aka afterwards; take a new one, which stops the trust again.
// Reading through a const LinkList (std::as_const(config.links)) leaves the trust alone.
//
// push_back, pop_back, erase and clear hand out no reference to a link: they keep a trusted index
// right and leave an untrusted one untrusted. The configuration reader appends and refines links
// through appendLink, lastForRefining and setLastAka, which keep the index trusted.
//
// The links lie in a deque: appending never moves a link, so the pointers that areas and routes
// hold stay valid. Removing follows std::deque: pop_back, clear and erase at either end
// invalidate pointers to the links removed only; erase in the middle invalidates pointers to
// every link. Either way the links after those removed move to lower positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

#include "config/links/address.h"
#include "config/links/link.h"
#include "config/links/link_index.h"

namespace histsweep {

class LinkList {
 public:
  using value_type = Link;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = Link&;
  using const_reference = const Link&;
  using iterator = std::deque<Link>::iterator;
  using const_iterator = std::deque<Link>::const_iterator;

  // What findPosition gives when no link has the address.
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  LinkList() = default;
  LinkList(const LinkList&) = delete;
  LinkList& operator=(const LinkList&) = delete;

  // Reading: the index stays as trusted as it was.
  std::size_t size() const { return links_.size(); }
  bool empty() const { return links_.empty(); }
  const Link& operator[](std::size_t position) const { return links_[position]; }
  const Link& at(std::size_t position) const { return links_.at(position); }  // out_of_range
  const Link& front() const { return links_.front(); }
  const Link& back() const { return links_.back(); }
  const_iterator begin() const { return links_.cbegin(); }
  const_iterator end() const { return links_.cend(); }
  const_iterator cbegin() const { return links_.cbegin(); }
  const_iterator cend() const { return links_.cend(); }

  // Mutable access: the index is no longer trusted (see above).
  Link& operator[](std::size_t position);
  Link& at(std::size_t position);  // std::out_of_range past the end
  Link& front();
  Link& back();
  iterator begin();
  iterator end();

  // Changes that hand out no reference: a trusted index stays trusted and right.
  void push_back(const Link& link);
  void push_back(Link&& link);
  // Removes the last link; the list is not empty.
  void pop_back();
  // Removes the link at `position` / the links of [first, last); gives the position after them.
  const_iterator erase(const_iterator position);
  const_iterator erase(const_iterator first, const_iterator last);
  void clear();

  // Appends a link made of `arguments` and gives it: the index is no longer trusted.
  template <typename... Arguments>
  Link& emplace_back(Arguments&&... arguments) {
    untrust();
    return links_.emplace_back(std::forward<Arguments>(arguments)...);
  }

  // The configuration reader's path, which keeps the index as trusted as it was.
  //
  // Appends a default link (aka 0:0/0) and indexes it. The caller fills in its other fields
  // through the reference but never its aka: setLastAka sets that.
  Link& appendLink();
  // The last link, for a statement that refines it without changing its aka; the list is not
  // empty.
  Link& lastForRefining();
  // Gives the last link the aka `aka` and keeps the index right; the list is not empty.
  void setLastAka(const Address& aka);

  // The first link whose aka equals `address`, or null.
  const Link* find(const Address& address) const;
  // The position of that link in the list, or npos.
  std::size_t findPosition(const Address& address) const;

  // Rebuilds the index from the akas as they are now and trusts it again.
  void reindex();
  // Whether look-ups are answered from the index rather than by walking the list.
  bool indexTrusted() const { return trusted_; }
  // Changes whenever the answer of a look-up, or a link's settings, may have changed: at every
  // member that changes the list or hands out a mutable reference, lastForRefining too. What a
  // reader remembers of the links holds while the generation stays the same; a reference that
  // appendLink or lastForRefining gave is for the statement at hand. A generation is unique in
  // the process: no other list, made before or after this one, ever has it, even at this one's
  // address once this one is gone.
  std::uint64_t generation() const { return generation_; }

 private:
  // Indexes the link just appended, when the index is trusted.
  void indexLast();
  // Rebuilds a trusted index from every link; an untrusted one is left as it is.
  void rebuildIfTrusted();

  // Stops trusting the index: a mutable reference is handed out.
  void untrust() {
    trusted_ = false;
    renew();
  }
  void renew() { generation_ = freshGeneration(); }
  static std::uint64_t freshGeneration();

  std::deque<Link> links_;
  LinkIndex index_;
  std::uint64_t generation_ = freshGeneration();
  // Positions are 32 bits: a list too long for them is never trusted and always walked.
  bool trusted_ = true;
};

}  // namespace histsweep
