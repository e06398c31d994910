#include "config/load_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/read_statements.h"
#include "platform/posix_host.h"
#include "support/config_fixture.h"
#include "support/replace_all.h"
#include "support/temp_dir.h"

namespace histsweep {
namespace {

using testing::LoadRun;

class LocateConfigTest : public ::testing::Test {
 protected:
  // Goes through the fixture's host, so the variable and the files it looks at are those the test
  // has set up. The path comes back as it was spelled, backslashes included, and nullopt means
  // that no candidate was a file.
  std::optional<std::string> locate() {
    return locateConfigFile(fixture.host(), "NODESETUP", "config");
  }
  testing::ConfigFixture fixture;
};

TEST_F(LocateConfigTest, TriesTheVariableThenConfigThenConfigBesideTheVariable) {
  EXPECT_EQ(locate(), std::nullopt);

  // The named file is missing and there is no config in the current directory, so the search falls
  // through to the variable's directory, "sub\", with "config" added.
  fixture.dir().write("sub/config", "");
  fixture.host().setEnvironment("NODESETUP", "sub\\missing.cfg");
  EXPECT_EQ(locate(), "sub\\config");  // beside the named file

  // The files appear from the last candidate to the first, so each new one has to win over those
  // already there. Created the other way round, the later checks would pass without showing any
  // precedence.
  fixture.dir().write("config", "");
  EXPECT_EQ(locate(), "config");  // the current directory comes first

  fixture.dir().write("main.cfg", "");
  fixture.host().setEnvironment("NODESETUP", "main.cfg");
  EXPECT_EQ(locate(), "main.cfg");
}

TEST_F(LocateConfigTest, ConfigBesideTheVariableEndsItsDirectoryAtTheLaterSeparator) {
  fixture.dir().write("sub/config", "");
  // Both levels hold a config, so a cut at the wrong separator yields another existing path, which
  // the comparison catches: "sub\deeper/missing.cfg" cut at its backslash would give "sub\config".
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
  // No named file exists and the current directory has no config, so each case depends on the
  // third candidate alone. "sub/" and "sub/deeper\" name directories, which are passed over, and
  // then serve whole as the directory part.
  for (const Case& c : cases) {
    fixture.host().setEnvironment("NODESETUP", c.nodesetup);
    EXPECT_EQ(locate(), c.located) << c.nodesetup;
  }
}

TEST_F(LocateConfigTest, ADirectoryIsNoConfigurationFile) {
  fixture.dir().makeDirectory("etc");
  fixture.host().setEnvironment("NODESETUP", "etc");
  EXPECT_EQ(locate(), std::nullopt);
  // The variable still names the directory etc, so now the first and second candidates both exist
  // and both are refused. "etc" has no separator, hence there is no third one.
  fixture.dir().makeDirectory("config");
  EXPECT_EQ(locate(), std::nullopt);
}

// Everything printed, in the order it was printed, the lines on standard error marked.
class InterleavedOutput final : public Output {
 public:
  void write(Stream stream, std::string_view text) override {
    // The mark is put before each write and not before each line. Keeping both streams in one
    // string lets a test compare their order, which two separate strings would lose.
    if (stream == Stream::standardError) printed += "[stderr] ";
    printed += text;
  }
  void flush() override {}

