// Whole-program runs of histSweep on real dupe histories, made relative to the clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "support/history_builder.h"
#include "support/replace_all.h"
#include "support/sparse_file.h"
#include "support/temp_dir.h"

namespace histsweep::testing {
namespace {

// Seconds in a day, unsigned and 32 bits wide like the clock value it is subtracted from: `now -
// 30 * kDay` lies 2,592,000 seconds back.
constexpr std::uint32_t kDay = 86400;

// Gives each test its own directory with an empty dupes folder, since GoogleTest builds a new
// fixture per test. A test writes its config and its histories first and then calls run(), which
// purges them in place. What writeHistory returned is therefore the one record of the bytes as
// they were before.
class PurgeRunTest : public ::testing::Test {
 protected:
  // The clock is read once, so the packs of a test are dated from the same moment. The program
  // reads its own clock a little later; that delay does no harm because the packs lie whole days
  // away from a limit of 7 days, not close to it.
  PurgeRunTest() : now(static_cast<std::uint32_t>(std::time(nullptr))) {
    dir.makeDirectory("dupes");
  }

  // A history with one old pack and one young one, and its index.
  HistoryBuilder writeHistory(const std::string& name) {
    HistoryBuilder builder;
    // The order matters to purgedHistory: pack 0 is the one to drop, 30 days old, and pack 1 the
    // one to keep, a day old.
    builder.packOfSize(now - 30 * kDay, 2).packOfSize(now - kDay, 3);
    dir.write("dupes/" + name + ".dup", builder.history());
    dir.write("dupes/" + name + ".dup.index", builder.index());
    return builder;
  }

  // Builds the expected file from the builder that wrote the old one: a header that counts one
  // pack, then the bytes of pack 1 unchanged. A purge that altered the kept pack, or left the old
  // count of two in the header, would not match.
  std::string purgedHistory(const HistoryBuilder& old) {
    return HistoryBuilder().packCount(1).header() + old.packBytes(1);
  }

  // Runs without options, so no report lines are expected. The program starts inside the test
  // directory, which is why configurations and messages can name files relatively, as in
  // dupes/broken.dup.
  ProgramRun run() { return runProgram(HISTSWEEP_BINARY, {}, dir.path(), baseEnvironment()); }

  std::uint32_t now;
  TempDir dir;
};

TEST_F(PurgeRunTest, PurgesEveryAreaWithDupeCheckingInDefinitionOrder) {
  // Five areas differ in one respect each: Off.Area has no dupe checking, Local.Area is not an
  // echo area, Alpha.Area sets no limit of its own, and No.History gets no files. Zeta.Area stands
  // before Alpha.Area so that output in alphabetical order would fail the test.
  dir.write("config",
            "msgbasedir passthrough\n"
            "dupehistorydir dupes\n"
            "echoarea Zeta.Area Passthrough -dupeCheck move -dupehistory 7\n"
            "echoarea Off.Area Passthrough\n"
            "echoarea Alpha.Area Passthrough -dupeCheck del\n"
            "localarea Local.Area Passthrough -dupeCheck move\n"
            "echoarea No.History Passthrough -dupeCheck move\n");
  const HistoryBuilder zeta = writeHistory("zeta.area");
  const HistoryBuilder off = writeHistory("off.area");
  const HistoryBuilder alpha = writeHistory("alpha.area");
  const HistoryBuilder local = writeHistory("local.area");

  ProgramRun result = run();
  // Names come out in lower case, as in the file names. The area without a history is still
  // listed, and its absence is no error.
  EXPECT_EQ(result.standardOutput, "histSweep v0.9.6\n\nzeta.area\nalpha.area\nno.history\n");
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readWholeFile(dir.file("dupes/zeta.area.dup")), purgedHistory(zeta));
  // The header takes 12 bytes, so the single pack that is left begins at offset 12 and the new
  // index holds just that number.
  EXPECT_EQ(readWholeFile(dir.file("dupes/zeta.area.dup.index")), indexBytes({12}));
  EXPECT_EQ(readWholeFile(dir.file("dupes/alpha.area.dup")), purgedHistory(alpha));
  // Neither an echo area without dupe checking nor any other kind of area is purged.
  EXPECT_EQ(readWholeFile(dir.file("dupes/off.area.dup")), off.history());
  // The old pack is still in these files, so an unchanged history shows that the area was passed
  // over, not that it had nothing to drop.
  EXPECT_EQ(readWholeFile(dir.file("dupes/local.area.dup")), local.history());
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("dupes"))) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    ++files;
  }
  // Four areas with a history and an index each make 8 files. A leftover of the purge, or a file
  // created for no.history, would raise the count.
  EXPECT_EQ(files, 8u);
}

