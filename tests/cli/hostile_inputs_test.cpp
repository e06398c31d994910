// Whole-program runs of histSweep on hostile inputs: garbage and NUL bytes as configuration,
// lines of 100 MB, a million lines, deep and odd includes, and dupe histories that lie about
// their contents or are not files at all. Every input is built here, in a scratch directory.
// Every run must end by itself (no signal, no sanitizer report) with exactly the expected
// messages and status, leave the files as they must be, and, where it matters, stay within a
// few times its input in memory.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_run.h"
#include "cli/purge_case.h"
#include "config/statement_dispatch.h"
#include "support/address_sanitizer.h"
#include "support/history_builder.h"
#include "support/reachable_dir.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;
constexpr std::uint64_t kHugeLine = 100 * kMebibyte;
const std::string kMissing = "<missing>";  // what readWholeFile gives for no file

const std::string kNoDirectoryWarnings =
    "Warning: No msgBaseDir specified in config file!\n"
    "Warning: No dupeHistoryDir specified in config file!\n";
const std::string kFaulty = "Please correct above error(s) first!\n";

// ---------------------------------------------------------------------------------------------
// Running the program: with a memory ceiling, and without root's privileges where a case asks.

// No run may take more than this, whatever the input: a runaway child fails its case instead of
// taking the machine's memory. Plain builds limit the address space; AddressSanitizer reserves
// terabytes of address space, so there the sanitizer itself enforces the limit.
constexpr std::uint64_t kMemoryCeiling = std::uint64_t{2} << 30;
const char* const kSanitizerCeiling = "hard_rss_limit_mb=2048:max_allocation_size_mb=1024";

struct RunOptions {
  std::map<std::string, std::string> environment;  // added to the base environment
  bool unprivileged = false;                       // run as "nobody" when the tests run as root
  unsigned timeoutSeconds = 30;
};

ProgramRun runMeasured(const std::string& workingDirectory, const RunOptions& options) {
  std::map<std::string, std::string> environment = baseEnvironment();
  for (const auto& [name, value] : options.environment) environment[name] = value;
  if (kAddressSanitizer) {
    std::string& sanitizer = environment["ASAN_OPTIONS"];
    sanitizer += (sanitizer.empty() ? "" : ":") + std::string(kSanitizerCeiling);
  }
  Launch launch;
  launch.timeoutSeconds = options.timeoutSeconds;
  launch.addressSpaceLimit = kAddressSanitizer ? 0 : kMemoryCeiling;
  launch.unprivileged = options.unprivileged;
  return runProgram(HISTSWEEP_BINARY, {}, workingDirectory, environment, launch);
}

// A child's peak includes what it shared with this process until it started the program, so
// a case's run is measured against a run of the same program on an empty configuration, made
// just before it by this same process.
std::uint64_t baselinePeak() {
  TempDir dir;
  dir.write("config", "");
  return runMeasured(dir.path(), RunOptions{}).peakBytes;
}

// Reading a configuration holds its text, a line and the statement's copies of it; a purge
// holds its buffers. AddressSanitizer keeps freed memory out of use for a while (its
// quarantine, 256 MiB by default), which is allowed for on top.
constexpr std::uint64_t kMemoryFactor = 4;
constexpr std::uint64_t kMemorySlack = 16 * kMebibyte;
constexpr std::uint64_t kSanitizerQuarantine = 256 * kMebibyte;

std::uint64_t memoryLimit(std::uint64_t baseline, std::uint64_t inputBytes) {
  return baseline + kMemoryFactor * inputBytes + kMemorySlack +
         (kAddressSanitizer ? kSanitizerQuarantine : 0);
}

// ---------------------------------------------------------------------------------------------
// The inputs of one case and what the run must do with them.

struct Outcome {
  // Made after the run: some outputs are large, and this process stays small while the child
  // runs.
  std::function<std::string()> standardOutput;
  ::testing::Matcher<const std::string&> standardError = std::string();
  int status = 0;
  std::map<std::string, std::string> files;   // path in the scratch directory -> exact bytes
  std::vector<std::string> emptyDirectories;  // still there, still empty
  std::optional<std::uint64_t> inputBytes;    // when set, the peak memory is checked
};

struct Prepared {
  RunOptions run;
  Outcome outcome;
};

std::function<std::string()> exactly(std::string expected) {
  return [expected = std::move(expected)] { return expected; };
}

