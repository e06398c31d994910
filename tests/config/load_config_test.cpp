#include "config/load_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "support/config_fixture.h"

namespace histsweep {
namespace {

using testing::LoadRun;

class LocateConfigTest : public ::testing::Test {
 protected:
  std::optional<std::string> locate() {
    return locateConfigFile(fixture.host(), "NODESETUP", "config");
  }
  testing::ConfigFixture fixture;
};

TEST_F(LocateConfigTest, TriesTheVariableThenConfigThenConfigBesideTheVariable) {
  EXPECT_EQ(locate(), std::nullopt);

  fixture.dir().write("sub/config", "");
  fixture.host().setEnvironment("NODESETUP", "sub\\missing.cfg");
  EXPECT_EQ(locate(), "sub\\config");  // beside the named file

  fixture.dir().write("config", "");
  EXPECT_EQ(locate(), "config");  // the current directory comes first

  fixture.dir().write("main.cfg", "");
  fixture.host().setEnvironment("NODESETUP", "main.cfg");
  EXPECT_EQ(locate(), "main.cfg");
}

TEST_F(LocateConfigTest, ConfigBesideTheVariableEndsItsDirectoryAtTheLaterSeparator) {
  fixture.dir().write("sub/config", "");
  fixture.dir().write("sub/deeper/config", "");
  const std::string root = fixture.dir().path();
  struct Case {
    std::string nodesetup;
    std::optional<std::string> located;
  };
  const Case cases[] = {
      {"sub/missing.cfg", "sub/config"},
      {"sub\\missing.cfg", "sub\\config"},
      {root + "/sub/main.cfg", root + "/sub/config"},
      {"sub\\deeper/missing.cfg", "sub\\deeper/config"},  // the slash comes last
      {"sub/deeper\\missing.cfg", "sub/deeper\\config"},  // the backslash comes last
      {"sub/", "sub/config"},
      {"sub/deeper\\", "sub/deeper\\config"},
      {"missing.cfg", std::nullopt},  // no directory: no third candidate
      {"elsewhere/missing.cfg", std::nullopt},
  };
  for (const Case& c : cases) {
    fixture.host().setEnvironment("NODESETUP", c.nodesetup);
    EXPECT_EQ(locate(), c.located) << c.nodesetup;
  }
}

TEST_F(LocateConfigTest, ADirectoryIsNoConfigurationFile) {
  fixture.dir().makeDirectory("etc");
  fixture.host().setEnvironment("NODESETUP", "etc");
  EXPECT_EQ(locate(), std::nullopt);
  fixture.dir().makeDirectory("config");
  EXPECT_EQ(locate(), std::nullopt);
}

class LoadConfigTest : public ::testing::Test {
 protected:
  testing::ConfigFixture fixture;
};

TEST_F(LoadConfigTest, WithoutAFileNothingIsLoaded) {
  LoadRun run = fixture.loadAsIs();
  EXPECT_EQ(run.outcome, LoadOutcome::noConfigFile);
  EXPECT_EQ(run.config, nullptr);
  EXPECT_EQ(run.standardOutput, "Could not find Config-file\n");
}

TEST_F(LoadConfigTest, ALocatedFileThatCannotBeReadAfterAllGivesNoConfiguration) {
  fixture.dir().write("config", "name x\n");
  fixture.host().failCall(testing::HostCall::readTextFile, 1, EACCES);
  LoadRun run = fixture.loadAsIs();
  EXPECT_EQ(run.outcome, LoadOutcome::cannotOpen);
  EXPECT_EQ(run.standardOutput, "Could not find config-file!\n");
}

TEST_F(LoadConfigTest, WarnsOfMissingDirectoriesInOrder) {
  LoadRun run = fixture.load("name x\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded);
  EXPECT_EQ(run.standardOutput,
            "Warning: No msgBaseDir specified in config file!\n"
            "Warning: No dupeHistoryDir specified in config file!\n");
  fixture.dir().makeDirectory("dupes");
  run = fixture.load("dupehistorydir dupes\n");
  EXPECT_EQ(run.standardOutput, "Warning: No msgBaseDir specified in config file!\n");
  run = fixture.load("msgbasedir passthrough\n");
  EXPECT_EQ(run.standardOutput, "Warning: No dupeHistoryDir specified in config file!\n");
}

TEST_F(LoadConfigTest, FindsTheFileThroughNodesetup) {
  fixture.dir().write("etc/fido.cfg", "name From Nodesetup\n");
  fixture.host().setEnvironment("NODESETUP", "etc\\fido.cfg");
  LoadRun run = fixture.loadAsIs();
  ASSERT_EQ(run.outcome, LoadOutcome::loaded);
  EXPECT_EQ(run.config->name, "From Nodesetup");
  EXPECT_EQ(run.config->readFiles, (std::vector<std::string>{"etc\\fido.cfg"}));
}

TEST_F(LoadConfigTest, ConfigBesideAMissingNodesetupFileIsReadUnderTheNameAsFound) {
  fixture.dir().write("etc/ftn/config", "name Beside\n");
  fixture.host().setEnvironment("NODESETUP", "etc\\ftn/main.cfg");
  LoadRun run = fixture.loadAsIs();
  ASSERT_EQ(run.outcome, LoadOutcome::loaded) << run.standardOutput;
  EXPECT_EQ(run.config->name, "Beside");
  EXPECT_EQ(run.config->readFiles, (std::vector<std::string>{"etc\\ftn/config"}));
}

TEST_F(LoadConfigTest, IncludedFilesAreReadInPlaceAndNumberedFromOne) {
  fixture.dir().write("links.cfg", "\nsysop Ann\ndefarcmailsize bad\n");
  LoadRun run = fixture.load("name A\ninclude links.cfg\nlogperm 9\n");
  EXPECT_EQ(run.outcome, LoadOutcome::faulty);
  EXPECT_EQ(run.standardOutput,
            "Line 3: Error in number representation : bad . bad!\n"
            "Error 1 (line 3): defarcmailsize bad\n"
            "Line 3: Error in number representation : 9 . 9!\n"
            "Error 1 (line 3): logperm 9\n"
            "Please correct above error(s) first!\n");
}

TEST_F(LoadConfigTest, IncludedStatementsFillTheSameConfiguration) {
  fixture.dir().write("inc/one.cfg", "name One\ninclude inc/two.cfg\nsysop After Two\n");
  fixture.dir().write("inc/two.cfg", "name Two\nlocation There");
  LoadRun run = fixture.loadStatements("name Main\ninclude inc/one.cfg\nlocation Here\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded) << run.standardOutput;
  EXPECT_EQ(run.config->name, "Two");
  EXPECT_EQ(run.config->sysop, "After Two");
  EXPECT_EQ(run.config->location, "Here");
  EXPECT_EQ(run.config->readFiles,
            (std::vector<std::string>{"config", "inc/one.cfg", "inc/two.cfg"}));
}

TEST_F(LoadConfigTest, AFileIsReadAtMostOnceAndRecursionIsNoError) {
  fixture.dir().write("a.cfg", "include config\ninclude a.cfg\nsysop Ann\n");
  fixture.dir().write("A.CFG", "sysop Not read: a.cfg was read under this name\n");
  LoadRun run = fixture.loadStatements("include a.cfg\ninclude a.cfg\ninclude A.CFG\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded) << run.standardOutput;
  EXPECT_EQ(run.standardOutput,
            "Line 1: WARNING: recursive include of file config detected and fixed!\n"
            "Line 2: WARNING: recursive include of file a.cfg detected and fixed!\n"
            "Line 2: WARNING: recursive include of file a.cfg detected and fixed!\n"
            "Line 3: WARNING: recursive include of file A.CFG detected and fixed!\n");
  EXPECT_EQ(run.config->sysop, "Ann");
  EXPECT_EQ(run.config->readFiles, (std::vector<std::string>{"config", "a.cfg"}));
}

TEST_F(LoadConfigTest, AFileThatIncludesItselfUnderAnotherSpellingIsCaught) {
  fixture.dir().write("sub/a.cfg", "include sub/./a.cfg\ninclude sub/../sub/a.cfg\nname x\n");
  LoadRun run = fixture.loadStatements("include sub/a.cfg\ninclude ./config\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded) << run.standardOutput;
  EXPECT_EQ(run.standardOutput,
            "Line 1: WARNING: recursive include of file sub/./a.cfg detected and fixed!\n"
            "Line 2: WARNING: recursive include of file sub/../sub/a.cfg detected and fixed!\n"
            "Line 2: WARNING: recursive include of file ./config detected and fixed!\n");
}

TEST_F(LoadConfigTest, FaultyIncludes) {
  fixture.dir().makeDirectory("adir");
  LoadRun run = fixture.load("include\ninclude missing.cfg\ninclude adir\n");
  EXPECT_EQ(run.outcome, LoadOutcome::faulty);
  EXPECT_EQ(run.standardOutput,
            "Line 1: Parameter missing after include!\n"
            "Error 1 (line 1): include\n"
            "Error 1 (line 2): include missing.cfg\n"
            "Error 1 (line 3): include adir\n"
            "Please correct above error(s) first!\n");
}

TEST_F(LoadConfigTest, DeeplyNestedIncludesAreReadWithoutRecursion) {
  constexpr int kDepth = 10000;
  for (int i = 0; i < kDepth; ++i) {
    fixture.dir().write("n/" + std::to_string(i), "include n/" + std::to_string(i + 1) + "\n");
  }
  fixture.dir().write("n/" + std::to_string(kDepth), "name deepest\n");
  LoadRun run = fixture.loadStatements("include n/0\nsysop after\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded) << run.standardOutput.substr(0, 200);
  EXPECT_EQ(run.config->name, "deepest");
  EXPECT_EQ(run.config->sysop, "after");
  EXPECT_EQ(run.config->readFiles.size(), kDepth + 2u);
}

TEST_F(LoadConfigTest, DosTextEndsAtControlZAndDropsCarriageReturns) {
  LoadRun run = fixture.load("name Joe\r\nsysop A\rnn\r\n\x1Alocation hidden\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded);
  EXPECT_EQ(run.config->name, "Joe");
  EXPECT_EQ(run.config->sysop, "Ann");
  EXPECT_EQ(run.config->location, std::nullopt);
}

// Reads the files as they are, but the reading of one of them fails once it has given its
// first `limit` characters, as a file on a failing disk does.
class BreakingHost final : public HostWrapper {
 public:
  BreakingHost(Host& target, std::string breaking, std::size_t limit)
      : HostWrapper(target), breaking_(std::move(breaking)), limit_(limit) {}
  Status openTextFile(const std::string& path, std::unique_ptr<TextSource>* source,
                      FileId* id) override {
    Status status = target().openTextFile(path, source, id);
    if (status.isOk() && path == breaking_) {
      *source = std::make_unique<BreakingSource>(std::move(*source), limit_);
    }
    return status;
  }

 private:
  class BreakingSource final : public TextSource {
   public:
    BreakingSource(std::unique_ptr<TextSource> text, std::size_t limit)
        : text_(std::move(text)), left_(limit) {}
    Status read(char* buffer, std::size_t capacity, std::size_t* got) override {
      if (left_ == 0) return Status::systemError("reading the file", EIO);
      Status status = text_->read(buffer, std::min(capacity, left_), got);
      left_ -= *got;
      return status;
    }

   private:
    std::unique_ptr<TextSource> text_;
    std::size_t left_;
  };

  std::string breaking_;
  std::size_t limit_;
};

TEST_F(LoadConfigTest, AFileThatBreaksOffWhileItIsReadIsNoConfiguration) {
  struct Case {
    const char* breaking;  // the file whose reading fails after its first line
    LoadOutcome outcome;
    const char* printed;
    const char* error;  // on standard error: why, after what was printed
  };
  const Case cases[] = {
      {"config", LoadOutcome::cannotOpen, "Could not find config-file!\n",
       "Could not read config to its end: Input/output error\n"},
      {"etc\\sub.cfg", LoadOutcome::faulty,
       "Error 1 (line 2): include etc\\sub.cfg\nPlease correct above error(s) first!\n",
       "Could not read etc/sub.cfg to its end: Input/output error\n"},
  };
  fixture.dir().write("config", "name Joe\ninclude etc\\sub.cfg\nsysop After\n");
  fixture.dir().write("etc/sub.cfg", "location Here\nlocation There\n");
  for (const Case& c : cases) {
    BreakingHost host(fixture.host(), c.breaking, 9);
    CapturedOutput output;
    LoadedConfig loaded = loadConfig(host, output, std::string("config"));
    EXPECT_EQ(loaded.outcome, c.outcome) << c.breaking;
    EXPECT_EQ(loaded.config, nullptr) << c.breaking;
    EXPECT_EQ(output.standardOutput, c.printed) << c.breaking;
    EXPECT_EQ(output.standardError, c.error) << c.breaking;
  }
  // Read whole, the same files load, and nothing is said on standard error.
  CapturedOutput output;
  BreakingHost whole(fixture.host(), "config", 1000);
  ASSERT_EQ(loadConfig(whole, output, std::string("config")).outcome, LoadOutcome::loaded);
  EXPECT_EQ(output.standardError, "");
}

}  // namespace
}  // namespace histsweep