  std::string printed;
};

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

// A candidate that opens counts, but a device is no text to read: the load says why, and
// searches no further.
TEST_F(LoadConfigTest, ALocatedFileThatCannotBeReadAfterAllGivesNoConfiguration) {
  fixture.dir().write("config", "name x\n");
  for (const char* device : {"/dev/null", "/dev/zero"}) {
    fixture.host().setEnvironment("NODESETUP", device);
    LoadRun run = fixture.loadAsIs();
    EXPECT_EQ(run.outcome, LoadOutcome::cannotOpen) << device;
    EXPECT_EQ(run.standardOutput, "Could not find config-file!\n") << device;
    EXPECT_EQ(run.standardError,
              std::string("Could not read ") + device + ": not a file or a pipe\n");
  }
}

TEST_F(LoadConfigTest, WarnsOfMissingDirectoriesInOrder) {
  // Missing directories are only warned of: the outcome is still loaded.
  LoadRun run = fixture.load("name x\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded);
  EXPECT_EQ(run.standardOutput,
            "Warning: No msgBaseDir specified in config file!\n"
            "Warning: No dupeHistoryDir specified in config file!\n");
  fixture.dir().makeDirectory("dupes");
  run = fixture.load("dupehistorydir dupes\n");
  EXPECT_EQ(run.standardOutput, "Warning: No msgBaseDir specified in config file!\n");
  // The word passthrough settles the message base without a directory of that name. The dupe
  // history warning is back because each load starts from an empty configuration and keeps nothing
  // of the load before.
  run = fixture.load("msgbasedir passthrough\n");
  EXPECT_EQ(run.standardOutput, "Warning: No dupeHistoryDir specified in config file!\n");
}

TEST_F(LoadConfigTest, FindsTheFileThroughNodesetup) {
  fixture.dir().write("etc/fido.cfg", "name From Nodesetup\n");
  fixture.host().setEnvironment("NODESETUP", "etc\\fido.cfg");
  LoadRun run = fixture.loadAsIs();
  ASSERT_EQ(run.outcome, LoadOutcome::loaded);
  EXPECT_EQ(run.config->name, "From Nodesetup");
  // The recorded name is the variable's text with its backslash, although the file was written
  // with a slash.
  EXPECT_EQ(run.config->readFiles, (std::vector<std::string>{"etc\\fido.cfg"}));
}

TEST_F(LoadConfigTest, ConfigBesideAMissingNodesetupFileIsReadUnderTheNameAsFound) {
  fixture.dir().write("etc/ftn/config", "name Beside\n");
  fixture.host().setEnvironment("NODESETUP", "etc\\ftn/main.cfg");
  LoadRun run = fixture.loadAsIs();
  ASSERT_EQ(run.outcome, LoadOutcome::loaded) << run.standardOutput;
  EXPECT_EQ(run.config->name, "Beside");
  EXPECT_EQ(run.config->readFiles, (std::vector<std::string>{"etc\\ftn/config"}));
  EXPECT_EQ(run.standardError, "");  // searched on, and nothing said, as a tool asks by default
}

// Asked to, the load says first that NODESETUP was passed over, and which file it reads instead;
// with nothing found after it, the places tried say it all, and the line is not given.
TEST_F(LoadConfigTest, ANodesetupPassedOverIsSaidWhenALaterPlaceIsRead) {
  fixture.dir().write("etc/ftn/config", "name Beside\nfrob\n");
  fixture.host().setEnvironment("NODESETUP", "etc\\ftn/main.cfg");
  InterleavedOutput output;
  LoadedConfig loaded = loadConfig(fixture.host(), output,
                                   LoadOptions{std::nullopt, UnreadableVariable::searchOnAndSay});
  ASSERT_EQ(loaded.outcome, LoadOutcome::loaded) << output.printed;
  EXPECT_EQ(loaded.config->name, "Beside");
  EXPECT_EQ(output.printed,
            "[stderr] NODESETUP names etc/ftn/main.cfg, which cannot be read (missing): reading "
            "etc/ftn/config instead\n"
            "Unrecognized line(2): frob\n"
            "Warning: No msgBaseDir specified in config file!\n"
            "Warning: No dupeHistoryDir specified in config file!\n");

  std::filesystem::remove(fixture.dir().file("etc/ftn/config"));
  CapturedOutput nothing;
  loaded = loadConfig(fixture.host(), nothing,
                      LoadOptions{std::nullopt, UnreadableVariable::searchOnAndSay});
  EXPECT_EQ(loaded.outcome, LoadOutcome::noConfigFile);
  EXPECT_EQ(nothing.standardError, "");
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
  // One line for the statement of the included file, none for the main file's.
  EXPECT_EQ(run.standardError, "Line 3 above is a line of the included file links.cfg\n");
}

TEST_F(LoadConfigTest, IncludedStatementsFillTheSameConfiguration) {
  fixture.dir().write("inc/one.cfg", "name One\ninclude inc/two.cfg\nsysop After Two\n");
  // The last line has no newline. It must still end with its file: run together with the next line
  // of one.cfg, it would swallow the sysop statement.
  fixture.dir().write("inc/two.cfg", "name Two\nlocation There");
  LoadRun run = fixture.loadStatements("name Main\ninclude inc/one.cfg\nlocation Here\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded) << run.standardOutput;
  // The last statement read wins. The name goes from Main to One to Two, while location becomes
  // There in two.cfg and then Here once the main file goes on.
  EXPECT_EQ(run.config->name, "Two");
  EXPECT_EQ(run.config->sysop, "After Two");
  EXPECT_EQ(run.config->location, "Here");
  EXPECT_EQ(run.config->readFiles,
            (std::vector<std::string>{"config", "inc/one.cfg", "inc/two.cfg"}));
}

TEST_F(LoadConfigTest, AFileIsReadAtMostOnceAndRecursionIsNoError) {
  fixture.dir().write("a.cfg", "include config\ninclude a.cfg\nsysop Ann\n");
  // On a disk that tells case apart this is a second file, yet its name counts as already read
  // because names are compared without regard to case.
  fixture.dir().write("A.CFG", "sysop Not read: a.cfg was read under this name\n");
  LoadRun run = fixture.loadStatements("include a.cfg\ninclude a.cfg\ninclude A.CFG\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded) << run.standardOutput;
  // The first two warnings come from inside a.cfg, the last two from the main file. By then a.cfg
  // has been read to its end, so a finished file counts as recursive just like one still being
  // read.
  EXPECT_EQ(run.standardOutput,
            "Line 1: WARNING: recursive include of file config detected and fixed!\n"
            "Line 2: WARNING: recursive include of file a.cfg detected and fixed!\n"
            "Line 2: WARNING: recursive include of file a.cfg detected and fixed!\n"
            "Line 3: WARNING: recursive include of file A.CFG detected and fixed!\n");
  EXPECT_EQ(run.config->sysop, "Ann");
  EXPECT_EQ(run.config->readFiles, (std::vector<std::string>{"config", "a.cfg"}));
}

TEST_F(LoadConfigTest, AFileThatIncludesItselfUnderAnotherSpellingIsCaught) {
  // None of these spellings equals the name under which the file was read, so comparing names
  // would miss them; the identity of the opened file gives them away.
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
  // Only the include without a name gets a line with the reason. A missing file and a directory
  // are reported by the error line alone, and the loading goes on after each, so one run shows all
  // three.
  EXPECT_EQ(run.standardOutput,
            "Line 1: Parameter missing after include!\n"
            "Error 1 (line 1): include\n"
            "Error 1 (line 2): include missing.cfg\n"
            "Error 1 (line 3): include adir\n"
            "Please correct above error(s) first!\n");
}

TEST_F(LoadConfigTest, DeeplyNestedIncludesAreReadWithoutRecursion) {
  // The chain is far deeper than a nested call per include could be trusted to go, so the pending
  // files have to be kept as data and not on the call stack.
  constexpr int kDepth = 10000;
  for (int i = 0; i < kDepth; ++i) {
    fixture.dir().write("n/" + std::to_string(i), "include n/" + std::to_string(i + 1) + "\n");
  }
  fixture.dir().write("n/" + std::to_string(kDepth), "name deepest\n");
  LoadRun run = fixture.loadStatements("include n/0\nsysop after\n");
  // A failure here could print thousands of lines, so only the start is shown.
  ASSERT_EQ(run.outcome, LoadOutcome::loaded) << run.standardOutput.substr(0, 200);
  EXPECT_EQ(run.config->name, "deepest");
  EXPECT_EQ(run.config->sysop, "after");
  // The files are config and n/0 to n/10000, which makes 10002, or kDepth + 2. The unsigned suffix
  // keeps the comparison with size() free of mixed signs.
  EXPECT_EQ(run.config->readFiles.size(), kDepth + 2u);
}

TEST_F(LoadConfigTest, DosTextEndsAtControlZAndDropsCarriageReturns) {
  // The carriage return inside "A\rnn" goes as well, not only those before a newline, which leaves
  // "Ann". The hexadecimal escape ends before the l of location, as l is no hexadecimal digit.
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
    // A failed open leaves no source to wrap. The path is compared as the loader passes it, so a
    // file included with a backslash must be given here with a backslash. The identity in id stays
    // that of the real file.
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
      // Once the limit is used up, each further read fails. A text shorter than the limit ends as
      // usual, since left_ never reaches zero.
      if (left_ == 0) return Status::systemError("reading the file", EIO);
      // Asking for no more than left_ keeps *got within it, so the unsigned subtraction below
      // cannot wrap.
      Status status = text_->read(buffer, std::min(capacity, left_), got);
      left_ -= *got;
      return status;
    }

   private:
    std::unique_ptr<TextSource> text_;
    // How many characters may still be given before reading fails.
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
  // A break in the main file leaves nothing to load and gives cannotOpen. A break in an included
  // file is an error of the include statement, reported with that statement's line number in the
  // including file.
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
    // Nine characters are "name Joe" with its newline in config, and "location " in the included
    // file.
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
  // The limit exceeds the length of the text, so the wrapper is in place but never fails. This
  // shows that the failures above come from the break and not from the wrapping.
  BreakingHost whole(fixture.host(), "config", 1000);
  ASSERT_EQ(loadConfig(whole, output, std::string("config")).outcome, LoadOutcome::loaded);
  EXPECT_EQ(output.standardError, "");
}

// Counts the texts read from the files the host opens that are alive at once: each may hold a
// file open.
class OpenTextCountingHost final : public HostWrapper {
 public:
  explicit OpenTextCountingHost(Host& target) : HostWrapper(target) {}
  Status openTextFile(const std::string& path, std::unique_ptr<TextSource>* source,
                      FileId* id) override {
    Status status = target().openTextFile(path, source, id);
    // The real source moves into the counting one, which then takes its place, so whoever drops
    // the source also ends the count.
    if (status.isOk()) *source = std::make_unique<CountedSource>(std::move(*source), *this);
    return status;
  }

  int alive = 0;
  int peak = 0;  // the most alive at any time

 private:
  class CountedSource final : public TextSource {
   public:
    CountedSource(std::unique_ptr<TextSource> text, OpenTextCountingHost& host)
        : text_(std::move(text)), host_(host) {
      // The increment comes first, so the peak includes the source being made.
      host_.peak = std::max(host_.peak, ++host_.alive);
    }
    // A source counts until it is destroyed, which is how giving one up early shows in the count.
    // The host must outlive its sources, because this writes to it.
    ~CountedSource() override { --host_.alive; }
    Status read(char* buffer, std::size_t capacity, std::size_t* got) override {
      return text_->read(buffer, capacity, got);
    }

   private:
    std::unique_ptr<TextSource> text_;
    OpenTextCountingHost& host_;
  };
};

// Writes the files c/0 to c/{depth - 1}, each including the next; the last holds `deepest`.
void writeIncludeChain(const testing::TempDir& dir, int depth, const std::string& deepest) {
  for (int i = 0; i + 1 < depth; ++i) {
    dir.write("c/" + std::to_string(i), "include c/" + std::to_string(i + 1) + "\n");
  }
  dir.write("c/" + std::to_string(depth - 1), deepest);
}

TEST_F(LoadConfigTest, ADeepIncludeChainKeepsFewFilesOpenAndReadsAsBefore) {
  // Every file defines an area, includes the next, then defines another area and includes
  // itself, which is reported with its line number: each file's rest after its include is read
  // after all the files below it, most of them from memory.
  constexpr int kFiles = 1101;
  std::string expectedOutput;
  std::string expectedError;  // each message of an included file names the file
  std::vector<std::string> expectedAreas;
  std::vector<std::string> expectedFiles{"config"};
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "c/" + std::to_string(i);
    std::string text = "echoarea A." + std::to_string(i) + " passthrough\n";
    if (i + 1 < kFiles) {
      text += "include c/" + std::to_string(i + 1) + "\nechoarea B." + std::to_string(i) +
              " passthrough\ninclude " + name + "\n";
    }
    fixture.dir().write(name, text);
    expectedFiles.push_back(name);
  }
  for (int i = 0; i < kFiles; ++i) expectedAreas.push_back("a." + std::to_string(i));
  for (int i = kFiles - 2; i >= 0; --i) {
    expectedAreas.push_back("b." + std::to_string(i));
    expectedOutput += "Line 4: WARNING: recursive include of file c/" + std::to_string(i) +
                      " detected and fixed!\n";
    expectedError += "Line 4 above is a line of the included file c/" + std::to_string(i) + "\n";
  }

  fixture.dir().write("config",
                      "include c/0\nsysop After\nmsgbasedir passthrough\ndupehistorydir .\n");
  OpenTextCountingHost host(fixture.host());
  CapturedOutput output;
  LoadedConfig loaded = loadConfig(host, output, std::string("config"));
  ASSERT_EQ(loaded.outcome, LoadOutcome::loaded) << output.standardOutput.substr(0, 300);
  EXPECT_EQ(host.peak, static_cast<int>(kConfigFilesHeldOpen));
  EXPECT_EQ(host.alive, 0);
  EXPECT_EQ(output.standardOutput, expectedOutput);
  EXPECT_EQ(output.standardError, expectedError);
  std::vector<std::string> areas;
  for (const Area& area : loaded.config->echoAreas) areas.push_back(area.areaName.value_or(""));
  EXPECT_EQ(areas, expectedAreas);
  EXPECT_EQ(loaded.config->readFiles, expectedFiles);
  EXPECT_EQ(loaded.config->sysop, "After");
}

TEST_F(LoadConfigTest, AFileThatBreaksOffWhileItWaitsInMemoryFailsWhereItWouldStreamed) {
  // The file's rest is read into memory, failure and all, while the chain below it is read; the
  // lines before the failure still count, after the chain, and the failure is reported when
  // the reading reaches it, as it is when the file is read from its source at its turn.
  const std::string missing = "Parameter missing after include!\n";
  // Where the messages of the included files are: DEEPEST is the last file of the chain.
  const std::string inChain = "[stderr] Line 1 above is a line of the included file DEEPEST\n";
  const std::string inSub = "[stderr] Line 2 above is a line of the included file sub.cfg\n";
  struct Case {
    const char* breaking;
    std::size_t limit;  // the characters given before the reading fails: its last line is cut
    LoadOutcome outcome;
    std::string printed;
  };
  const Case cases[] = {
      {"sub.cfg", 23, LoadOutcome::faulty,
       "Line 1: " + missing + "Error 1 (line 1): include\n" + inChain + "Line 2: " + missing +
           "Error 1 (line 2): include\n" + inSub + "Error 1 (line 2): include sub.cfg\n" +
           "[stderr] Could not read sub.cfg to its end: Input/output error\n" + "Line 3: " +
           missing + "Error 1 (line 3): include\n" + "Please correct above error(s) first!\n"},
      {"config", 36, LoadOutcome::cannotOpen,
       "Line 1: " + missing + "Error 1 (line 1): include\n" + inChain + "Line 2: " + missing +
           "Error 1 (line 2): include\n" + inSub + "Line 3: " + missing +
           "Error 1 (line 3): include\n" + "Could not find config-file!\n" +
           "[stderr] Could not read config to its end: Input/output error\n"},
  };
  fixture.dir().write("config", "name Joe\ninclude sub.cfg\ninclude\nsysop After\n");
  fixture.dir().write("sub.cfg", "include c/0\ninclude\nlocation There\n");
  // Streamed: every file keeps its source. In memory: the chain is deep enough that both files
  // give up theirs.
  for (const int depth : {1, static_cast<int>(kConfigFilesHeldOpen) + 4}) {
    std::filesystem::remove_all(fixture.dir().file("c"));
    writeIncludeChain(fixture.dir(), depth, "include\n");
    for (const Case& c : cases) {
      BreakingHost host(fixture.host(), c.breaking, c.limit);
      InterleavedOutput output;
      LoadedConfig loaded = loadConfig(host, output, std::string("config"));
      EXPECT_EQ(loaded.outcome, c.outcome) << c.breaking << " depth " << depth;
      const std::string deepest = "c/" + std::to_string(depth - 1);
      EXPECT_EQ(output.printed, testing::replaceAll(c.printed, "DEEPEST", deepest))
          << c.breaking << " depth " << depth;
    }
  }
}

TEST_F(LoadConfigTest, AnIncludeOfAFileWaitingInMemoryIsRecursive) {
  // Named otherwise than it was read, a file is known by its identity alone, which it keeps
  // when it gives up its source.
  const int deep = static_cast<int>(kConfigFilesHeldOpen) + 4;
  for (const int depth : {2, deep}) {
    // In the chain of two, "c/./1" is the very file that holds the include; in the deep chain all
    // three names belong to files further up.
    for (const char* again : {"./config", "./c/0", "c/./1"}) {
      std::filesystem::remove_all(fixture.dir().file("c"));
      writeIncludeChain(fixture.dir(), depth, std::string("include ") + again + "\nname deepest\n");
      OpenTextCountingHost host(fixture.host());
      fixture.dir().write("config", "include c/0\n");
      CapturedOutput output;
      loadConfig(host, output, std::string("config"));
      // The two directory warnings follow because config sets neither, and they show that the
      // loading went on to its end.
      EXPECT_EQ(output.standardOutput, std::string("Line 1: WARNING: recursive include of file ") +
                                           again + " detected and fixed!\n" +
                                           "Warning: No msgBaseDir specified in config file!\n" +
                                           "Warning: No dupeHistoryDir specified in config file!\n")
          << again << " depth " << depth;
      // Only an upper bound, since the chain of two need not reach the limit.
      EXPECT_LE(host.peak, static_cast<int>(kConfigFilesHeldOpen));
    }
  }
}

// The file that is read is the one the search opened: replaced after that (here, where a probe of
// it would stand), it is read as it was.
TEST_F(LoadConfigTest, EachCandidateIsOpenedOnceAndTheFileOpenedIsRead) {
  fixture.dir().write("config", "name Original\n");
  fixture.dir().write("replacement", "name Replacement\n");
  bool replaced = false;
  fixture.host().setBeforeCall([&](testing::HostCall call, int) {
    if (call != testing::HostCall::canOpenForReading || replaced) return;
    replaced = true;
    std::filesystem::rename(fixture.dir().file("replacement"), fixture.dir().file("config"));
  });
  LoadRun run = fixture.loadAsIs();
  ASSERT_EQ(run.outcome, LoadOutcome::loaded);
  EXPECT_EQ(run.config->name, "Original");
  EXPECT_EQ(fixture.host().calls(testing::HostCall::openTextFile), 1);
  EXPECT_EQ(fixture.host().calls(testing::HostCall::canOpenForReading), 0);
}

// Whether the process `child` waits in the system call `call`, as /proc tells.
bool waitsIn(pid_t child, long call) {
  std::ifstream syscall("/proc/" + std::to_string(child) + "/syscall");
  long number = -1;
  return static_cast<bool>(syscall >> number) && number == call;
}

// The configuration is opened once, and what is read is what was opened: from a FIFO whose writer
// already waits, the whole text, every time; from one with no writer, an empty text.
TEST(LoadConfigFifoTest, AFifoWhoseWriterWaitsIsReadWhole) {
  testing::TempDir dir;
  const std::string fifo = dir.file("config");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (int load = 0; load < 40; ++load) {
    SCOPED_TRACE(::testing::Message() << "load " << load);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      std::FILE* pipe = std::fopen(fifo.c_str(), "w");  // waits for the reader
      if (pipe == nullptr) ::_exit(1);
      // More than a pipe holds, so that the writer still writes when the text is read.
      for (int line = 0; line < 4000; ++line) std::fputs("# a comment of some length\n", pipe);
      std::fputs("name From the pipe\nmsgbasedir passthrough\ndupehistorydir .\n", pipe);
      ::_exit(std::fclose(pipe) == 0 ? 0 : 1);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!waitsIn(writer, SYS_openat) && std::chrono::steady_clock::now() < deadline) {
      ::usleep(1000);
    }
    CapturedOutput output;
    const LoadedConfig loaded = loadConfig(posixHost(), output, fifo);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_EQ(loaded.outcome, LoadOutcome::loaded) << output.standardOutput;
    EXPECT_EQ(loaded.config->name, "From the pipe");
    EXPECT_EQ(output.standardOutput, "");
  }
  CapturedOutput output;
  const LoadedConfig empty = loadConfig(posixHost(), output, fifo);
  ASSERT_EQ(empty.outcome, LoadOutcome::loaded);
  EXPECT_EQ(empty.config->name, std::nullopt);
}

}  // namespace
}  // namespace histsweep