// The scratch directory of a case, and the clock its histories are made against.
struct Inputs {
  Inputs() { dir.makeDirectory("dupes"); }
  ReachableDir dir;  // some cases run the program as "nobody" on it
  std::uint32_t now = static_cast<std::uint32_t>(std::time(nullptr));
  std::uint32_t old() const { return now - 30 * kDay; }
  std::uint32_t young() const { return now - kDay; }
};

struct HostileCase {
  const char* name;
  Prepared (*build)(Inputs& in);
};

void PrintTo(const HostileCase& hostile, std::ostream* out) { *out << hostile.name; }

// Writes a file too large to be built in memory: `head`, `count` times `byte`, then `tail`.
void writeLarge(const std::string& path, const std::string& head, char byte, std::uint64_t count,
                const std::string& tail) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  const std::string block(kMebibyte, byte);
  for (std::uint64_t left = count; left > 0;) {
    const std::uint64_t piece = std::min<std::uint64_t>(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(piece));
    left -= piece;
  }
  out << tail;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::uint64_t sizeOf(const Inputs& in, const std::string& name) {
  return static_cast<std::uint64_t>(fs::file_size(in.dir.file(name)));
}

// Writes the files of the area whose files are named `part` (history, and index unless
// absent), and expects them to hold `history` and `index` afterwards.
void areaFiles(Inputs& in, Prepared& setup, const std::string& part,
               const std::optional<std::string>& history, const std::optional<std::string>& index,
               const std::string& historyAfter, const std::string& indexAfter) {
  const std::string path = "dupes/" + part + ".dup";
  if (history) in.dir.write(path, *history);
  if (index) in.dir.write(path + ".index", *index);
  setup.outcome.files[path] = historyAfter;
  setup.outcome.files[path + ".index"] = indexAfter;
}

// An area whose old pack is dropped, so that a case shows the areas after a failed one purged.
void goodArea(Inputs& in, Prepared& setup, std::string& config) {
  const HistoryBuilder history = oldThenYoung(in.now);
  const auto [historyAfter, indexAfter] = keptPacks(history, {1});
  config += areaLine("Good");
  areaFiles(in, setup, "good", history.history(), history.index(), historyAfter, indexAfter);
}

// A case where the area `part` fails with `error` and everything stays as it was, followed by
// an area that is purged. `history` and `index` are written unless absent.
Prepared failedArea(Inputs& in, const std::string& part, const std::optional<std::string>& history,
                    const std::optional<std::string>& index, const std::string& error) {
  Prepared setup;
  std::string config = kConfigHead + areaLine(part);
  areaFiles(in, setup, part, history, index, history.value_or(kMissing), index.value_or(kMissing));
  goodArea(in, setup, config);
  in.dir.write("config", config);
  setup.outcome.standardOutput = exactly(kBanner + part + "\ngood\n");
  setup.outcome.standardError = "Could not purge the dupe history of " + part + ": " + error + "\n";
  setup.outcome.status = 1;
  return setup;
}

// ---------------------------------------------------------------------------------------------
// A model of the line rules, for configurations of random bytes: what histSweep reports when
// no line begins with a keyword.

std::string preparedLine(std::string line) {
  line.resize(std::min(line.find('\0'), line.size()));
  line.erase(0, std::min(line.find_first_not_of(" \t\xFE"), line.size()));
  const std::size_t last = line.find_last_not_of(" \t\n\v\f\r");
  line.resize(last == std::string::npos ? std::min<std::size_t>(line.size(), 1) : last + 1);
  if (!line.empty() && line[0] == '#') return "";
  const std::size_t hash = line.find('#');
  if (hash != std::string::npos && hash > 0 && line[hash - 1] == ' ') line.resize(hash);
  return line;
}

std::string unrecognizedLines(const std::string& raw) {
  std::string dosText;
  for (char c : raw) {
    if (c == '\x1A') break;
    if (c != '\r') dosText += c;
  }
  std::string report;
  int lineNumber = 1;
  for (std::size_t start = 0; start < dosText.size(); ++lineNumber) {
    const std::size_t end = std::min(dosText.find('\n', start), dosText.size());
    const std::string line = preparedLine(dosText.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    const std::string word = line.substr(0, line.find_first_of(" \t"));
    if (findKeyword(word) != nullptr) {
      ADD_FAILURE() << "line " << lineNumber << " of the random bytes begins with the keyword "
                    << word << "; choose another seed";
    }
    report += "Unrecognized line(" + std::to_string(lineNumber) + "): " + line + "\n";
  }
  return report;
}

std::string randomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 generator(seed);  // its sequence is the same everywhere
  std::string bytes;
  while (bytes.size() < count) {
    const std::uint32_t value = generator();
    for (int shift = 0; shift < 32 && bytes.size() < count; shift += 8) {
      bytes.push_back(static_cast<char>(value >> shift));
    }
  }
  return bytes;
}

