#include "config/links/route_statements.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/ascii_text.h"
#include "config/links/link_options.h"
#include "config/lookups.h"

namespace histsweep {
namespace {

// The routing rule that a word names, in any case; nothing for any other word.
std::optional<RouteVia> routeViaNamed(std::string_view word) {
  if (equalsIgnoringAsciiCase(word, "host")) return RouteVia::host;
  if (equalsIgnoringAsciiCase(word, "hub")) return RouteVia::hub;
  if (equalsIgnoringAsciiCase(word, "boss")) return RouteVia::boss;
  if (equalsIgnoringAsciiCase(word, "noroute") || equalsIgnoringAsciiCase(word, "no-route")) {
    return RouteVia::noroute;
  }
  return std::nullopt;
}

// Applies an option word to `route`; false when the word is no option word.
bool applyOptionWord(std::string_view word, Route& route) {
  if (equalsIgnoringAsciiCase(word, "enc")) {
    route.enc = true;
  } else if (equalsIgnoringAsciiCase(word, "noenc")) {
    route.enc = false;
  } else if (const std::optional<Flavour> flavour = flavourNamed(word)) {
    route.flavour = *flavour;
  } else if (const std::optional<RouteVia> via = routeViaNamed(word)) {
    route.routeVia = *via;
  } else {
    return false;
  }
  return true;
}

// A target address or a pattern: a word beginning with a decimal digit, "*" or "?".
bool isAddressLike(std::string_view word) {
  return isDecimalDigit(word.front()) || word.front() == '*' || word.front() == '?';
}

// A pattern that names neither a point nor a wildcard covers the node itself.
std::string patternText(std::string_view word) {
  std::string pattern(word);
  if (pattern.find_first_of(".*") == std::string::npos) pattern += ".0";
  return pattern;
}

}  // namespace

int readRoutes(ReadState& state, Config& config, RestOfLine rest, std::vector<Route>& list) {
  if (!rest) return state.parameterMissing();
  std::optional<std::string_view> word = state.words.nextWord(kBlankOrTab);
  if (!word) return state.parameterMissing();

  int result = 0;
  // The record being built until the first pattern; from then on the record of the latest
  // pattern, the last of `list`. A new pattern's record copies it, pattern aside.
  Route first;
  Route* current = &first;
  for (; word; word = state.words.nextWord(kBlankOrTab)) {
    if (applyOptionWord(*word, *current) || !isAddressLike(*word)) continue;
    if (current->routeVia == RouteVia::none && current->target == nullptr) {
      current->target = findLinkByAddress(config, *word);
      if (current->target == nullptr) {
        state.output.print("Line %d: Link not found in Route statement!\n", state.lineNumber);
        result = 2;
      }
      continue;
    }
    Route next = *current;
    next.pattern = patternText(*word);
    list.push_back(std::move(next));
    current = &list.back();
  }
  return result;
}

int addRoute(ReadState& state, Config& config, RestOfLine rest) {
  return readRoutes(state, config, rest, config.routes);
}

int addRouteFile(ReadState& state, Config& config, RestOfLine rest) {
  return readRoutes(state, config, rest, config.routeFile);
}

int addRouteMail(ReadState& state, Config& config, RestOfLine rest) {
  return readRoutes(state, config, rest, config.routeMail);
}

}  // namespace histsweep
