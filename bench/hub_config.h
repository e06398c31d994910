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
  // Every link gets "optgrp A,B,C" and every area "-g A" before its link words, as on a hub
  // whose links are restricted to groups.
  bool optionGroups = false;
  // Every line ends with a carriage return and a line feed, as a DOS file does.
  bool dosLineEnds = false;
};

// Writes a configuration of that shape: one own address, every link with an address and a
// password (and its option groups), and every echo area passthrough with its dupe checking (its
// group) and its link words.
void writeHubConfig(std::ostream& out, const HubShape& shape);

}  // namespace histsweep::bench