constexpr std::uint32_t kSeed = 20251222;

// ---------------------------------------------------------------------------------------------
// The cases.

// Random bytes: a byte 26 soon ends the text; everything before it is lines of garbage.
Prepared randomBytesConfig(Inputs& in) {
  const std::string garbage = randomBytes(256 * 1024, kSeed);
  in.dir.write("config", garbage);
  Prepared setup;
  setup.outcome.standardOutput = [garbage] {
    return kBanner + unrecognizedLines(garbage) + kNoDirectoryWarnings;
  };
  return setup;
}

// A megabyte of random bytes without a byte 26, so that all of it is read.
Prepared randomBytesToTheEnd(Inputs& in) {
  std::string garbage = randomBytes(kMebibyte, kSeed + 1);
  std::replace(garbage.begin(), garbage.end(), '\x1A', '\x1B');
  in.dir.write("config", garbage);
  Prepared setup;
  setup.outcome.standardOutput = [garbage] {
    return kBanner + unrecognizedLines(garbage) + kNoDirectoryWarnings;
  };
  return setup;
}

// A NUL ends the text of its line; the bytes after it on that line are never seen, and the
// following lines keep their numbers. Were the hidden bytes read, line 2 would name a missing
// directory and line 7 would drop every pack.
Prepared nulBytesInLines(Inputs& in) {
  using namespace std::string_literals;
  const std::string longLine(100, 'z');
  const std::string lines[] = {
      "msgbasedir passthrough",
      "dupehistorydir dupes\0 words the path must not get"s,
      "frob\0 hidden"s,
      "\0name Hidden"s,
      longLine + "\0tail"s,
      "defarcmailsize 12\0x"s,
      "echoarea Nul.Area Passthrough -dupeCheck move -dupehistory 7\0 -dupehistory 0"s,
      "frob last",
  };
  std::string config;
  for (const std::string& line : lines) config += line + "\n";
  in.dir.write("config", config);
  Prepared setup;
  const HistoryBuilder history = oldThenYoung(in.now);
  const auto [historyAfter, indexAfter] = keptPacks(history, {1});
  areaFiles(in, setup, "nul.area", history.history(), history.index(), historyAfter, indexAfter);
  setup.outcome.standardOutput =
      exactly(kBanner + "Unrecognized line(3): frob\n" + "Unrecognized line(5): " + longLine +
              "\n" + "Unrecognized line(8): frob last\nnul.area\n");
  return setup;
}

// After NUL bytes, a faulty statement is reported with its own line number.
Prepared nulBytesBeforeAFault(Inputs& in) {
  using namespace std::string_literals;
  in.dir.write("config", "\0\0\0\n# \0 comment\nversion\0 1.2\nfrob\0\n"s);
  Prepared setup;
  setup.outcome.standardOutput =
      exactly(kBanner +
              "Line 3: There is a version number missing after version!\n"
              "Error 1 (line 3): version\n"
              "Unrecognized line(4): frob\n" +
              kFaulty);
  setup.outcome.status = 1;
  return setup;
}

// A line of 100 MB that begins with `start` and goes on with `fill`; the statement after it
// is read as the fourth line.
Prepared hugeLine(Inputs& in, const std::string& start, char fill, const std::string& after) {
  writeLarge(in.dir.file("config"), kConfigHead + start, fill, kHugeLine, "\n" + after + "\n");
  Prepared setup;
  setup.run.timeoutSeconds = 120;
  setup.outcome.standardOutput = exactly(kBanner + "Unrecognized line(4): " + after + "\n");
  setup.outcome.inputBytes = sizeOf(in, "config");
  return setup;
}

Prepared hugeNameLine(Inputs& in) { return hugeLine(in, "name ", 'x', "frob after the long line"); }
Prepared hugeCommentLine(Inputs& in) {
  return hugeLine(in, "# ", 'c', "frob after the long comment");
}

