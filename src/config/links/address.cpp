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

// Reads a plain address, "zone:net/node" or "zone:net/node.point" with every component one or
// more decimal digits and nothing else, in one pass, and gives true; gives false, changing
// nothing, for any other text. Every address in a link list is of this form; the general rules
// below read such a text to the same components, wrapping alike.
bool readPlainAddress(std::string_view text, Address& address) {
  const char* const end = text.data() + text.size();
  // Reads the digits from `from` into one component; gives where they end. The value is kept
  // in a local until the end, since the text's characters might alias the components.
  auto digits = [end](const char* from, std::uint32_t& component) {
    std::uint32_t value = 0;
    for (; from != end; ++from) {
      const std::uint32_t digit =
          static_cast<std::uint32_t>(static_cast<unsigned char>(*from)) - '0';
      if (digit > 9) break;
      value = value * 10 + digit;
    }
    component = value;
    return from;
  };
  std::uint32_t components[4] = {0, 0, 0, 0};
  const char* start = text.data();
  const char* p = digits(start, components[0]);
  if (p == start || p == end || *p != ':') return false;
  start = p + 1;
  p = digits(start, components[1]);
  if (p == start || p == end || *p != '/') return false;
  start = p + 1;
  p = digits(start, components[2]);
  if (p == start) return false;
  if (p != end && *p == '.') {
    start = p + 1;
    p = digits(start, components[3]);
    if (p == start) return false;
  }
  if (p != end) return false;
  address.zone = static_cast<std::int32_t>(components[0]);
  address.net = static_cast<std::int32_t>(components[1]);
  address.node = static_cast<std::int32_t>(components[2]);
  address.point = static_cast<std::int32_t>(components[3]);
  return true;
}

}  // namespace

void parseAddress(std::optional<std::string_view> text, Address& address) {
  address.domain.reset();
  if (!text) return;
  const std::string_view t = *text;
  if (readPlainAddress(t, address)) return;
  if (t.find(':') == std::string_view::npos || t.find('/') == std::string_view::npos) return;

  std::size_t zoneEnd = t.find_first_of(": ");
  if (zoneEnd == std::string_view::npos) zoneEnd = t.size();
  if (zoneEnd > 0 && isDecimalDigit(t[0])) {
    if (t.find(' ', zoneEnd) != std::string_view::npos) return;
    address.zone = component(t.substr(0, zoneEnd));
  }
  std::size_t position = zoneEnd < t.size() ? zoneEnd + 1 : t.size();

  const std::size_t slash = t.find('/', position);
  if (slash != std::string_view::npos) {
    address.net = component(t.substr(position, slash - position));
    position = slash + 1;
  }

  std::size_t nodeEnd = t.find_first_of(".@", position);
  if (nodeEnd == std::string_view::npos) nodeEnd = t.size();
  address.node = component(t.substr(position, nodeEnd - position));

  if (nodeEnd < t.size() && t[nodeEnd] == '.') {
    const std::size_t pointStart = nodeEnd + 1;
    std::size_t pointEnd = t.find('@', pointStart);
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