TEST_F(PurgeRunTest, AFailedAreaIsReportedAndTheOthersArePurged) {
  dir.write("config",
            "msgbasedir passthrough\n"
            "dupehistorydir dupes\n"
            "echoarea Broken Passthrough -dupeCheck move\n"
            "echoarea Good Passthrough -dupeCheck move\n");
  // The length 4 is needed because the bytes contain zeros: without it the string would end after
  // the first byte. The leading 5 is the header size that the message below rejects, as a header
  // needs at least 12 bytes.
  dir.write("dupes/broken.dup", std::string("\x05\x00\x00\x02", 4));
  dir.write("dupes/broken.dup.index", indexBytes({12}));
  const HistoryBuilder good = writeHistory("good");

  ProgramRun result = run();
  EXPECT_EQ(result.standardOutput, "histSweep v0.9.6\n\nbroken\ngood\n");
  EXPECT_EQ(result.standardError,
            "Could not purge the dupe history of broken: dupes/broken.dup: "
            "header size 5 is below 12\n");
  // One failed area is enough for status 1, even though the area after it was purged.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(readWholeFile(dir.file("dupes/broken.dup")), std::string("\x05\x00\x00\x02", 4));
  EXPECT_EQ(readWholeFile(dir.file("dupes/good.dup")), purgedHistory(good));
}