// Each file includes the next, 10,000 deep; the deepest includes the main file again. Line
// numbers are those of each file, and come back after each include.
Prepared nestedIncludes(Inputs& in) {
  constexpr int kDepth = 10000;
  constexpr int kFaultyLevel = 5000;
  in.dir.write("config", kConfigHead + "include inc/1\nfrob after the includes\n");
  for (int level = 1; level <= kDepth; ++level) {
    std::string file = "# level " + std::to_string(level) + "\n";
    file += level < kDepth ? "include inc/" + std::to_string(level + 1) + "\n"
                           : "include config\nfrob deepest\n";
    if (level == kFaultyLevel) file += "defarcmailsize 10k\n";
    in.dir.write("inc/" + std::to_string(level), file);
  }
  Prepared setup;
  setup.outcome.standardOutput =
      exactly(kBanner +
              "Line 2: WARNING: recursive include of file config detected and fixed!\n"
              "Unrecognized line(3): frob deepest\n"
              "Line 3: Error in number representation : 10k . k!\n"
              "Error 1 (line 3): defarcmailsize 10k\n"
              "Unrecognized line(4): frob after the includes\n" +
              kFaulty);
  // Each message of an included file names it, the line number counting in it.
  setup.outcome.standardError = std::string(
      "Line 2 above is a line of the included file inc/10000\n"
      "Line 3 above is a line of the included file inc/10000\n"
      "Line 3 above is a line of the included file inc/5000\n");
  setup.outcome.status = 1;
  return setup;
}

Prepared includeOfADirectory(Inputs& in) {
  in.dir.makeDirectory("inc");
  in.dir.write("config", kConfigHead + "include inc\n");
  Prepared setup;
  setup.outcome.standardOutput = exactly(kBanner + "Error 1 (line 3): include inc\n" + kFaulty);
  setup.outcome.standardError =
      std::string("Could not open inc, included at line 3 of config: Is a directory\n");
  setup.outcome.status = 1;
  setup.outcome.emptyDirectories = {"inc"};
  return setup;
}

