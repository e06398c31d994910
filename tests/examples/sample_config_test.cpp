// The sample configurations for sysops: the full one (examples/histsweep.conf.sample, which
// includes examples/areas.conf.sample) must load without a single message and use every
// statement the configuration knows; the minimal one (examples/histsweep-minimal.conf.sample),
// which the walkthrough installs, must load without a single message too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/ascii_text.h"
#include "config/load_config.h"
#include "config/statement_dispatch.h"
#include "platform/output.h"
#include "platform/posix_host.h"
#include "support/temp_dir.h"

namespace histsweep {
namespace {

const std::string kExamples = std::string(HISTSWEEP_SOURCE_DIR) + "/examples/";
const std::string kMainFile = kExamples + "histsweep.conf.sample";
const std::string kAreasFile = kExamples + "areas.conf.sample";
const std::string kMinimalFile = kExamples + "histsweep-minimal.conf.sample";

// The machine the sample is written for: the configuration in /etc/ftn/config with the areas
// in /etc/ftn/areas.conf, and every directory and file the sample names below /etc/ftn,
// /var/spool/ftn and /var/log/ftn present. Anything else is asked of the real host, so a path
// elsewhere in the sample makes its statement fail.
class SampleMachine : public HostWrapper {
 public:
  // `mainFile` is the sample that stands in /etc/ftn/config.
  explicit SampleMachine(const std::string& mainFile)
      : HostWrapper(posixHost()), mainFile_(mainFile) {}

  Status readTextFile(const std::string& path, std::string* text, FileId* id) override {
    if (const std::string* file = sampleFile(path)) return target().readTextFile(*file, text, id);
    if (onMachine(path)) return Status::systemError("read " + path, ENOENT);
    return target().readTextFile(path, text, id);
  }
  Status canOpenForReading(const std::string& path) override {
    if (sampleFile(path) != nullptr || (onMachine(path) && !isDirectoryName(path))) {
      return Status::ok();
    }
    return target().canOpenForReading(path);
  }
  Status entryKind(const std::string& path, EntryKind* kind) override {
    if (!onMachine(path)) return target().entryKind(path, kind);
    *kind = EntryKind::directory;
    return Status::ok();
  }
  Status listDirectory(const std::string& path, std::vector<std::string>* names) override {
    if (!onMachine(path)) return target().listDirectory(path, names);
    if (names != nullptr) names->clear();
    return Status::ok();
  }
  std::optional<std::string> environment(const std::string& name) override {
    if (name == "NODESETUP") return "/etc/ftn/config";
    if (name == "HOME") return "/home/ftn";
    return std::nullopt;
  }

 private:
  static std::string slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  }
  static bool isDirectoryName(const std::string& path) {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
  }
  static bool onMachine(const std::string& path) {
    const std::string p = slashed(path);
    for (const char* prefix : {"/etc/ftn/", "/var/spool/ftn/", "/var/log/ftn/"}) {
      if (p.rfind(prefix, 0) == 0) return true;
    }
    return p == "/var/log/ftn";  // logfiledir, written without its slash
  }
  const std::string* sampleFile(const std::string& path) const {
    const std::string p = slashed(path);
    if (p == "/etc/ftn/config") return &mainFile_;
    if (p == "/etc/ftn/areas.conf") return &kAreasFile;
    return nullptr;
  }

  const std::string& mainFile_;
};

struct SampleLoad {
  LoadedConfig loaded;
  CapturedOutput output;
};

SampleLoad loadSample(const std::string& mainFile = kMainFile) {
  SampleMachine machine(mainFile);
  SampleLoad load;
  load.loaded = loadConfig(machine, load.output);
  return load;
}

// The keyword of every statement line of a configuration text, lower-cased.
std::set<std::string> statementKeywords(const std::string& text) {
  std::set<std::string> keywords;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword) || keyword[0] == '#') continue;
    keywords.insert(asciiLowered(keyword));
  }
  return keywords;
}

TEST(SampleConfigTest, EachLoadsWithoutAnyMessage) {
  for (const std::string& sample : {kMainFile, kMinimalFile}) {
    SampleLoad load = loadSample(sample);
    EXPECT_EQ(load.loaded.outcome, LoadOutcome::loaded) << sample;
    EXPECT_EQ(load.output.standardOutput, "") << sample;
    EXPECT_EQ(load.output.standardError, "") << sample;
  }
}

TEST(SampleConfigTest, UsesEveryKeyword) {
  const std::set<std::string> used =
      statementKeywords(testing::readWholeFile(kMainFile) + testing::readWholeFile(kAreasFile));
  std::vector<std::string> missing;
  for (const Keyword& keyword : keywordTable()) {
    if (!used.contains(asciiLowered(keyword.name))) missing.push_back(keyword.name);
  }
  EXPECT_EQ(missing, std::vector<std::string>{}) << "keywords the sample does not use";
}

// What the comments of the sample promise of its echo areas.
TEST(SampleConfigTest, EchoAreasAreAsDescribed) {
  SampleLoad load = loadSample();
  ASSERT_EQ(load.loaded.outcome, LoadOutcome::loaded);
  struct Expected {
    const char* name;
    DupeCheck dupeCheck;
    int dupeHistory;
    bool dosFile;
  };
  const Expected expected[] = {
      {"net.chat", DupeCheck::move, 14, false},
      {"su.general", DupeCheck::del, 7, true},
      {"fido.test", DupeCheck::move, 3, false},
      {"su.files.announce", DupeCheck::off, 7, false},
  };
  const Config& config = *load.loaded.config;
  ASSERT_EQ(config.echoAreas.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    const Area& area = config.echoAreas[i];
    EXPECT_EQ(area.areaName, expected[i].name);
    EXPECT_EQ(area.dupeCheck, expected[i].dupeCheck);
    EXPECT_EQ(area.dupeHistory, expected[i].dupeHistory);
    EXPECT_EQ(area.dosFile, expected[i].dosFile);
  }
  EXPECT_EQ(config.dupeHistoryDir, "/var/spool/ftn/dupes\\");
  EXPECT_EQ(config.readFiles, (std::vector<std::string>{"/etc/ftn/config", "/etc/ftn/areas.conf"}));
}

// What the comments of the minimal sample promise: three areas with dupe checking, in the
// dupe directory the walkthrough makes, and one without.
TEST(SampleConfigTest, TheMinimalSampleHasTheAreasItDescribes) {
  SampleLoad load = loadSample(kMinimalFile);
  ASSERT_EQ(load.loaded.outcome, LoadOutcome::loaded);
  const Config& config = *load.loaded.config;
  struct Expected {
    const char* name;
    DupeCheck dupeCheck;
    int dupeHistory;
  };
  const Expected expected[] = {
      {"net.chat", DupeCheck::move, 14},
      {"su.general", DupeCheck::del, 7},
      {"fido.test", DupeCheck::move, 3},
      {"local.files", DupeCheck::off, 7},
  };
  ASSERT_EQ(config.echoAreas.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(config.echoAreas[i].areaName, expected[i].name);
    EXPECT_EQ(config.echoAreas[i].dupeCheck, expected[i].dupeCheck);
    EXPECT_EQ(config.echoAreas[i].dupeHistory, expected[i].dupeHistory);
  }
  EXPECT_EQ(config.dupeHistoryDir, "/var/spool/ftn/dupes\\");
  EXPECT_EQ(config.readFiles, std::vector<std::string>{"/etc/ftn/config"});
}

}  // namespace
}  // namespace histsweep