// A sparse history of 64 GiB, its header and packs written and the rest a hole, is refused at
// once, and the areas after it are purged.
TEST_F(PurgeRunTest, ASparseHistoryIsNotUnderstoodAndLeftAsItWas) {
  dir.write("config",
            "msgbasedir passthrough\n"
            "dupehistorydir dupes\n"
            "echoarea Sparse Passthrough -dupeCheck move\n"
            "echoarea Good Passthrough -dupeCheck move\n");
  // Writes a normal history and its index first. The history is then replaced by the sparse file,
  // while the index stays, so it still matches the packs at the head of the file.
  const HistoryBuilder sparse = writeHistory("sparse");
  const std::string path = dir.file("dupes/sparse.dup");
  // 64 * 2^30 = 68,719,476,736 bytes. The shift is done in 64 bits, as the result does not fit in
  // 32.
  constexpr std::uint64_t kSize = std::uint64_t{64} << 30;
  ASSERT_TRUE(writeSparseFile(path, {{0, sparse.history()}}, kSize));
  // Without support for holes the file would really occupy its full size, and there would be
  // nothing for the program to refuse, so the test is skipped instead of failed.
  if (!takesLessRoomThanItsSize(path)) GTEST_SKIP() << "the file system here has no holes";
  // Where the hole begins depends on the block size of the file system, so the position is
  // measured here and put into the expected message. It must lie below kSize: a position at the
  // end of the file would mean that no range inside it is missing.
  const std::optional<std::uint64_t> hole = firstHoleOf(path);
  ASSERT_TRUE(hole.has_value() && *hole < kSize);
  const HistoryBuilder good = writeHistory("good");

  const ProgramRun result =
      runProgram(HISTSWEEP_BINARY, {"--verbose"}, dir.path(), baseEnvironment());
  EXPECT_EQ(result.standardOutput,
            "histSweep v0.9.6\n\nsparse\n"
            "  dry-run=no outcome=fail kept-packs=0 kept-bytes=0 dropped-packs=0 dropped-bytes=0 "
            "recovered=no index-rebuilt=no reason=not-understood\n"
            "good\n"
            "  dry-run=no outcome=purge kept-packs=1 kept-bytes=" +
                std::to_string(good.packBytes(1).size()) +
                " dropped-packs=1 dropped-bytes=" + std::to_string(good.packBytes(0).size()) +
                " recovered=no index-rebuilt=no reason=none\n"
                "totals: areas=2 purged=1 skipped=0 failed=1 kept-packs=1 kept-bytes=" +
                std::to_string(good.packBytes(1).size()) + " dropped-packs=1 dropped-bytes=" +
                std::to_string(good.packBytes(0).size()) + " config=config\n");
  // The message gives both the start of the hole and the file size, so both are built from the
  // values above.
  EXPECT_EQ(result.standardError,
            "Could not purge the dupe history of sparse: dupes/sparse.dup: a hole (a range never "
            "written) begins at byte " +
                std::to_string(*hole) + ", before the end at byte " + std::to_string(kSize) +
                "; a tosser never leaves one\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(std::filesystem::file_size(path), kSize);
  // The same first hole shows that the refusal did not fill in the file. Together with the size
  // and the head of the file, this checks it without reading 64 GiB.
  EXPECT_EQ(firstHoleOf(path), hole);
  EXPECT_EQ(readBytesUncached(path, 0, sparse.history().size()), sparse.history());
  EXPECT_EQ(readWholeFile(dir.file("dupes/sparse.dup.index")), sparse.index());
  EXPECT_EQ(readWholeFile(dir.file("dupes/good.dup")), purgedHistory(good));
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("dupes"))) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    ++files;
  }
  // Two areas with a history and an index each: the refused one keeps both of its files, and the
  // purged one gets no extra file.
  EXPECT_EQ(files, 4u);
}

TEST_F(PurgeRunTest, WithoutADupeDirectoryNothingIsTouched) {
  // The configuration names no dupehistorydir, and its second line is not a known keyword. Both
  // give a message on standard output, yet the run goes on, lists the area and ends with status 0.
  dir.write("config",
            "msgbasedir passthrough\necho area\nechoarea A Passthrough -dupeCheck move\n");
  // The history goes into dupes although the configuration never mentions that directory. Its
  // 30-day-old pack would be dropped if the program fell back on it.
  const HistoryBuilder kept = writeHistory("a");
  ProgramRun result = run();
  EXPECT_EQ(result.standardOutput,
            "histSweep v0.9.6\n\nUnrecognized line(2): echo area\n"
            "Warning: No dupeHistoryDir specified in config file!\na\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readWholeFile(dir.file("dupes/a.dup")), kept.history());
}

// Every file below `root` by its relative path: its bytes, which file it is and when it was last
// modified. A dry run must leave all of them as they are.
std::map<std::string, std::string> fileStates(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Bytes alone would miss a file replaced by an equal copy, which gets another inode, or one
    // rewritten in place, which gets a new time, hence the nanoseconds. Subdirectories are walked
    // too: the modification time of dupes changes when a name is added or removed, so even a
    // temporary file that is gone again is noticed.
    struct stat info;
    if (::lstat(entry.path().c_str(), &info) != 0) ADD_FAILURE() << entry.path();
    files[std::filesystem::relative(entry.path(), root).string()] =
        readWholeFile(entry.path().string()) + "|inode " + std::to_string(info.st_ino) +
        "|modified " + std::to_string(info.st_mtim.tv_sec) + "." +
        std::to_string(info.st_mtim.tv_nsec);
  }
  return files;
}

