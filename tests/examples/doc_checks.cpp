/*
 * Helpers for tests that check shipped samples and the manual page against the built program. They
 * read files from the source tree, find and run installed tools, and lay out a sample
 * configuration under a private root directory. For a sample machine, the text is read, its
 * absolute paths are moved under the root, the result is written there, and then the directories
 * and files it names are created.
 */
#include "examples/doc_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "config/ascii_text.h"
#include "driver/version.h"

namespace histsweep::testing {
namespace {

// The machine's paths a sample names, the first two with their slash: "/var/log/ftn" is written
// without one (logfiledir).
const char* const kMachinePrefixes[] = {"/etc/ftn/", "/var/spool/ftn/", "/var/log/ftn"};

// The statements whose value is a directory that must exist, and those whose value is a file
// that must exist, for the configuration to load.
const std::set<std::string> kDirectoryStatements = {
    "inbound",        "protinbound", "listinbound",     "localinbound",    "tempinbound",
    "outbound",       "ticoutbound", "tempoutbound",    "public",          "logfiledir",
    "dupehistorydir", "nodelistdir", "fileareabasedir", "passfileareadir", "msgbasedir",
    "magic",          "semadir",     "badfilesdir"};
// Entries in both sets must be lower case, because makeNamedPaths lowers a keyword before looking
// it up.
const std::set<std::string> kFileStatements = {
    "intab",        "outtab",          "areafixhelp",  "filefixhelp",
    "fileareaslog", "filenewareaslog", "longnamelist", "filearclist",
    "filepasslist", "filedupelist",    "msgidfile",    "forwardrequestfile"};

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// matched again. With root /tmp/x, "/etc/ftn/" becomes "/tmp/x/etc/ftn/" once instead of growing
// forever. The pattern must not be empty.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::string sourcePath(const std::string& relative) {
  return std::string(HISTSWEEP_SOURCE_DIR) + "/" + relative;
}

std::string sourceText(const std::string& relative) {
  const std::string text = readWholeFile(sourcePath(relative));
  // A non-fatal check: the test is marked failed, but the caller still receives the "<missing>"
  // text and carries on.
  EXPECT_NE(text, "<missing>") << relative;
  return text;
}

std::string builtProgram() { return HISTSWEEP_BINARY; }

std::string bannerLine() {
  return "histSweep v" + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
         std::to_string(kVersionPatch);
}

// A final newline adds no extra entry, while blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b". Empty text gives an empty vector.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Searches a fixed list in order and ignores PATH, so the first directory holding an executable of
// that name wins.
std::optional<std::string> findTool(const std::string& name) {
  for (const char* directory :
       {"/usr/local/bin", "/usr/bin", "/bin", "/usr/local/sbin", "/usr/sbin", "/sbin"}) {
    const std::string path = std::string(directory) + "/" + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

ProgramRun runTool(const std::string& tool, const std::vector<std::string>& arguments,
                   const std::string& directory, const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> environment = baseEnvironment();
  // Assigning by key lets a caller's value replace a base one of the same name.
  for (const auto& [name, value] : extra) environment[name] = value;
  return runProgram(tool, arguments, directory, environment);
}

ProgramRun renderManualPage() {
  const std::optional<std::string> man = findTool("man");
  if (!man) {
    // Without man nothing fails here; the caller gets a run whose standard error carries the
    // reason.
    ProgramRun none;
    none.standardError = "man is not installed (man-db; scripts/install-dependencies tests)";
    return none;
  }
  // The fixed width and locale keep line breaks and characters from depending on the terminal or
  // user settings.
  return runTool(*man, {"-l", sourcePath("man/histSweep.1")}, "/",
                 {{"MANWIDTH", "80"}, {"LC_ALL", "C"}});
}

SampleMachine::SampleMachine(const std::string& mainSample, const std::string& areasSample) {
  const std::string mainText = relocate(sourceText(mainSample));
  root_.write("etc/ftn/config", mainText);
  std::string everything = mainText;
  if (!areasSample.empty()) {
    const std::string areasText = relocate(sourceText(areasSample));
    root_.write("etc/ftn/areas.conf", areasText);
    everything += areasText;
  }
  // Both texts are already relocated, so sample paths under the known prefixes are created below
  // the root, not on the real system.
  makeNamedPaths(everything);
}

std::string SampleMachine::relocate(const std::string& text) const {
  std::string relocatedText = text;
  for (const char* prefix : kMachinePrefixes) {
    relocatedText = replaceAll(relocatedText, prefix, root() + prefix);
  }
  return relocatedText;
}

// Undoes relocate by deleting the root, so /tmp/x/etc/ftn/config reads as /etc/ftn/config again.
std::string SampleMachine::onTheMachine(std::string text) const {
  return replaceAll(std::move(text), root(), "");
}

void SampleMachine::makeNamedPaths(const std::string& configText) const {
  for (const std::string& line : linesOf(configText)) {
    std::istringstream words(line);
    std::string keyword;
    std::string value;
    // Blank lines and statements without a value name no path.
    if (!(words >> keyword >> value)) continue;
    keyword = asciiLowered(keyword);
    if (kDirectoryStatements.contains(keyword)) {
      std::filesystem::create_directories(value);
    } else if (kFileStatements.contains(keyword)) {
      // The parent comes first because opening a stream creates the file but not its directories.
      std::filesystem::create_directories(std::filesystem::path(value).parent_path());
      std::ofstream made(value);
      EXPECT_TRUE(made.good()) << "cannot make " << value;
    }
  }
}

SampleMachine fullSampleMachine() {
  return SampleMachine("examples/histsweep.conf.sample", "examples/areas.conf.sample");
}

SampleMachine minimalSampleMachine() {
  return SampleMachine("examples/histsweep-minimal.conf.sample");
}

}  // namespace histsweep::testing
