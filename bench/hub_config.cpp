/*
 * Streams a made-up hub configuration as text, the links first and then the echo areas that name
 * them by address; the same shape gives the same text on every run.
 */
#include "hub_config.h"

#include <cstdint>

namespace histsweep::bench {

void writeHubConfig(std::ostream& out, const HubShape& shape) {
  const char* const end = shape.dosLineEnds ? "\r\n" : "\n";
  out << "# A hub: " << shape.links << " links, " << shape.echoAreas << " echo areas with "
      << shape.linkWordsPerArea << " link words each." << end << "name Benchmark Hub" << end
      << "address 2:5020/1" << end << "msgbasedir passthrough" << end;
  for (int i = 0; i < shape.links; ++i) {
    // Link 250 gets 2:6002/50; the area loop must split numbers the same way, or its link words
    // would name no declared link.
    out << "link Downlink " << i << end << "aka 2:" << 6000 + i / 100 << "/" << i % 100 << end
        << "password pw" << i % 1000 << end;
    if (shape.optionGroups) out << "optgrp A,B,C" << end;
  }
  std::uint32_t random = 12345;
  for (int area = 0; area < shape.echoAreas; ++area) {
    out << "echoarea BENCH.AREA." << area << " Passthrough -dupeCheck "
        << (shape.dupeCheck ? "move" : "off") << " -dupehistory 14";
    if (shape.optionGroups) out << " -g A";
    for (int word = 0; word < shape.linkWordsPerArea; ++word) {
      // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
      random = random * 1103515245u + 12345u;
      // The shift drops the low bits, which repeat after short periods. shape.links must not be
      // zero here, and an area may draw the same link twice.
      const int link = static_cast<int>((random >> 8) % static_cast<std::uint32_t>(shape.links));
      out << " 2:" << 6000 + link / 100 << "/" << link % 100;
      if (word % 5 == 0) out << " -r";
    }
    out << end;
  }
}

}  // namespace histsweep::bench
