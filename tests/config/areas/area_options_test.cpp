/*
 * Exercises the options that follow the path of an echoarea statement, from the words typed to the
 * field set and the message printed. The cases go through runOptions, which defines two own
 * addresses, runs one statement on a new runner and separates the options' messages from the
 * dispatcher's error line. The tables then compare the count of faults, the exact messages and the
 * area last added. Count and messages are checked apart because some faults print nothing here and
 * some messages count nothing.
 */
#include "config/areas/area_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/statement_runner.h"

namespace histsweep {
namespace {

using testing::StatementRunner;

// Runs "echoarea Area path <words>" and gives the area.
struct OptionRun {
  // Faults counted by the statement. Zero does not mean silence: -fowner without a value prints a
  // message and still gives 0.
  int result;
  std::string printed;  // the statement's own messages, without the dispatcher's error line
  std::unique_ptr<StatementRunner> runner;  // holds the configuration the area points into
  // Needs at least one echo area in the list; a statement with a name and a path adds one even
  // when its options are faulty. The reference is good as long as runner lives.
  const Area& area() const { return runner->config.echoAreas.back(); }
};

OptionRun runOptions(const std::string& words, const std::string& path = "path") {
  auto owner = std::make_unique<StatementRunner>();
  StatementRunner& runner = *owner;
  // The own addresses are there for -a: 2:5020/1.1 can be found and 2:5020/2 cannot.
  runner.run("address 2:5020/1");
  runner.run("address 2:5020/1.1");
  const std::string line = "echoarea Area " + path + " " + words;
  OptionRun run;
  runner.state.lineNumber = 4;
  run.result = runner.run(line);
  run.printed = runner.printed();
  const std::string errorLine = "Error " + std::to_string(run.result) + " (line 5): " + line + "\n";
  // The size test comes first because the sizes are unsigned: with a shorter text the subtraction
  // would wrap round and compare would throw std::out_of_range.
  if (run.result != 0 && run.printed.size() >= errorLine.size() &&
      run.printed.compare(run.printed.size() - errorLine.size(), errorLine.size(), errorLine) ==
          0) {
    run.printed.resize(run.printed.size() - errorLine.size());
  }
  // Moving the pointer leaves the runner itself where it is on the heap, so pointers inside its
  // configuration, such as an area's useAka, still hold after the return.
  run.runner = std::move(owner);
  return run;
}

TEST(AreaOptionsTest, AcceptedOptionsSetTheirField) {
  struct Case {
    std::string words;
    std::function<bool(const Area&)> holds;
  };
  // How a number is read depends on the option. -lw takes 010 as decimal 10, while -dupehistory
  // takes it as octal 8 and 0x10 as 16; its values beyond int end at the nearest limit. The lower
  // limit is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int. -fperm reads
  // octal digits, so 644 is 6*64 + 4*8 + 4 = 420. After -d the first character is dropped whatever
  // it is, which is how xSpaced loses its x.
  const Case cases[] = {
      {"-b Squish", [](const Area& a) { return a.msgBaseType == kMsgBaseSquish; }},
      {"-b squish", [](const Area& a) { return a.msgBaseType == kMsgBaseSquish; }},
      {"-B JAM", [](const Area& a) { return a.msgBaseType == kMsgBaseJam; }},
      {"-b Jam -b msg", [](const Area& a) { return a.msgBaseType == kMsgBaseMsg; }},
      {"-p 30", [](const Area& a) { return a.purge == 30; }},
      {"-p +5", [](const Area& a) { return a.purge == 5; }},
      {"-p -3", [](const Area& a) { return a.purge == -3; }},
      {"-$m 0x100", [](const Area& a) { return a.max == 256; }},
      {"-lr 5 -lw 010", [](const Area& a) { return a.levelRead == 5 && a.levelWrite == 10; }},
      {"-dupesize 020", [](const Area& a) { return a.dupeSize == 16; }},
      {"-dupehistory 0x10", [](const Area& a) { return a.dupeHistory == 16; }},
      {"-dupehistory 010", [](const Area& a) { return a.dupeHistory == 8; }},
      {"-dupehistory 99999999999", [](const Area& a) { return a.dupeHistory == 2147483647; }},
      {"-dupehistory -99999999999", [](const Area& a) { return a.dupeHistory == -2147483647 - 1; }},
      {"-dupeCheck DEL", [](const Area& a) { return a.dupeCheck == DupeCheck::del; }},
      {"-DUPECHECK Move", [](const Area& a) { return a.dupeCheck == DupeCheck::move; }},
      {"-dupeCheck move -dupeCheck off",
       [](const Area& a) { return a.dupeCheck == DupeCheck::off; }},
      {"-a 2:5020/1.1", [](const Area& a) { return a.useAka && a.useAka->point == 1; }},
      {"-tinysb", [](const Area& a) { return a.tinySB; }},
      {"-KeepUnread -killread", [](const Area& a) { return a.keepUnread && a.killRead; }},
      {"-h -nopause", [](const Area& a) { return a.hide && a.noPause; }},
      {"-manual", [](const Area& a) { return a.mandatory; }},
      {"-mandatory", [](const Area& a) { return a.mandatory; }},
      {"-dosfile", [](const Area& a) { return a.dosFile; }},
      {"-g Fido", [](const Area& a) { return a.group == "Fido"; }},
      {"-ccoff -keepsb", [](const Area& a) { return a.ccOff && a.keepSB; }},
      {"-$ -0", [](const Area& a) { return a.msgBaseType == kMsgBaseMsg; }},
      {"-fperm 644", [](const Area& a) { return a.fperm == 420u; }},
      {"-fowner news -h", [](const Area& a) { return a.hide; }},
      {"-d \"Local chat\"", [](const Area& a) { return a.description == "Local chat"; }},
      {"-d \"One\" -h", [](const Area& a) { return a.description == "One" && a.hide; }},
      {"-d xSpaced\tword\"", [](const Area& a) { return a.description == "Spaced\tword"; }},
      {"-d \"", [](const Area& a) { return a.description == ""; }},
      {"-d \"\"", [](const Area& a) { return a.description == ""; }},
      {"-d \"a\" -d \"b c\"", [](const Area& a) { return a.description == "b c"; }},
      {"-d \"" + std::string(39, 'x') + " " + std::string(39, 'y') + "\"",
       [](const Area& a) { return a.description->size() == 79; }},  // 80 characters of words
  };
  for (const Case& c : cases) {
    OptionRun run = runOptions(c.words);
    EXPECT_EQ(run.result, 0) << c.words << "\n" << run.printed;
    EXPECT_EQ(run.printed, "") << c.words;
    EXPECT_TRUE(c.holds(run.area())) << c.words;
  }
}

// Besides single faults the table holds statements with two, which count 2, and -fowner without a
// value, which prints but counts 0. Rows with empty text are faults that the dispatcher's line
// alone reports, and runOptions has cut that line off.
TEST(AreaOptionsTest, FaultyOptionsPrintTheirMessageAndCountOne) {
  struct Case {
    std::string words;
    std::string printed;
    int result;
  };
  // Each half is 41 characters with its quote, 82 together without the space, against the 80 that
  // the table of accepted options still allows.
  const std::string tooLong = "\"" + std::string(40, 'x') + " " + std::string(40, 'y') + "\"";
  const Case cases[] = {
      {"-b", "Line 5: An msgbase type is missing after -b in areaOptions!\n", 1},
      {"-b Hudson", "Line 5: MsgBase type not valid after -b in areaOptions!\n", 1},
      {"-p", "Line 5: Number is missing after -p in areaOptions!\n", 1},
      {"-p 5x", "Line 5: Number is wrong after -p in areaOptions!\n", 1},
      {"-$m x", "", 1},
      {"-$m", "", 1},
      {"-dupesize 1e3", "", 1},
      {"-dupehistory 7d", "", 1},
      {"-dupehistory", "", 1},
      {"-a", "Line 5: Adress is missing after -a in areaOptions!\n", 1},
      {"-a 2:5020/2", "Line 5: 2:5020/2 not found as address.\n", 1},
      {"-lr", "Line 5: Number is missing after -lr in areaOptions!\n", 1},
      {"-lr +5", "Line 5: Number is wrong after -lr in areaOptions!\n", 1},
      {"-lw", "Line 5: Number is missing after -lw in areaOptions!\n", 1},
      {"-lw 1x", "Line 5: Number is wrong after -lw in areaOptions!\n", 1},
      {"-dupeCheck", "Line 5: Missing dupeCheck parameter!\n", 1},
      {"-dupeCheck yes", "Line 5: Wrong dupeCheck parameter!\n", 1},
      {"-g", "", 1},
      {"-fperm", "Line 5: Missing permission parameter!\n", 1},
      {"-fperm 8", "Line 5: Error in number representation : 8 . 8!\n", 1},
      {"-fperm 64x", "Line 5: Error in number representation : 64x . x!\n", 1},
      {"-fowner", "Line 5: Missing ownership parameter!\n", 0},
      {"-x", "Line 5: There is an option missing after \"-\"!\n", 1},
      {"-", "Line 5: There is an option missing after \"-\"!\n", 1},
      {"-d", "Line 5: Error in area description!\n", 1},
      {"-d \"never closed", "Line 5: Error in area description!\n", 1},
      {"-d " + tooLong, "Line 5: Area description too large!\n", 1},
      // The words after the one that crossed the limit are read as the statement's words.
      {"-d " + tooLong + " -h z",
       "Line 5: Area description too large!\nLine 5: Error in areaOptions token=z!\n", 2},
      {"-x -y",
       "Line 5: There is an option missing after \"-\"!\n"
       "Line 5: There is an option missing after \"-\"!\n",
       2},
  };
  for (const Case& c : cases) {
    OptionRun run = runOptions(c.words);
    EXPECT_EQ(run.result, c.result) << c.words;
    EXPECT_EQ(run.printed, c.printed) << c.words;
  }
}

// The path word has already made the type passthrough when -b is read. -b then replaces the type
// and prints the warning, but counts no fault and leaves fileName empty.
TEST(AreaOptionsTest, APassthroughAreaGivenAMsgBaseIsOnlyAWarning) {
  struct Case {
    std::string words;
    std::string printed;
    std::uint32_t type;
  };
  const Case cases[] = {
      {"-b Jam", "Line 5: Logical Defect!! You could not make a Jam Area Passthrough!\n",
       kMsgBaseJam},
      {"-b Squish", "Line 5: Logical Defect!! You could not make a Squish Area Passthrough!\n",
       kMsgBaseSquish},
      {"-b Msg", "Line 5: Logical Defect!! You could not make a *.msg Area Passthrough!\n",
       kMsgBaseMsg},
      // Once the type is no longer passthrough, a second -b says nothing.
      {"-b Jam -b Msg", "Line 5: Logical Defect!! You could not make a Jam Area Passthrough!\n",
       kMsgBaseMsg},
  };
  for (const Case& c : cases) {
    OptionRun run = runOptions(c.words, "Passthrough");
    EXPECT_EQ(run.result, 0) << c.words;
    EXPECT_EQ(run.printed, c.printed) << c.words;
    EXPECT_EQ(run.area().msgBaseType, c.type) << c.words;
    EXPECT_EQ(run.area().fileName, std::nullopt) << c.words;
  }
}

}  // namespace
}  // namespace histsweep
