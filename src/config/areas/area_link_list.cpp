#include "config/areas/area_link_list.h"

#include <algorithm>
#include <iterator>

namespace histsweep {

void AreaLinkList::append(const AreaLink* first, const AreaLink* last) {
  if (entries_.empty()) entries_.reserve(static_cast<std::size_t>(last - first));
  std::transform(first, last, std::back_inserter(entries_), pack);
}

}  // namespace histsweep