// Drops the lines that begin with the area report or the totals and keeps the others byte for
// byte, line ends included. What is left of a verbose run can then be compared with the output of
// a plain one.
std::string withoutReportLines(const std::string& text) {
  std::string kept;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Moves `end` past the newline, or to the end of the text when the last line has none. Either
    // way it lies beyond `start`, so the loop advances and ends.
    end = end == std::string::npos ? text.size() : end + 1;
    // 10 and 8 are the lengths of the two prefixes and must change with them. A line shorter than
    // its prefix simply compares unequal.
    if (text.compare(start, 10, "  dry-run=") != 0 && text.compare(start, 8, "totals: ") != 0) {
      kept += text.substr(start, end - start);
    }
    start = end;
  }
  return kept;
}

// Areas whose histories have old packs, a stale index, leftovers of an interrupted purge, no
// index, or a header that cannot be right.
class OptionRunTest : public ::testing::Test {
 protected:
  OptionRunTest() : now(static_cast<std::uint32_t>(std::time(nullptr))) {
    // The pack to keep lies between two old ones, 30 and 20 days back, so a purge has to cut on
    // both sides of it. Both packs of `young` are within the limit of 7 days, so nothing is
    // dropped from that history.
    mixed.packOfSize(now - 30 * kDay, 2).packOfSize(now - kDay, 3).packOfSize(now - 20 * kDay, 1);
    young.packOfSize(now - 2 * kDay, 1).packOfSize(now - kDay, 2);
  }

  // Not the SetUp hook of GoogleTest: a test calls it itself, with its own directory. Because it
  // takes the directory and changes no member, a test can fill two directories with the same bytes
  // and compare two runs.
  void setUp(const TempDir& dir) const {
    dir.write("config",
              "msgbasedir passthrough\n"
              "dupehistorydir dupes\n"
              "echoarea Mixed Passthrough -dupeCheck move -dupehistory 7\n"
              "echoarea Stale Passthrough -dupeCheck move -dupehistory 7\n"
              "echoarea Off Passthrough -dupehistory 7\n"
              "echoarea Left Passthrough -dupeCheck del -dupehistory 7\n"
              "echoarea NoIndex Passthrough -dupeCheck move\n"
              "echoarea Broken Passthrough -dupeCheck move\n");
    dir.write("dupes/mixed.dup", mixed.history());
    dir.write("dupes/mixed.dup.index", mixed.index());
    dir.write("dupes/stale.dup", young.history());
    // The history has two packs but this index lists only the first, at offset 12. That mismatch
    // is what makes the report say index-rebuilt=yes.
    dir.write("dupes/stale.dup.index", indexBytes({12}));
    dir.write("dupes/off.dup", mixed.history());
    dir.write("dupes/off.dup.index", mixed.index());
    // A purge died after it moved the index aside and removed the history.
    dir.write("dupes/left.dup.tmp", mixed.history());
    dir.write("dupes/left.dup.index.tmp", mixed.index());
    // No index is written for this one, so the purge has to find the packs from the history alone.
    dir.write("dupes/noindex.dup", mixed.history());
    dir.write("dupes/broken.dup", std::string("\x05\x00\x00\x02", 4));
    dir.write("dupes/broken.dup.index", indexBytes({12}));
  }

  ProgramRun run(const TempDir& dir, const std::vector<std::string>& arguments) const {
    return runProgram(HISTSWEEP_BINARY, arguments, dir.path(), baseEnvironment());
  }

  std::uint32_t now;
  HistoryBuilder mixed;
  HistoryBuilder young;
};

