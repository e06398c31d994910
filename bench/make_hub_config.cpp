// Writes a hub configuration to standard output:
//   make_hub_config [links [echoAreas [linkWordsPerArea [dupeCheck [groups [dos]]]]]]
// dupeCheck is 1 (every area checks dupes, the default) or 0 (none does); groups 1 gives every
// link option groups and every area a group (default 0); dos 1 ends every line with CR LF
// (default 0).
#include <cstdlib>
#include <iostream>

#include "hub_config.h"

int main(int argc, char** argv) {
  histsweep::bench::HubShape shape;
  if (argc > 1) shape.links = std::atoi(argv[1]);
  if (argc > 2) shape.echoAreas = std::atoi(argv[2]);
  if (argc > 3) shape.linkWordsPerArea = std::atoi(argv[3]);
  if (argc > 4) shape.dupeCheck = std::atoi(argv[4]) != 0;
  if (argc > 5) shape.optionGroups = std::atoi(argv[5]) != 0;
  if (argc > 6) shape.dosLineEnds = std::atoi(argv[6]) != 0;
  if (shape.links < 1 || shape.echoAreas < 0 || shape.linkWordsPerArea < 0) {
    std::cerr << "usage: make_hub_config [links [echoAreas [linkWordsPerArea [dupeCheck [groups "
                 "[dos]]]]]]\n";
    return 2;
  }
  std::ios::sync_with_stdio(false);
  histsweep::bench::writeHubConfig(std::cout, shape);
  return 0;
}
