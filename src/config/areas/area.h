// A message area: an echo, local or netmail area, or the dupe or bad area. All of them are
// declared by one grammar (areas/area_statements.h) and held in one record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/areas/area_link_list.h"
#include "config/links/address.h"
#include "config/links/link.h"

namespace histsweep {

// The message base types; "Passthrough" as the path gives passthrough.
constexpr std::uint32_t kMsgBaseMsg = 1;
constexpr std::uint32_t kMsgBaseSquish = 2;
constexpr std::uint32_t kMsgBasePassthrough = 4;
constexpr std::uint32_t kMsgBaseJam = 8;

// What the tosser does with a dupe; any value but off means dupe checking is on.
enum class DupeCheck : std::uint8_t { off = 0, move = 1, del = 2 };

struct Area {
  Text areaName;  // lower-cased
  Text fileName;  // as written; absent for a passthrough area
  Text description;
  std::uint32_t msgBaseType = 0;
  const Address* useAka = nullptr;  // in Config::addresses
  AreaLinkList links;
  std::int32_t purge = 0;
  std::int32_t max = 0;
  std::int32_t dupeSize = 0;
  std::int32_t dupeHistory = 0;  // the age limit of the dupe history, in days
  bool keepUnread = false;
  bool killRead = false;
  DupeCheck dupeCheck = DupeCheck::off;
  bool tinySB = false;
  bool hide = false;
  bool noPause = false;
  bool mandatory = false;
  bool dosFile = false;  // the dupe history is named after the file name, not the area name
  std::int32_t levelRead = 0;
  std::int32_t levelWrite = 0;
  Text group;
  bool ccOff = false;
  std::uint32_t fperm = 0;
  bool keepSB = false;
};

}  // namespace histsweep