TEST_F(OptionRunTest, ADryRunChangesNoFileAndTheRealPurgeThenDoesWhatItReported) {
  TempDir dir;
  setUp(dir);
  const auto before = fileStates(dir.path());
  const ProgramRun dryRun = run(dir, {"--dry-run"});
  EXPECT_EQ(fileStates(dir.path()), before);

  // Begins with the value of kept-bytes and runs on through the dropped fields, to be pasted after
  // "kept-bytes=". Three areas hold `mixed` and share it: pack 1 stays, packs 0 and 2 go.
  const std::string kept = std::to_string(mixed.packBytes(1).size()) +
                           " dropped-packs=2 dropped-bytes=" +
                           std::to_string(mixed.packBytes(0).size() + mixed.packBytes(2).size());
  const std::string youngBytes =
      std::to_string(young.packBytes(0).size() + young.packBytes(1).size());
  // Off has no dupe checking, so 5 of the 6 areas are listed. The totals add up as 3 * 1 + 2 = 5
  // kept packs and 3 * 2 = 6 dropped ones; the failed area adds nothing to either.
  EXPECT_EQ(dryRun.standardOutput,
            "histSweep v0.9.6\n\n"
            "mixed\n"
            "  dry-run=yes outcome=purge kept-packs=1 kept-bytes=" +
                kept +
                " recovered=no index-rebuilt=no reason=none\n"
                "stale\n"
                "  dry-run=yes outcome=purge kept-packs=2 kept-bytes=" +
                youngBytes +
                " dropped-packs=0 dropped-bytes=0 recovered=no index-rebuilt=yes reason=none\n"
                "left\n"
                "  dry-run=yes outcome=purge kept-packs=1 kept-bytes=" +
                kept +
                " recovered=yes index-rebuilt=no reason=none\n"
                "noindex\n"
                "  dry-run=yes outcome=purge kept-packs=1 kept-bytes=" +
                kept +
                " recovered=no index-rebuilt=yes reason=none\n"
                "broken\n"
                "  dry-run=yes outcome=fail kept-packs=0 kept-bytes=0 dropped-packs=0 "
                "dropped-bytes=0 recovered=no index-rebuilt=no reason=not-understood\n"
                "totals: areas=5 purged=4 skipped=0 failed=1 kept-packs=5 kept-bytes=" +
                std::to_string(3 * mixed.packBytes(1).size() + young.packBytes(0).size() +
                               young.packBytes(1).size()) +
                " dropped-packs=6 dropped-bytes=" +
                std::to_string(3 * (mixed.packBytes(0).size() + mixed.packBytes(2).size())) +
                " config=config\n");
  const std::string brokenMessage =
      "Could not purge the dupe history of broken: dupes/broken.dup: header size 5 is below "
      "12\n";
  EXPECT_EQ(dryRun.standardError, brokenMessage);
  EXPECT_EQ(dryRun.status, 1);

  // A plain run on a copy of the same files: the options add the report lines and nothing else.
  TempDir plainDir;
  // The plain run needs a directory of its own, because a purge uses up its input: a second one in
  // the same place would find nothing left to drop or repair.
  setUp(plainDir);
  const ProgramRun plain = run(plainDir, {});

  const ProgramRun verbose = run(dir, {"--verbose"});
  // Runs in the directory that the dry run left untouched, so the two reports may differ in the
  // dry-run field alone, including the recovered and rebuilt flags.
  EXPECT_EQ(verbose.standardOutput,
            replaceAll(dryRun.standardOutput, "  dry-run=yes ", "  dry-run=no "));
  EXPECT_EQ(verbose.standardError, brokenMessage);
  EXPECT_EQ(verbose.status, 1);
  EXPECT_EQ(withoutReportLines(verbose.standardOutput), plain.standardOutput);
  EXPECT_EQ(verbose.standardError, plain.standardError);
  EXPECT_EQ(verbose.status, plain.status);
  // fileStates would not do here: the files of two directories have different inodes and times
  // even when their contents agree.
  EXPECT_EQ(filesBelow(dir.path()), filesBelow(plainDir.path()));

  const std::string purged = HistoryBuilder().packCount(1).header() + mixed.packBytes(1);
  EXPECT_EQ(readWholeFile(dir.file("dupes/mixed.dup")), purged);
  EXPECT_EQ(readWholeFile(dir.file("dupes/mixed.dup.index")), indexBytes({12}));
  EXPECT_EQ(readWholeFile(dir.file("dupes/stale.dup")), young.history());
  EXPECT_EQ(readWholeFile(dir.file("dupes/stale.dup.index")), young.index());
  EXPECT_EQ(readWholeFile(dir.file("dupes/left.dup")), purged);
  EXPECT_EQ(readWholeFile(dir.file("dupes/left.dup.index")), indexBytes({12}));
  EXPECT_FALSE(pathExists(dir.file("dupes/left.dup.tmp")));
  EXPECT_FALSE(pathExists(dir.file("dupes/left.dup.index.tmp")));
  // The history that had lost its index is purged and given a new one from its own packs.
  EXPECT_EQ(readWholeFile(dir.file("dupes/noindex.dup")), purged);
  EXPECT_EQ(readWholeFile(dir.file("dupes/noindex.dup.index")), indexBytes({12}));
  EXPECT_EQ(readWholeFile(dir.file("dupes/off.dup")), mixed.history());

  // Now the histories hold what the purge left: a dry run has nothing more to drop.
  const ProgramRun again = run(dir, {"-n"});
  EXPECT_NE(
      again.standardOutput.find("mixed\n  dry-run=yes outcome=purge kept-packs=1 kept-bytes=" +
                                std::to_string(mixed.packBytes(1).size()) +
                                " dropped-packs=0 dropped-bytes=0 recovered=no "
                                "index-rebuilt=no reason=none\n"),
      std::string::npos)
      << again.standardOutput;
}

