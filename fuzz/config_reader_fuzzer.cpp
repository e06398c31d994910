// Arbitrary bytes as the configuration, read with loadConfig from a host in memory. The input
// is cut at every line "#@file" into files: the first is "config", which loadConfig finds by
// its default name (NODESETUP is not set), the others "f1", "f2", ..., which the configuration
// can include or name. The host also holds the directories and the few plain files that the
// whole-program cases use, so that statements naming them are accepted.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/load_config.h"
#include "memory_host.h"
#include "platform/output.h"

namespace {

constexpr std::string_view kFileMarker = "\n#@file\n";

constexpr const char* kDirectories[] = {
    "bad",      "bbs",      "dupes",    "etc",       "fileareas", "files",    "files\\pass",
    "home",     "in",       "in\\list", "in\\local", "in\\prot",  "in\\temp", "inbound",
    "log",      "magic",    "msg",      "msgbase",   "nodelist",  "out",      "out\\temp",
    "out\\tic", "outbound", "pub",      "sema",
};

constexpr const char* kPlainFiles[] = {
    "arc.lst",      "areafix.hlp", "areas.log", "dupes.lst",     "file fix.hlp",
    "filefix.hlp",  "forward.lst", "in.tab",    "longnames.lst", "msgid.lst",
    "newareas.log", "out.tab",     "pass.lst",
};

[[noreturn]] void violation(const char* what) {
  std::fprintf(stderr, "config reader: %s\n", what);
  std::abort();
}

bool endsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  histsweep::fuzzing::MemoryHost host;
  for (const char* directory : kDirectories) host.addDirectory(directory);
  for (const char* file : kPlainFiles) host.addFile(file, "x\n");
  host.setEnvironment("HOME", "home");
  host.setNow(1700000000);

  std::size_t start = 0;
  for (int part = 0;; ++part) {
    const std::size_t marker = input.find(kFileMarker, start);
    const std::size_t end = marker == std::string_view::npos ? input.size() : marker;
    host.addFile(part == 0 ? "config" : "f" + std::to_string(part),
                 std::string(input.substr(start, end - start)));
    if (marker == std::string_view::npos) break;
    start = marker + kFileMarker.size();
  }

  histsweep::CapturedOutput output;
  const histsweep::LoadedConfig loaded = histsweep::loadConfig(host, output);
  switch (loaded.outcome) {
    case histsweep::LoadOutcome::loaded:
      if (loaded.config == nullptr) violation("loaded without a configuration");
      break;
    case histsweep::LoadOutcome::faulty:
      if (loaded.config != nullptr) violation("a faulty configuration was handed out");
      if (!endsWith(output.standardOutput, "Please correct above error(s) first!\n")) {
        violation("a faulty configuration without its closing message");
      }
      break;
    case histsweep::LoadOutcome::noConfigFile:
    case histsweep::LoadOutcome::cannotOpen:
    case histsweep::LoadOutcome::unreadableVariable:
      violation("the file \"config\" in memory was not read");
  }
  return 0;
}
