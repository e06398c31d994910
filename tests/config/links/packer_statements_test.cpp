/*
 * Checks the statements that define packers and unpackers: how a line is split into its parts,
 * which message each fault prints, and what a failed statement leaves in the configuration.
 * Accepted and faulty texts are loaded whole through the fixture, which gives the outcome and the
 * output. The tests of what remains after a fault pass one line to the dispatcher with a
 * configuration of their own, so that they can look at its lists directly.
 */
#include "config/links/packer_statements.h"

#include <gtest/gtest.h>

#include "config/statement_dispatch.h"
#include "support/config_fixture.h"

namespace histsweep {
namespace {

using testing::LoadRun;
using Bytes = std::vector<std::uint8_t>;

class PackerStatementTest : public ::testing::Test {
 protected:
  // Runs one statement on `config` as the dispatcher would, as line 1.
  int run(Config& config, const std::string& line) {
    state.lineNumber = 1;
    return handleStatement(state, config, line);
  }

  testing::ConfigFixture fixture;
  CapturedOutput output;
  // Stays the last member, because it is built from the fixture's host and from `output`, which
  // must exist by then.
  ReadState state{fixture.host(), output};
};

// The first word is the name and the rest is the command, with blanks or tabs between them
// skipped. A name may be defined twice; both records stay, in the order of the text.
TEST_F(PackerStatementTest, PackDefinesANamedCommand) {
  LoadRun run = fixture.loadStatements(
      "pack zip zip -9 $a $f\n"
      "PACK\tarj\t\tarj a $f $a\n"
      "pack zip pkzip $a$f\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded) << run.standardOutput;
  EXPECT_EQ(run.standardOutput, "");
  const auto& packs = run.config->packs;
  ASSERT_EQ(packs.size(), 3u);
  EXPECT_EQ(packs[0].name, "zip");
  EXPECT_EQ(packs[0].command, "zip -9 $a $f");
  EXPECT_EQ(packs[1].name, "arj");
  EXPECT_EQ(packs[1].command, "arj a $f $a");
  EXPECT_EQ(packs[2].name, "zip");
  EXPECT_EQ(packs[2].command, "pkzip $a$f");
}

TEST_F(PackerStatementTest, UnpackReadsCommandOffsetAndPattern) {
  struct Case {
    std::string value;
    std::string command;
    // Read with the prefixes of C, so 0x10 is 16 and 010 is 8. A number beyond 32 bits is no fault
    // but goes to the nearest limit: 2147483648 becomes 2147483647.
    std::int32_t offset;
    Bytes matchCode;
    // Has one byte for each byte of matchCode, with the bits set that the pattern states. In
    // "50?b" the question mark leaves four bits open, so the second byte is 0x0B with the mask
    // 0x0F.
    Bytes mask;
  };
  // A command with blanks needs quotes, and its closing quote ends it even when the offset follows
  // at once. Words after the pattern are ignored.
  const Case cases[] = {
      {"\"unzip -o $a\" 0 504b0304",
       "unzip -o $a",
       0,
       {0x50, 0x4B, 0x03, 0x04},
       {0xFF, 0xFF, 0xFF, 0xFF}},
      {"unzip$a 0x10 50?b", "unzip$a", 16, {0x50, 0x0B}, {0xFF, 0x0F}},
      {"arj$a 010 60EA more words", "arj$a", 8, {0x60, 0xEA}, {0xFF, 0xFF}},
      {"rar$a\t-2\t526172", "rar$a", -2, {0x52, 0x61, 0x72}, {0xFF, 0xFF, 0xFF}},
      {"\"lha e $a\"\t 0X1f ??2d6C", "lha e $a", 31, {0x00, 0x2D, 0x6C}, {0x00, 0xFF, 0xFF}},
      {"\"x $a\"5 ?a", "x $a", 5, {0x0A}, {0x0F}},
      {"x$a 2147483648 00", "x$a", 2147483647, {0x00}, {0xFF}},
      {"x$a -2147483649 00", "x$a", -2147483647 - 1, {0x00}, {0xFF}},
  };
  for (const Case& c : cases) {
    LoadRun loaded = fixture.loadStatements("unpack " + c.value + "\n");
    ASSERT_EQ(loaded.outcome, LoadOutcome::loaded) << c.value << "\n" << loaded.standardOutput;
    EXPECT_EQ(loaded.standardOutput, "") << c.value;
    ASSERT_EQ(loaded.config->unpacks.size(), 1u) << c.value;
    const UnpackRule& unpack = loaded.config->unpacks[0];
    EXPECT_EQ(unpack.command, c.command) << c.value;
    EXPECT_EQ(unpack.offset, c.offset) << c.value;
    EXPECT_EQ(unpack.matchCode, c.matchCode) << c.value;
    EXPECT_EQ(unpack.mask, c.mask) << c.value;
  }
}

TEST_F(PackerStatementTest, FaultyStatementsPrintTheirMessageAndTheErrorLine) {
  struct Case {
    std::string line;
    std::string message;
    int result;
  };
  // One fault is reported for each line, the first one found: "5G0" has an odd length too, but the
  // G is named. Without quotes, the command in "unzip -o $a" ends at the first blank and so lacks
  // $a. With no closing quote, the rest of the line belongs to the command and no offset is left.
  // "08" fails because a leading 0 means octal, which has no digit 8.
  const Case cases[] = {
      {"pack", "Line 1: Parameter missing after pack!\n", 1},
      {"PACK zip", "Line 1: Parameter missing after PACK!\n", 1},
      {"pack zip zip $A $f", "Line 1: $a missing in pack statement pack!\n", 2},
      {"pack zip zip", "Line 1: $a missing in pack statement pack!\n", 2},
      {"Pack zip zip $a", "Line 1: $f missing in pack statement Pack!\n", 2},
      {"pack zip zip $a $F", "Line 1: $f missing in pack statement pack!\n", 2},
      {"unpack", "Line 1: Parameter missing after unpack!\n", 1},
      {"unpack unzip 0 504b", "Line 1: $a missing in unpack statement unpack!\n", 2},
      {"UNPACK unzip -o $a 0 504b", "Line 1: $a missing in unpack statement UNPACK!\n", 2},
      {"unpack \"\"$a 0 50", "Line 1: $a missing in unpack statement unpack!\n", 2},
      {"unpack unzip$a", "Line 1: offset or match code missing in unpack statement unpack!\n", 1},
      {"unpack unzip$a 0", "Line 1: offset or match code missing in unpack statement unpack!\n", 1},
      {"unpack \"unzip $a 0 50",
       "Line 1: offset or match code missing in unpack statement unpack!\n", 1},
      {"unpack unzip$a -o 504b", "Line 1: Number is wrong for offset in unpack!\n", 1},
      {"unpack unzip$a 12k 50", "Line 1: Number is wrong for offset in unpack!\n", 1},
      {"unpack unzip$a 08 50", "Line 1: Number is wrong for offset in unpack!\n", 1},
      {"unpack unzip$a 0x 50", "Line 1: Number is wrong for offset in unpack!\n", 1},
      {"unpack unzip$a - 50", "Line 1: Number is wrong for offset in unpack!\n", 1},
      {"unpack unzip$a 0 50G1",
       "Line 1: matchCode can't contain G in in unpack statement unpack!\n", 1},
      {"unpack unzip$a 0 50g1",
       "Line 1: matchCode can't contain g in in unpack statement unpack!\n", 1},
      {"unpack unzip$a 0 5G0", "Line 1: matchCode can't contain G in in unpack statement unpack!\n",
       1},
      {"unpack unzip$a 0 50*1",
       "Line 1: matchCode can't contain * in in unpack statement unpack!\n", 1},
      {"unpack unzip$a 0 504",
       "Line 1: matchCode must be byte-aligned in unpack statement unpack!\n", 1},
      {"Unpack unzip$a 0 ?", "Line 1: matchCode must be byte-aligned in unpack statement Unpack!\n",
       1},
  };
  for (const Case& c : cases) {
    LoadRun loaded = fixture.load(c.line + "\n");
    EXPECT_EQ(loaded.outcome, LoadOutcome::faulty) << c.line;
    EXPECT_EQ(loaded.standardOutput, c.message + "Error " + std::to_string(c.result) +
                                         " (line 1): " + c.line +
                                         "\nPlease correct above error(s) first!\n")
        << c.line;
  }
}

// The record is added once there is a name and a command, before the command is searched for $a
// and $f. A caller therefore cannot take a record in the list as a sign that the statement
// succeeded.
TEST_F(PackerStatementTest, APackThatFailsItsChecksStaysInTheList) {
  struct Case {
    std::string line;
    int result;
    std::size_t packs;  // records in the list afterwards
  };
  const Case cases[] = {
      {"pack", 1, 0},
      {"pack zip", 1, 0},
      {"pack zip zip $f", 2, 1},
      {"pack zip zip $a", 2, 1},
  };
  for (const Case& c : cases) {
    Config config;
    EXPECT_EQ(run(config, c.line), c.result) << c.line;
    ASSERT_EQ(config.packs.size(), c.packs) << c.line;
    if (c.packs == 0) continue;
    EXPECT_EQ(config.packs[0].name, "zip") << c.line;
    // "pack zip " is nine characters long, so the command starts at index 9.
    EXPECT_EQ(config.packs[0].command, c.line.substr(9)) << c.line;
  }
}

// The record is filled step by step, and a fault leaves the later parts as they were. In "unpack
// unzip 7 50" the missing $a is found first, so the offset stays 0; in "unpack x$a 7 50G1" the
// offset 7 is already stored when the G stops the pattern.
TEST_F(PackerStatementTest, AnUnpackThatFailsItsChecksStaysInTheList) {
  struct Case {
    std::string line;
    int result;
    std::string command;
    std::int32_t offset;  // 0 when the offset was not accepted
  };
  const Case cases[] = {
      {"unpack unzip 7 50", 2, "unzip", 0},      {"unpack x$a", 1, "x$a", 0},
      {"unpack x$a 12k 50", 1, "x$a", 0},        {"unpack x$a 7 50G1", 1, "x$a", 7},
      {"unpack \"x $a\" -7 504", 1, "x $a", -7},
  };
  for (const Case& c : cases) {
    Config config;
    EXPECT_EQ(run(config, c.line), c.result) << c.line;
    ASSERT_EQ(config.unpacks.size(), 1u) << c.line;
    const UnpackRule& unpack = config.unpacks[0];
    EXPECT_EQ(unpack.command, c.command) << c.line;
    EXPECT_EQ(unpack.offset, c.offset) << c.line;
    // The pattern is kept only when it was read whole and without fault.
    EXPECT_TRUE(unpack.matchCode.empty()) << c.line;
    EXPECT_TRUE(unpack.mask.empty()) << c.line;
  }
  // With no value at all there is no command to store, and no record is added.
  Config config;
  EXPECT_EQ(run(config, "unpack"), 1);
  EXPECT_TRUE(config.unpacks.empty());
}

}  // namespace
}  // namespace histsweep
