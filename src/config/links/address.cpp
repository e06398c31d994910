#include "config/links/address.h"

#include <cstdio>

#include "config/ascii_text.h"
#include "config/number_text.h"

namespace histsweep {
namespace {

// The decimal value of one component: white space skipped, a sign, digits; wraps modulo 2^32.
std::int32_t component(std::string_view part) {
  return static_cast<std::int32_t>(scanLeadingNumber(part, 10).value);
}

// The index of the first `a` or `b` at or after `from`, or npos. An address is a few
// characters long: a plain loop, where a library search would cost a call per character set.
std::size_t findEither(std::string_view t, std::size_t from, char a, char b) {
  for (std::size_t i = from; i < t.size(); ++i) {
    if (t[i] == a || t[i] == b) return i;
  }
  return std::string_view::npos;
}

std::size_t findChar(std::string_view t, std::size_t from, char c) {
  return findEither(t, from, c, c);
}

}  // namespace

void parseAddress(std::optional<std::string_view> text, Address& address) {
  address.domain.reset();
  if (!text) return;
  const std::string_view t = *text;
  if (findChar(t, 0, ':') == std::string_view::npos ||
      findChar(t, 0, '/') == std::string_view::npos)
    return;

  std::size_t zoneEnd = findEither(t, 0, ':', ' ');
  if (zoneEnd == std::string_view::npos) zoneEnd = t.size();
  if (zoneEnd > 0 && isDecimalDigit(t[0])) {
    if (findChar(t, zoneEnd, ' ') != std::string_view::npos) return;
    address.zone = component(t.substr(0, zoneEnd));
  }
  std::size_t position = zoneEnd < t.size() ? zoneEnd + 1 : t.size();

  const std::size_t slash = findChar(t, position, '/');
  if (slash != std::string_view::npos) {
    address.net = component(t.substr(position, slash - position));
    position = slash + 1;
  }

  std::size_t nodeEnd = findEither(t, position, '.', '@');
  if (nodeEnd == std::string_view::npos) nodeEnd = t.size();
  address.node = component(t.substr(position, nodeEnd - position));

  if (nodeEnd < t.size() && t[nodeEnd] == '.') {
    const std::size_t pointStart = nodeEnd + 1;
    std::size_t pointEnd = findChar(t, pointStart, '@');
    if (pointEnd == std::string_view::npos) pointEnd = t.size();
    address.point = component(t.substr(pointStart, pointEnd - pointStart));
  } else {
    address.point = 0;
  }
}

std::string formatAddress(const Address& address) {
  char text[48];
  const auto zone = static_cast<unsigned>(address.zone);
  const auto net = static_cast<unsigned>(address.net);
  const auto node = static_cast<unsigned>(address.node);
  const auto point = static_cast<unsigned>(address.point);
  if (point != 0) {
    std::snprintf(text, sizeof text, "%u:%u/%u.%u", zone, net, node, point);
  } else {
    std::snprintf(text, sizeof text, "%u:%u/%u", zone, net, node);
  }
  return text;
}

int compareAddresses(const Address& a, const Address& b) {
  return (a.zone != b.zone) + (a.net != b.net) + (a.node != b.node) + (a.point != b.point);
}

}  // namespace histsweep
