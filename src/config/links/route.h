// Routing rules: through which link, or by which rule, mail for a set of addresses leaves the
// system, and with which flavour. This system only reads them.
#pragma once

#include <cstdint>
#include <string>

#include "config/links/link.h"

namespace histsweep {

// A rule used instead of a target link.
enum class RouteVia : std::uint8_t { none = 0, host = 1, hub = 2, boss = 3, noroute = 4 };

struct Route {
  Flavour flavour = Flavour::normal;
  bool enc = false;
  const Link* target = nullptr;  // in Config::links; always set when routeVia is none
  RouteVia routeVia = RouteVia::none;
  std::string pattern;  // the address pattern the record covers
};

}  // namespace histsweep