// An argument that is neither an option nor an option's value ends the run before anything is
// read, in every mode: one line on standard error for each, nothing on standard output (not
// even the banner, which comes before the configuration is looked for), status 1, and not one
// file of the directory changed.
TEST_F(OptionRunTest, AnArgumentThatIsNoOptionEndsTheRunBeforeAnythingIsRead) {
  const std::string operand =
      "histSweep takes no file name: to read the configuration from a file, use --config FILE\n";
  // The message repeats the argument whole: "-nx" is reported as "-nx", although its first letter
  // is a valid option.
  const auto unknown = [](const std::string& argument) {
    return "unknown option " + argument + " (see histSweep --help)\n";
  };
  struct Case {
    std::vector<std::string> arguments;
    std::string standardError;
  };
  // Near misses are refused and not guessed at, including the shortened "--dry". After "--" even
  // "--dry-run" counts as a file name. The last case shows that reading goes on after an error:
  // "-x" takes no value, so "anything" is an error of its own, and the three messages come in the
  // order of the arguments.
  const Case cases[] = {
      {{"--dryrun"}, unknown("--dryrun")},
      {{"-dry-run"}, unknown("-dry-run")},
      {{"--dry"}, unknown("--dry")},
      {{"--verbose=x"}, unknown("--verbose=x")},
      {{"-nx"}, unknown("-nx")},
      {{"-?"}, unknown("-?")},
      {{"dry-run"}, operand},
      {{"config"}, operand},
      {{"-"}, operand},
      {{""}, operand},
      {{"--", "--dry-run"}, operand},
      {{"-n", "-x", "anything", "--lock-timeout", "soon"},
       unknown("-x") + operand +
           "option --lock-timeout needs a whole number of seconds from 0 to 86400, not 'soon'\n"},
  };
  // 12 cases in 7 modes make 84 runs. The mode is placed before the faulty arguments, so "--help"
  // or "--version" would fail here if it were acted on as soon as it was read.
  const std::vector<std::string> modes[] = {
      {}, {"--help"}, {"--version"}, {"--check"}, {"--dry-run"}, {"-v"}, {"--strict"},
  };
  TempDir dir;
  setUp(dir);
  const auto before = fileStates(dir.path());
  for (const Case& c : cases) {
    for (const std::vector<std::string>& mode : modes) {
      std::vector<std::string> arguments = mode;
      arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
      std::string shown;
      // The brackets keep an empty argument visible in a failure message, as "[]".
      for (const std::string& argument : arguments) shown += "[" + argument + "]";
      const ProgramRun result = run(dir, arguments);
      EXPECT_EQ(result.standardOutput, "") << shown;
      EXPECT_EQ(result.standardError, c.standardError) << shown;
      EXPECT_EQ(result.status, 1) << shown;
      EXPECT_EQ(fileStates(dir.path()), before) << shown;
    }
  }
}

