// Prints what loading a configuration gives, one line a record: the outcome, every message, and
// every link and message or file area with its links, so that two builds of the reader can be
// compared on the same files (diff of their outputs).
//
//   config_records FILE...
//
// A link is named by its position in the list, an address by its position in the system's
// addresses; texts are printed with their absence told apart from their emptiness.
#include <cstdio>
#include <string>
#include <unordered_map>

#include "config/load_config.h"
#include "platform/output.h"
#include "platform/posix_host.h"

namespace histsweep {
namespace {

std::string text(const Text& value) { return value ? "\"" + *value + "\"" : std::string("-"); }

std::string flag(const std::optional<std::uint8_t>& value) {
  return value ? std::to_string(*value) : std::string("-");
}

// The position of every record of a list by its address, looked up for every entry that points
// into the list.
template <typename List>
std::unordered_map<const void*, long> positionsIn(const List& list) {
  std::unordered_map<const void*, long> positions;
  long position = 0;
  for (const auto& record : list) positions.emplace(&record, position++);
  return positions;
}

struct Positions {
  explicit Positions(const Config& config)
      : links(positionsIn(config.links)), addresses(positionsIn(config.addresses)) {}
  long of(const void* record, const std::unordered_map<const void*, long>& in) const {
    const auto found = in.find(record);
    return found == in.end() ? -1 : found->second;
  }
  long link(const Link* record) const { return of(record, links); }
  long address(const Address* record) const { return of(record, addresses); }

  std::unordered_map<const void*, long> links;
  std::unordered_map<const void*, long> addresses;
};

std::string linksOf(const Positions& positions, const AreaLinkList& links) {
  std::string out;
  for (const AreaLink entry : links) {
    out += " " + std::to_string(positions.link(entry.link)) + ":" + (entry.exportOn ? "e" : "-") +
           (entry.importOn ? "i" : "-") + (entry.mandatory ? "m" : "-");
  }
  return out;
}

void printArea(const Positions& positions, const char* kind, const Area& area) {
  std::printf(
      "%s %s file=%s desc=%s type=%u aka=%ld purge=%d max=%d dupeSize=%d dupeHistory=%d "
      "flags=%d%d%d%d%d%d%d%d%d dupeCheck=%d levels=%d/%d group=%s fperm=%u links:%s\n",
      kind, text(area.areaName).c_str(), text(area.fileName).c_str(),
      text(area.description).c_str(), area.msgBaseType, positions.address(area.useAka), area.purge,
      area.max, area.dupeSize, area.dupeHistory, area.keepUnread, area.killRead, area.tinySB,
      area.hide, area.noPause, area.mandatory, area.dosFile, area.ccOff, area.keepSB,
      static_cast<int>(area.dupeCheck), area.levelRead, area.levelWrite, text(area.group).c_str(),
      area.fperm, linksOf(positions, area.links).c_str());
}

void printRecords(const std::string& file) {
  CapturedOutput output;
  LoadedConfig loaded = loadConfig(posixHost(), output, file);
  std::printf("file %s outcome=%d\n", file.c_str(), static_cast<int>(loaded.outcome));
  std::printf("stdout:\n%s\nstderr:\n%s\n", output.standardOutput.c_str(),
              output.standardError.c_str());
  if (!loaded.config) return;
  const Config& config = *loaded.config;
  const Positions positions(config);
  for (const Link& link : config.links) {
    std::string groups;
    for (const std::string& group : link.optGrp) groups += " " + group;
    std::printf("link %s aka=%s ourAka=%ld export=%s import=%s mandatory=%s optGrp:%s\n",
                link.name.c_str(), formatAddress(link.aka).c_str(), positions.address(link.ourAka),
                flag(link.allowExport).c_str(), flag(link.allowImport).c_str(),
                flag(link.mandatory).c_str(), groups.c_str());
  }
  printArea(positions, "dupearea", config.dupeArea);
  printArea(positions, "badarea", config.BadArea);
  for (const Area& area : config.netMailAreas) printArea(positions, "netmail", area);
  for (const Area& area : config.echoAreas) printArea(positions, "echo", area);
  for (const Area& area : config.localAreas) printArea(positions, "local", area);
  for (const FileArea& area : config.fileAreas) {
    std::printf(
        "filearea %s path=%s desc=%s pass=%d noCRC=%d aka=%ld levels=%d/%d flags=%d%d%d "
        "group=%s links:%s\n",
        text(area.areaName).c_str(), text(area.pathName).c_str(), text(area.description).c_str(),
        area.passthrough, area.noCRC, positions.address(area.useAka), area.levelRead,
        area.levelWrite, area.manual, area.hide, area.noPause, text(area.group).c_str(),
        linksOf(positions, area.links).c_str());
  }
  for (const std::string& name : config.readFiles) std::printf("read %s\n", name.c_str());
}

}  // namespace
}  // namespace histsweep

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: config_records FILE...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) histsweep::printRecords(argv[i]);
  return 0;
}
