/*
 * Words the places searched for the configuration; unreadableVariableText joins the texts of the
 * other two functions into one clause without a line end.
 */
#include "config/tried_places.h"

#include "platform/host_path.h"
#include "platform/output.h"

namespace histsweep {

const char* placeFaultText(PlaceFault fault) {
  switch (fault) {
    case PlaceFault::unset:
      return "unset";
    case PlaceFault::missing:
      return "missing";
    case PlaceFault::directory:
      return "a directory";
    case PlaceFault::unreadable:
      return "unreadable";
  }
  return "unreadable";
}

std::string placeName(const TriedPlace& place) {
  // An unset variable has no path to convert, so its name bypasses hostPath.
  return oneLine(place.fault == PlaceFault::unset ? place.name : hostPath(place.name));
}

std::string unreadableVariableText(const TriedPlace& place) {
  return "NODESETUP names " + placeName(place) + ", which cannot be read (" +
         placeFaultText(place.fault) + ")";
}

}  // namespace histsweep
