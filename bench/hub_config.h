// Hub-sized configurations for benchmarks: many links, many echo areas, many link words each.
#pragma once

#include <ostream>

namespace histsweep::bench {

struct HubShape {
  int links = 2000;
  int echoAreas = 100000;
  int linkWordsPerArea = 20;
  // Off writes "-dupeCheck off": the same words to read, and no dupe history to purge.
  bool dupeCheck = true;
};

// Writes a configuration of that shape: one own address, every link with an address and a
// password, and every echo area passthrough with its dupe checking and its link words.
void writeHubConfig(std::ostream& out, const HubShape& shape);

}  // namespace histsweep::bench