// Bundled short options and every form of an option's value do what the options written out
// do.
TEST_F(OptionRunTest, BundlesAndValueFormsRunAsTheOptionsWrittenOut) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> writtenOut;
  };
  // A letter that takes a value ends its bundle: in "-ncconfig" the rest, "config", is the value
  // of -c, while in "-nvc" the value is the next argument. Naming config explicitly gives the same
  // output as finding it by default. Where help and version meet other letters, the first one
  // decides: "-hV" prints the help and "-Vn" the version.
  const Case cases[] = {
      {{"-nv"}, {"--dry-run", "--verbose"}},
      {{"-vn", "--"}, {"--dry-run", "--verbose"}},
      {{"-c", "config", "-n"}, {"--dry-run"}},
      {{"-cconfig", "-n"}, {"--dry-run"}},
      {{"-ncconfig"}, {"--dry-run"}},
      {{"-nvc", "config"}, {"--dry-run", "--verbose"}},
      {{"--config", "config", "--check"}, {"--check"}},
      {{"--config=config", "--check"}, {"--check"}},
      {{"--lock-timeout=5", "-n"}, {"--dry-run", "--lock-timeout", "5"}},
      {{"-hV"}, {"--help"}},
      {{"-Vn"}, {"--version"}},
  };
  TempDir dir;
  setUp(dir);
  const auto before = fileStates(dir.path());
  for (const Case& c : cases) {
    const std::string shown = c.arguments.front();
    const ProgramRun bundled = run(dir, c.arguments);
    const ProgramRun writtenOut = run(dir, c.writtenOut);
    // Two runs that were both refused would also agree with each other, with nothing on standard
    // output, so the output must not be empty.
    EXPECT_NE(bundled.standardOutput, "") << shown;
    EXPECT_EQ(bundled.standardOutput, writtenOut.standardOutput) << shown;
    EXPECT_EQ(bundled.standardError, writtenOut.standardError) << shown;
    EXPECT_EQ(bundled.status, writtenOut.status) << shown;
    EXPECT_EQ(fileStates(dir.path()), before) << shown;  // none of them purges
  }
  // And a bundle that purges does purge, with its report lines.
  const ProgramRun purged = run(dir, {"-vc", "config"});
  EXPECT_NE(purged.standardOutput.find("mixed\n  dry-run=no outcome=purge "), std::string::npos)
      << purged.standardOutput;
  EXPECT_NE(fileStates(dir.path()), before);
}

TEST_F(OptionRunTest, CheckLoadsTheConfigurationAndTouchesNoFile) {
  TempDir dir;
  setUp(dir);
  const auto before = fileStates(dir.path());
  const ProgramRun checked = run(dir, {"--check"});
  // Six echo areas are defined, and Off is the one without dupe checking. The unreadable history
  // of Broken does not count against the check, which ends with status 0.
  EXPECT_EQ(checked.standardOutput,
            "histSweep v0.9.6\n\ncheck: echo-areas=6 dupe-checking=5 dupe-directory=dupes/ "
            "config=config\n");
  EXPECT_EQ(checked.standardError, "");
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(fileStates(dir.path()), before);

  dir.write("config", "dupehistorydir dupes\nechoarea Mixed -dupeCheck move\nlink\n");
  // The configuration has just been rewritten, so `before` no longer applies and a new state is
  // taken to compare with.
  const auto faulty = fileStates(dir.path());
  const ProgramRun failed = run(dir, {"--check", "--verbose", "-n"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.standardOutput.find("Please correct above error(s) first!\n"), std::string::npos)
      << failed.standardOutput;
  EXPECT_EQ(fileStates(dir.path()), faulty);
}

}  // namespace
}  // namespace histsweep::testing