// A FIFO that nobody writes reads as an empty file; the run goes on past it.
Prepared includeOfAFifo(Inputs& in) {
  if (::mkfifo(in.dir.file("pipe").c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
  Prepared setup;
  const HistoryBuilder history = oldThenYoung(in.now);
  const auto [historyAfter, indexAfter] = keptPacks(history, {1});
  areaFiles(in, setup, "after.pipe", history.history(), history.index(), historyAfter, indexAfter);
  in.dir.write("config", kConfigHead + "include pipe\n" + areaLine("After.Pipe"));
  setup.outcome.standardOutput = exactly(kBanner + "after.pipe\n");
  return setup;
}

Prepared configurationIsAFifo(Inputs& in) {
  if (::mkfifo(in.dir.file("pipe").c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
  Prepared setup;
  setup.run.environment["NODESETUP"] = "pipe";
  setup.outcome.standardOutput = exactly(kBanner + kNoDirectoryWarnings);
  return setup;
}

// A device that never ends cannot be read as a configuration file.
Prepared includeOfAnEndlessDevice(Inputs& in) {
  in.dir.write("config", kConfigHead + "include /dev/zero\n");
  Prepared setup;
  setup.outcome.standardOutput =
      exactly(kBanner + "Error 1 (line 3): include /dev/zero\n" + kFaulty);
  setup.outcome.standardError =
      std::string("Could not open /dev/zero, included at line 3 of config: not a file or a pipe\n");
  setup.outcome.status = 1;
  setup.outcome.inputBytes = sizeOf(in, "config");
  return setup;
}

// 1,000,000 lines: blank lines, comments, statements and unknown words in turn, and on the
// last line an area, which is purged.
Prepared aMillionLines(Inputs& in) {
  constexpr int kLines = 1000000;
  constexpr int kFirstCycledLine = 3;
  {
    std::ofstream config(in.dir.file("config"), std::ios::binary | std::ios::trunc);
    config << kConfigHead;
    for (int line = kFirstCycledLine; line < kLines; ++line) {
      switch (line % 4) {
        case 0:
          config << '\n';
          break;
        case 1:
          config << "# comment " << line << '\n';
          break;
        case 2:
          config << "name Node " << line << '\n';
          break;
        default:
          config << "frob " << line << '\n';
      }
    }
    config << areaLine("Last.Area");
    if (!config) throw std::runtime_error("cannot write the configuration");
  }
  Prepared setup;
  const HistoryBuilder history = oldThenYoung(in.now);
  const auto [historyAfter, indexAfter] = keptPacks(history, {1});
  areaFiles(in, setup, "last.area", history.history(), history.index(), historyAfter, indexAfter);
  setup.run.timeoutSeconds = 120;
  setup.outcome.standardOutput = [] {
    std::string expected = kBanner;
    for (int line = kFirstCycledLine; line < kLines; ++line) {
      if (line % 4 == 3) {
        expected +=
            "Unrecognized line(" + std::to_string(line) + "): frob " + std::to_string(line) + "\n";
      }
    }
    return expected + "last.area\n";
  };
  setup.outcome.inputBytes = sizeOf(in, "config");
  return setup;
}

// Header and pack counts far beyond what the file holds: the end of the file ends the packs.
// "promises" ends with a young pack that claims 4294967295 entries and holds two;
// "promises.old" ends with an old one.
Prepared countsPromiseMore(Inputs& in) {
  const std::string twoEntries =
      entryBytes({"a", "b", "c", "1@2"}) + entryBytes({"d", "", "e", {}});
  HistoryBuilder promises;
  promises.packCount(0xFFFFFFFF)
      .packOfSize(in.old(), 3)
      .rawPack(0xFFFFFFFF, in.young(), twoEntries);
  HistoryBuilder promisesOld;
  promisesOld.packCount(1000000)
      .packOfSize(in.young(), 2)
      .rawPack(0xFFFFFFFF, in.old(), twoEntries);
  Prepared setup;
  const auto [promisesAfter, promisesIndex] = keptPacks(promises, {1});
  areaFiles(in, setup, "promises", promises.history(), promises.index(), promisesAfter,
            promisesIndex);
  const auto [oldAfter, oldIndex] = keptPacks(promisesOld, {0});
  areaFiles(in, setup, "promises.old", promisesOld.history(), promisesOld.index(), oldAfter,
            oldIndex);
  in.dir.write("config", kConfigHead + areaLine("Promises") + areaLine("Promises.Old"));
  setup.outcome.standardOutput = exactly(kBanner + "promises\npromises.old\n");
  setup.outcome.inputBytes = promises.history().size() + promisesOld.history().size();
  return setup;
}

Prepared historyOfZeroBytes(Inputs& in) {
  return failedArea(in, "empty", "", indexBytes({12}),
                    "dupes/empty.dup: shorter than a dupe history header");
}

Prepared headerSizeBeyondTheEnd(Inputs& in) {
  const HistoryBuilder history = oldThenYoung(in.now);
  std::string bytes = history.history();
  bytes[0] = '\xFF';
  bytes[1] = '\xFF';
  return failedArea(in, "wide", bytes, history.index(),
                    "dupes/wide.dup: header size 65535 is beyond the end of the file");
}

// A writer that died in the middle of a pack header left five bytes of it; they are dropped.
Prepared packHeaderCutShort(Inputs& in) {
  HistoryBuilder history = oldThenYoung(in.now);
  const std::string torn = history.history() + std::string("\x01\x00\x00\x00\x04", 5);
  Prepared setup;
  const auto [historyAfter, indexAfter] = keptPacks(history, {1});
  areaFiles(
      in, setup, "torn", torn,
      indexBytes({12, history.offsets()[1], static_cast<std::uint32_t>(history.history().size())}),
      historyAfter, indexAfter);
  in.dir.write("config", kConfigHead + areaLine("Torn"));
  setup.outcome.standardOutput = exactly(kBanner + "torn\n");
  return setup;
}

// Indexes of 3 and 0 bytes, and one whose offsets lie beyond the file: the packs are where
// their entries put them, and the new index lists them.
Prepared indexesThatDoNotListThePacks(Inputs& in) {
  Prepared setup;
  std::string config = kConfigHead;
  const std::pair<const char*, std::string> indexes[] = {
      {"three.bytes", std::string("\x0C\x00\x00", 3)},
      {"zero.bytes", ""},
      {"beyond", indexBytes({12, 0xFFFFFFF0, 7})},
  };
  for (const auto& [part, index] : indexes) {
    const HistoryBuilder history = oldThenYoung(in.now);
    const auto [historyAfter, indexAfter] = keptPacks(history, {1});
    areaFiles(in, setup, part, history.history(), index, historyAfter, indexAfter);
    config += areaLine(part);
  }
  in.dir.write("config", config);
  setup.outcome.standardOutput = exactly(kBanner + "three.bytes\nzero.bytes\nbeyond\n");
  return setup;
}

Prepared dupeDirectoryIsAFile(Inputs& in) {
  fs::remove(in.dir.file("dupes"));
  in.dir.write("dupes", "not a directory\n");
  in.dir.write("config", kConfigHead + areaLine("Area"));
  Prepared setup;
  setup.outcome.standardOutput = exactly(kBanner +
                                         "Line 2: Path dupes\\ not found!\n"
                                         "Error 1 (line 2): dupehistorydir dupes\n" +
                                         kFaulty);
  setup.outcome.status = 1;
  setup.outcome.files["dupes"] = "not a directory\n";
  return setup;
}

// Only A to Z are lower-cased in a file name; the other bytes stay as they are. The names
// that a lower-casing of the non-ASCII letters would give are left alone.
Prepared areaNamesWithHighBytes(Inputs& in) {
  const std::string utf8 = "\303\211CHO.\303\234ber.AREA";       // "ÉCHO.Über.AREA" in UTF-8
  const std::string utf8Part = "\303\211cho.\303\234ber.area";   // "Écho.Über.area"
  const std::string utf8Decoy = "\303\251cho.\303\274ber.area";  // "écho.über.area"
  const std::string latin1 = "R\311SUM\311.\326L";               // "RÉSUMÉ.ÖL" in Latin-1
  const std::string latin1Part = "r\311sum\311.\326l";           // "rÉsumÉ.Öl"
  const std::string latin1Decoy = "r\351sum\351.\366l";          // "résumé.öl"
  Prepared setup;
  for (const std::string& part : {utf8Part, latin1Part}) {
    const HistoryBuilder history = oldThenYoung(in.now);
    const auto [historyAfter, indexAfter] = keptPacks(history, {1});
    areaFiles(in, setup, part, history.history(), history.index(), historyAfter, indexAfter);
  }
  for (const std::string& decoy : {utf8Decoy, latin1Decoy}) {
    const HistoryBuilder history = oldThenYoung(in.now);
    areaFiles(in, setup, decoy, history.history(), history.index(), history.history(),
              history.index());
  }
  in.dir.write("config", kConfigHead + areaLine(utf8) + areaLine(latin1));
  setup.outcome.standardOutput = exactly(kBanner + utf8Part + "\n" + latin1Part + "\n");
  return setup;
}

// An area name cannot lead a history out of the dupe directory.
Prepared areaNameWithSeparators(Inputs& in) {
  Prepared setup;
  const HistoryBuilder history = oldThenYoung(in.now);
  const auto [historyAfter, indexAfter] = keptPacks(history, {1});
  areaFiles(in, setup, ".._escape_attempt", history.history(), history.index(), historyAfter,
            indexAfter);
  areaFiles(in, setup, ".._up", history.history(), history.index(), historyAfter, indexAfter);
  for (const std::string outside : {"escape/attempt", "up"}) {
    in.dir.write(outside + ".dup", history.history());
    in.dir.write(outside + ".dup.index", history.index());
    setup.outcome.files[outside + ".dup"] = history.history();
    setup.outcome.files[outside + ".dup.index"] = history.index();
  }
  in.dir.write("config", kConfigHead + areaLine("../Escape/Attempt") + areaLine("..\\Up"));
  setup.outcome.standardOutput = exactly(kBanner + "../escape/attempt\n..\\up\n");
  return setup;
}

Prepared historyIsADirectory(Inputs& in) {
  in.dir.makeDirectory("dupes/histdir.dup");
  Prepared setup = failedArea(in, "histdir", std::nullopt, indexBytes({12}),
                              "opening dupes/histdir.dup: Is a directory");
  setup.outcome.files.erase("dupes/histdir.dup");
  setup.outcome.emptyDirectories = {"dupes/histdir.dup"};
  return setup;
}

Prepared indexIsADirectory(Inputs& in) {
  in.dir.makeDirectory("dupes/indexdir.dup.index");
  Prepared setup = failedArea(in, "indexdir", oldThenYoung(in.now).history(), std::nullopt,
                              "opening dupes/indexdir.dup.index: Is a directory");
  setup.outcome.files.erase("dupes/indexdir.dup.index");
  setup.outcome.emptyDirectories = {"dupes/indexdir.dup.index"};
  return setup;
}

// A FIFO where a history or an index belongs is no file to read: the area fails, nothing waits
// for a writer.
Prepared fifoWhere(Inputs& in, const std::string& part, const std::string& fifo) {
  if (::mkfifo(in.dir.file(fifo).c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
  const HistoryBuilder history = oldThenYoung(in.now);
  const bool historyIsFifo = fifo == "dupes/" + part + ".dup";
  const std::optional<std::string> none;
  Prepared setup = failedArea(in, part, historyIsFifo ? none : history.history(),
                              historyIsFifo ? history.index() : none, "");
  setup.outcome.files.erase(fifo);
  setup.outcome.standardError =
      std::string("Could not purge the dupe history of ") + part + ": opening dupes/" + part +
      (historyIsFifo ? ".dup" : ".dup.index") + " (not a regular file): Invalid argument\n";
  setup.run.timeoutSeconds = 10;
  return setup;
}

Prepared historyIsAFifo(Inputs& in) { return fifoWhere(in, "fifo", "dupes/fifo.dup"); }
Prepared indexIsAFifo(Inputs& in) { return fifoWhere(in, "fifo", "dupes/fifo.dup.index"); }

// Without write permission on the dupe directory, a history that must shrink fails and stays
// as it was; one that keeps every pack needs no write and is purged.
Prepared dupeDirectoryWithoutWritePermission(Inputs& in) {
  Prepared setup;
  const HistoryBuilder history = oldThenYoung(in.now);
  areaFiles(in, setup, "locked", history.history(), history.index(), history.history(),
            history.index());
  HistoryBuilder young;
  young.packOfSize(in.young(), 2).packOfSize(in.now - 3600, 1);
  areaFiles(in, setup, "young", young.history(), young.index(), young.history(), young.index());
  in.dir.write("config", kConfigHead + areaLine("Locked") + areaLine("Young"));
  fs::permissions(in.dir.file("dupes"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  setup.run.unprivileged = true;
  setup.outcome.standardOutput = exactly(kBanner + "locked\nyoung\n");
  setup.outcome.standardError =
      "Could not purge the dupe history of locked: opening dupes/locked.dup.tmp: "
      "Permission denied\n";
  setup.outcome.status = 1;
  return setup;
}

Prepared unreadableHistory(Inputs& in) {
  const HistoryBuilder history = oldThenYoung(in.now);
  Prepared setup = failedArea(in, "unreadable", history.history(), history.index(),
                              "opening dupes/unreadable.dup: Permission denied");
  fs::permissions(in.dir.file("dupes/unreadable.dup"), fs::perms::none);
  setup.run.unprivileged = true;
  return setup;
}

Prepared unreadableInclude(Inputs& in) {
  in.dir.write("secret", "name Secret\n");
  fs::permissions(in.dir.file("secret"), fs::perms::none);
  in.dir.write("config", kConfigHead + "include secret\n");
  Prepared setup;
  setup.run.unprivileged = true;
  setup.outcome.standardOutput = exactly(kBanner + "Error 1 (line 3): include secret\n" + kFaulty);
  setup.outcome.standardError =
      std::string("Could not open secret, included at line 3 of config: Permission denied\n");
  setup.outcome.status = 1;
  return setup;
}

const HostileCase kCases[] = {
    {"RandomBytes", randomBytesConfig},
    {"RandomBytesWithoutEndOfText", randomBytesToTheEnd},
    {"NulBytesInLines", nulBytesInLines},
    {"NulBytesBeforeAFault", nulBytesBeforeAFault},
    {"HugeNameLine", hugeNameLine},
    {"HugeCommentLine", hugeCommentLine},
    {"TenThousandNestedIncludes", nestedIncludes},
    {"IncludeOfADirectory", includeOfADirectory},
    {"IncludeOfAFifo", includeOfAFifo},
    {"ConfigurationIsAFifo", configurationIsAFifo},
    {"IncludeOfAnEndlessDevice", includeOfAnEndlessDevice},
    {"AMillionLines", aMillionLines},
    {"CountsPromiseMoreThanTheFileHolds", countsPromiseMore},
    {"HistoryOfZeroBytes", historyOfZeroBytes},
    {"HeaderSizeBeyondTheEnd", headerSizeBeyondTheEnd},
    {"PackHeaderCutShort", packHeaderCutShort},
    {"IndexesThatDoNotListThePacks", indexesThatDoNotListThePacks},
    {"DupeDirectoryIsAFile", dupeDirectoryIsAFile},
    {"AreaNamesWithHighBytes", areaNamesWithHighBytes},
    {"AreaNameWithSeparators", areaNameWithSeparators},
    {"HistoryIsADirectory", historyIsADirectory},
    {"IndexIsADirectory", indexIsADirectory},
    {"HistoryIsAFifo", historyIsAFifo},
    {"IndexIsAFifo", indexIsAFifo},
    {"DupeDirectoryWithoutWritePermission", dupeDirectoryWithoutWritePermission},
    {"UnreadableHistory", unreadableHistory},
    {"UnreadableInclude", unreadableInclude},
};

// ---------------------------------------------------------------------------------------------
// Checking a run.

// Large texts are compared by size, beginning and end, and the first byte where they differ,
// so that a failure prints a few lines instead of megabytes.
constexpr std::size_t kSmallText = 64 * 1024;
constexpr std::size_t kShownText = 2048;

void expectSameText(const std::string& actual, const std::string& expected) {
  if (actual.size() <= kSmallText && expected.size() <= kSmallText) {
    EXPECT_EQ(actual, expected);
    return;
  }
  const auto tail = [](const std::string& whole) {
    return whole.substr(whole.size() - std::min(whole.size(), kShownText));
  };
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_EQ(actual.substr(0, kShownText), expected.substr(0, kShownText));
  EXPECT_EQ(tail(actual), tail(expected));
  const auto difference =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  EXPECT_TRUE(actual == expected) << "the outputs differ from byte "
                                  << (difference.first - actual.begin()) << " on";
}

// As root, a run without privileges works on a scratch directory that belongs to "nobody",
// as a user's own files belong to that user.
void handOverToUnprivileged(const std::string& root) {
  if (::geteuid() != 0) return;
  if (::lchown(root.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) {
    throw std::runtime_error("chown " + root);
  }
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (::lchown(entry.path().c_str(), kUnprivilegedId, kUnprivilegedId) != 0) {
      throw std::runtime_error("chown " + entry.path().string());
    }
  }
}

// Gives the owner back every permission, so that the files can be read and removed.
void restorePermissions(const std::string& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_symlink()) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
  }
}

class HostileInputTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInputTest, EndsCleanlyWithTheExpectedOutcome) {
  Inputs in;
  Prepared setup = GetParam().build(in);
  const Outcome& outcome = setup.outcome;
  if (setup.run.unprivileged) handOverToUnprivileged(in.dir.path());
  const std::uint64_t baseline = outcome.inputBytes ? baselinePeak() : 0;

  const ProgramRun run = runMeasured(in.dir.path(), setup.run);
  if (setup.run.unprivileged) restorePermissions(in.dir.path());
  if (run.status == kCannotDropPrivileges) {
    GTEST_SKIP() << "cannot run without root's privileges here";
  }

  EXPECT_LT(run.status, 128) << "ended by signal " << run.status - 128;
  EXPECT_THAT(run.standardError,
              ::testing::Not(::testing::AnyOf(HasSubstr("Sanitizer"), HasSubstr("runtime error"))));
  expectSameText(run.standardOutput, outcome.standardOutput());
  EXPECT_THAT(run.standardError, outcome.standardError);
  EXPECT_EQ(run.status, outcome.status);

  for (const auto& [path, bytes] : outcome.files) {
    EXPECT_EQ(readWholeFile(in.dir.file(path)), bytes) << path;
  }
  for (const std::string& path : outcome.emptyDirectories) {
    EXPECT_TRUE(fs::is_directory(in.dir.file(path)) && fs::is_empty(in.dir.file(path))) << path;
  }
  if (fs::is_directory(in.dir.file("dupes"))) {
    for (const auto& entry : fs::directory_iterator(in.dir.file("dupes"))) {
      EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
  }
  if (outcome.inputBytes) {
    EXPECT_LE(run.peakBytes, memoryLimit(baseline, *outcome.inputBytes))
        << "peak resident set " << run.peakBytes / kMebibyte << " MiB for an input of "
        << *outcome.inputBytes / kMebibyte << " MiB (an empty configuration takes "
        << baseline / kMebibyte << " MiB)";
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileInputTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace histsweep::testing
