/*
 * Opens logs in a temporary directory through a host with a set clock, writes entries, and
 * compares the whole file with the text expected. The layout checked is a section line before the
 * first entry an opening writes, one line per entry, and an empty line when a log that wrote
 * something is closed. The files are real, since the fault host passes calls on to the POSIX host
 * unless told to fail one. Echoed lines go to a recording output, which also shows that failures
 * to open or write print nothing.
 */
#include "log/log_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/temp_dir.h"

namespace histsweep {
namespace {

using testing::FaultHost;
using testing::HostCall;
using testing::pathExists;
using testing::readWholeFile;

// Sun 2005-01-02 09:05:03 UTC.
constexpr std::int64_t kSunday2005 = 1104656703;
// Mon 2026-12-21 08:00:00 UTC.
constexpr std::int64_t kMonday2026 = 1797840000;

// These two lines are what the clock values above give, so a change to either constant must be
// made here too. The section line holds only the date; the time stands on each entry.
const std::string kSection2005 = "----------  Sun 02 Jan 05, histSweep\n";
const std::string kSection2026 = "----------  Mon 21 Dec 26, histSweep\n";

// Keeps what is written, and counts the flushes asked for.
class RecordingOutput final : public Output {
 public:
  // The conditional yields a reference to one of the two strings, so the append changes the member
  // itself. What is not for standard output lands in standardError, where a stray message is
  // noticed.
  void write(Stream stream, std::string_view text) override {
    (stream == Stream::standardOutput ? standardOutput : standardError).append(text);
  }
  // Only counted, so that the echo test can show that echoing asks for no flush.
  void flush() override { ++flushes; }

  std::string standardOutput;
  std::string standardError;
  int flushes = 0;
};

// writeLog takes no host and no output, so a log works with those handed to openLog. Both are
// members here, and so outlive the logs that a test body holds in local variables.
class LogFileTest : public ::testing::Test {
 protected:
  LogFileTest() : host(posixHost()) {
    // Local time is UTC, so the fake clock's seconds give known dates.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // File names are given to openLog without a directory. This makes them land in the temporary
    // directory, where contents() looks for them.
    host.setWorkingDirectory(dir.path());
    host.setNow(kSunday2005);
  }

  // With an echo of 0, the default, entries go to the file alone. Each character of `levels` is
  // one chosen level, so "25" chooses '2' and '5'.
  std::unique_ptr<LogFile> open(const std::string& levels, std::int32_t echo = 0,
                                const std::string& name = "histsweep.log") {
    return openLog(host, output, name, "histSweep", levels, echo);
  }
  // Reads the file afresh at each call, also while a log still has it open. That is how the tests
  // see that an entry is in the file before the log is closed.
  std::string contents(const std::string& name = "histsweep.log") const {
    return readWholeFile(dir.file(name));
  }
  void expectNothingPrinted() const {
    EXPECT_EQ(output.standardOutput, "");
    EXPECT_EQ(output.standardError, "");
  }

  testing::TempDir dir;
  FaultHost host;
  RecordingOutput output;
};

// Opening creates the file but leaves it empty, and closing without an entry adds no empty line.
// The echo value is kept as given: 7 stays 7 and is not reduced to 1.
TEST_F(LogFileTest, OpenFillsTheRecordAndWritesNothing) {
  std::unique_ptr<LogFile> log = open("25", 7);
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->levels, "25");
  EXPECT_EQ(log->appName, "histSweep");
  EXPECT_EQ(log->isOpen, 1);
  EXPECT_EQ(log->headerWritten, 0);
  EXPECT_EQ(log->echo, 7);
  EXPECT_TRUE(pathExists(dir.file("histsweep.log")));
  EXPECT_EQ(contents(), "");
  expectNothingPrinted();
  closeLog(std::move(log));
  EXPECT_EQ(contents(), "");
}

// A level is matched as an exact character, so "aB" takes 'a' but neither 'A' nor 'b', and an
// empty list takes nothing. The '\0' case guards against a search that counts the end of the
// string as a member, as strchr does. Each case has a file of its own, so each written entry is
// the first and brings the section line.
TEST_F(LogFileTest, OnlyTheChosenLevelsAreWritten) {
  struct Case {
    const char* levels;
    char level;
    bool written;
  };
  const Case cases[] = {
      {"2", '2', true},    {"2", '5', false},  {"125", '1', true}, {"125", '5', true},
      {"125", '3', false}, {"", '2', false},   {"aB", 'a', true},  {"aB", 'A', false},
      {"aB", 'b', false},  {"2", '\0', false}, {" ", ' ', true},
  };
  int number = 0;
  for (const Case& c : cases) {
    // The level is shown as its character code, since to_string takes a char as an int: '2'
    // appears as 50. This keeps '\0' readable in a failure message.
    SCOPED_TRACE(std::string("levels \"") + c.levels + "\", level " + std::to_string(c.level));
    const std::string name = "level" + std::to_string(number++) + ".log";
    std::unique_ptr<LogFile> log = open(c.levels, 0, name);
    ASSERT_NE(log, nullptr);
    writeLog(log.get(), c.level, "entry %d", 1);
    const std::string line = std::string(1, c.level) + " 09.05.03  entry 1\n";
    EXPECT_EQ(contents(name), c.written ? kSection2005 + line : "");
    EXPECT_EQ(log->headerWritten, c.written ? 1 : 0);
    closeLog(std::move(log));
    EXPECT_EQ(contents(name), c.written ? kSection2005 + line + "\n" : "");
  }
}

TEST_F(LogFileTest, OneSectionLineBeforeTheFirstWrittenEntryAndEachEntryAtOnce) {
  std::unique_ptr<LogFile> log = open("2");
  ASSERT_NE(log, nullptr);

  // An entry that is not chosen must not use up the section line, which still has to come with the
  // first written one.
  writeLog(log.get(), '5', "not chosen");
  EXPECT_EQ(contents(), "");

  writeLog(log.get(), '2', "Reading dupes of %s.", "net.chat");
  std::string expected = kSection2005 + "2 09.05.03  Reading dupes of net.chat.\n";
  EXPECT_EQ(contents(), expected);

  writeLog(log.get(), '5', "not chosen either");
  EXPECT_EQ(contents(), expected);

  // Moves the clock from 09:05:03 to 10:06:04. The next entry must carry the new time, and no
  // second section line may appear.
  host.setNow(kSunday2005 + 3600 + 60 + 1);
  writeLog(log.get(), '2', "Error reading dupes.");
  expected += "2 10.06.04  Error reading dupes.\n";
  EXPECT_EQ(contents(), expected);

  closeLog(std::move(log));
  EXPECT_EQ(contents(), expected + "\n");
  expectNothingPrinted();
}

// The empty line between the two sections comes from closing the first log. The opening in the
// middle writes no entry, so it adds neither a section line nor an empty line.
TEST_F(LogFileTest, EveryOpeningStartsASection) {
  std::unique_ptr<LogFile> first = open("2");
  ASSERT_NE(first, nullptr);
  writeLog(first.get(), '2', "first run");
  closeLog(std::move(first));

  // An opening without entries leaves no trace.
  std::unique_ptr<LogFile> empty = open("2");
  ASSERT_NE(empty, nullptr);
  writeLog(empty.get(), '5', "not chosen");
  closeLog(std::move(empty));

  host.setNow(kMonday2026);
  std::unique_ptr<LogFile> second = open("2");
  ASSERT_NE(second, nullptr);
  writeLog(second.get(), '2', "second run, entry %d", 1);
  writeLog(second.get(), '2', "second run, entry %d", 2);
  closeLog(std::move(second));

  EXPECT_EQ(contents(),
            "----------  Sun 02 Jan 05, histSweep\n"
            "2 09.05.03  first run\n"
            "\n"
            "----------  Mon 21 Dec 26, histSweep\n"
            "2 08.00.00  second run, entry 1\n"
            "2 08.00.00  second run, entry 2\n"
            "\n");
}

// Each log remembers for itself whether its section line is written, so "from a again" follows the
// entry of b without a new one. It must also land at the present end of the file, not where a last
// stopped, or it would overwrite the lines of b. Of the three line ends at the close, one ends the
// last entry and each closing adds one.
TEST_F(LogFileTest, TwoLogsOnOneFileInterleaveTheirEntries) {
  std::unique_ptr<LogFile> a = open("2");
  std::unique_ptr<LogFile> b = open("2");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  writeLog(a.get(), '2', "from a");
  writeLog(b.get(), '2', "from b");
  writeLog(a.get(), '2', "from a again");
  closeLog(std::move(a));
  closeLog(std::move(b));
  EXPECT_EQ(contents(), kSection2005 + "2 09.05.03  from a\n" + kSection2005 +
                            "2 09.05.03  from b\n2 09.05.03  from a again\n\n\n");
}

// A missing file is expected to be empty afterwards, because opening creates it. A last line
// without a line end must stay unfinished. Echo is on, so the check of the output also shows that
// an entry not chosen is not echoed.
TEST_F(LogFileTest, ClosingWithoutEntriesLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    const char* before;  // null: the file does not exist yet
  };
  const Case cases[] = {
      {"missing", nullptr},
      {"empty", ""},
      {"earlier sections", "----------  Sat 01 Jan 05, histSweep\n2 23.59.59  old\n\n"},
      {"no line end at its end", "partial"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".log";
    if (c.before != nullptr) dir.write(name, c.before);
    std::unique_ptr<LogFile> log = open("2", 1, name);
    ASSERT_NE(log, nullptr);
    writeLog(log.get(), '5', "not chosen");
    closeLog(std::move(log));
    EXPECT_EQ(contents(name), c.before != nullptr ? c.before : "");
    expectNothingPrinted();
  }
}

// The section line follows the old text directly. The empty line between them is the one the
// earlier text already ends with.
TEST_F(LogFileTest, EntriesAreAppendedAfterWhatTheFileHeld) {
  const std::string before = "----------  Sat 01 Jan 05, histSweep\n2 23.59.59  old\n\n";
  dir.write("histsweep.log", before);
  std::unique_ptr<LogFile> log = open("2");
  ASSERT_NE(log, nullptr);
  writeLog(log.get(), '2', "new");
  closeLog(std::move(log));
  EXPECT_EQ(contents(), before + kSection2005 + "2 09.05.03  new\n\n");
}

TEST_F(LogFileTest, EchoCopiesTheEntryLinesButNotTheSectionLine) {
  struct Case {
    std::int32_t echo;
    bool echoed;
  };
  // Anything but 0 switches the echo on. 256 is here because its low byte is 0: kept in a single
  // byte, it would turn the echo off.
  const Case cases[] = {{0, false}, {1, true}, {-1, true}, {256, true}};
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("echo " + std::to_string(c.echo));
    // Assigning empties the recorder but keeps the same object, the one handed to each openLog.
    output = RecordingOutput();
    const std::string name = "echo" + std::to_string(number++) + ".log";
    std::unique_ptr<LogFile> log = open("25", c.echo, name);
    ASSERT_NE(log, nullptr);
    writeLog(log.get(), '2', "Reading dupes of %s.", "net.chat");
    writeLog(log.get(), '3', "not chosen");
    writeLog(log.get(), '5', "%u entries", 12u);
    closeLog(std::move(log));

    const std::string entries = "2 09.05.03  Reading dupes of net.chat.\n5 09.05.03  12 entries\n";
    EXPECT_EQ(contents(name), kSection2005 + entries + "\n");
    EXPECT_EQ(output.standardOutput, c.echoed ? entries : "");
    EXPECT_EQ(output.standardError, "");
    EXPECT_EQ(output.flushes, 0);
  }
}

// The year is cut to two digits: 1999 gives "99", and both 2000 and 2100 give "00". The last case,
// the final second of 2100, also lies beyond what a signed 32-bit time can hold.
TEST_F(LogFileTest, DateAndTimeInLocalTime) {
  struct Case {
    std::int64_t now;
    const char* sectionLine;
    const char* entryLine;
  };
  // Every day name and every month name; years and fields below ten get their leading zero.
  const Case cases[] = {
      {1104656703, "----------  Sun 02 Jan 05, histSweep\n", "2 09.05.03  entry\n"},
      {1769990400, "----------  Mon 02 Feb 26, histSweep\n", "2 00.00.00  entry\n"},
      {1772582399, "----------  Tue 03 Mar 26, histSweep\n", "2 23.59.59  entry\n"},
      {1775044800, "----------  Wed 01 Apr 26, histSweep\n", "2 12.00.00  entry\n"},
      {957424089, "----------  Thu 04 May 00, histSweep\n", "2 07.08.09  entry\n"},
      {1780654272, "----------  Fri 05 Jun 26, histSweep\n", "2 10.11.12  entry\n"},
      {930963723, "----------  Sat 03 Jul 99, histSweep\n", "2 01.02.03  entry\n"},
      {1786281255, "----------  Sun 09 Aug 26, histSweep\n", "2 13.14.15  entry\n"},
      {1284135438, "----------  Fri 10 Sep 10, histSweep\n", "2 16.17.18  entry\n"},
      {1791919221, "----------  Tue 13 Oct 26, histSweep\n", "2 19.20.21  entry\n"},
      {1795731804, "----------  Thu 26 Nov 26, histSweep\n", "2 22.23.24  entry\n"},
      {1797840000, "----------  Mon 21 Dec 26, histSweep\n", "2 08.00.00  entry\n"},
      {4133980799, "----------  Fri 31 Dec 00, histSweep\n", "2 23.59.59  entry\n"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("now " + std::to_string(c.now));
    host.setNow(c.now);
    const std::string name = "date" + std::to_string(number++) + ".log";
    std::unique_ptr<LogFile> log = open("2", 0, name);
    ASSERT_NE(log, nullptr);
    writeLog(log.get(), '2', "entry");
    closeLog(std::move(log));
    EXPECT_EQ(contents(name), std::string(c.sectionLine) + c.entryLine + "\n");
  }
}

// The name stands in the section line only, with its space kept; entry lines do not carry it.
TEST_F(LogFileTest, TheProgramNameIsTheOneGiven) {
  std::unique_ptr<LogFile> log = openLog(host, output, "named.log", "mail tool", "2", 0);
  ASSERT_NE(log, nullptr);
  writeLog(log.get(), '2', "entry");
  closeLog(std::move(log));
  EXPECT_EQ(contents("named.log"), "----------  Sun 02 Jan 05, mail tool\n2 09.05.03  entry\n\n");
}

TEST_F(LogFileTest, ALongMessageIsWrittenWhole) {
  std::string message;
  // Grows the text to at least 20000 bytes, so that formatting into a buffer of modest fixed size
  // would cut it. The byte count printed after it shows that the end survives too.
  for (int i = 0; message.size() < 20000; ++i) message += "msgid " + std::to_string(i) + "; ";
  std::unique_ptr<LogFile> log = open("2", 1);
  ASSERT_NE(log, nullptr);
  writeLog(log.get(), '2', "%s(%d bytes)", message.c_str(), static_cast<int>(message.size()));
  const std::string line =
      "2 09.05.03  " + message + "(" + std::to_string(message.size()) + " bytes)\n";
  EXPECT_EQ(contents(), kSection2005 + line);
  EXPECT_EQ(output.standardOutput, line);
  closeLog(std::move(log));
  EXPECT_EQ(contents(), kSection2005 + line + "\n");
}

TEST_F(LogFileTest, NoLogMeansNothingIsWrittenAnywhere) {
  // A log that is open elsewhere must not receive what is written to no log.
  std::unique_ptr<LogFile> other = open("2", 1);
  ASSERT_NE(other, nullptr);
  // Taken after the other log is opened, so that any counted host call made for the null log shows
  // as a difference.
  const int callsBefore = host.totalCalls();

  writeLog(nullptr, '2', "to no log %d", 1);
  closeLog(nullptr);

  EXPECT_EQ(host.totalCalls(), callsBefore);
  EXPECT_EQ(contents(), "");
  expectNothingPrinted();
  closeLog(std::move(other));
  EXPECT_EQ(contents(), "");
}

TEST_F(LogFileTest, AClosedLogWritesNothing) {
  std::unique_ptr<LogFile> log = open("2", 1);
  ASSERT_NE(log, nullptr);
  writeLog(log.get(), '2', "while open");
  const std::string expected = kSection2005 + "2 09.05.03  while open\n";
  const std::string echoed = "2 09.05.03  while open\n";

  // closeLog takes the log over, so a closed one cannot be written to afterwards. Clearing the
  // field by hand gives that state, which must stop the file entry, the echo and the final empty
  // line alike.
  log->isOpen = 0;
  writeLog(log.get(), '2', "after closing");
  EXPECT_EQ(contents(), expected);
  EXPECT_EQ(output.standardOutput, echoed);

  closeLog(std::move(log));  // not open: no empty line either
  EXPECT_EQ(contents(), expected);
}

TEST_F(LogFileTest, ALogThatCannotBeOpenedGivesNone) {
  struct Case {
    const char* name;
    const char* fileName;
    int injectedError;  // 0: the host really fails
  };
  dir.makeDirectory("a directory");
  const Case cases[] = {
      {"missing directory", "no such directory/histsweep.log", 0},
      {"a directory", "a directory", 0},
      {"permission denied", "histsweep.log", EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case starts its count at zero, so the call to openFile below is number
    // 1.
    FaultHost faulty(posixHost());
    faulty.setWorkingDirectory(dir.path());
    if (c.injectedError != 0) faulty.failCall(HostCall::openFile, 1, c.injectedError);
    std::unique_ptr<LogFile> log = openLog(faulty, output, c.fileName, "histSweep", "2", 1);
    EXPECT_EQ(log, nullptr);
    expectNothingPrinted();
    writeLog(log.get(), '2', "to no log");
    closeLog(std::move(log));
    expectNothingPrinted();
  }
  EXPECT_FALSE(pathExists(dir.file("no such directory")));
  // The injected failure is given instead of the real call, so the file was not even created.
  EXPECT_FALSE(pathExists(dir.file("histsweep.log")));
}

// The section line and the first entry go out in one append, so the appends are: 1 both of these,
// 2 the second entry, 3 the empty line on closing. Losing the first therefore loses two lines, and
// the section line is not tried again. The echo shows both entries in each case, whatever the file
// lost.
TEST_F(LogFileTest, WriteErrorsAreNotReported) {
  struct Case {
    const char* name;
    HostCall failing;
    int nth;
    const char* contents;
  };
  // The section counts as headed even when its first line was lost with the entry.
  const Case cases[] = {
      {"first entry lost", HostCall::fileAppend, 1, "2 09.05.03  second\n\n"},
      {"second entry lost", HostCall::fileAppend, 2,
       "----------  Sun 02 Jan 05, histSweep\n2 09.05.03  first\n\n"},
      {"empty line lost", HostCall::fileAppend, 3,
       "----------  Sun 02 Jan 05, histSweep\n2 09.05.03  first\n2 09.05.03  second\n"},
      {"close fails", HostCall::fileClose, 1,
       "----------  Sun 02 Jan 05, histSweep\n2 09.05.03  first\n2 09.05.03  second\n\n"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    output = RecordingOutput();
    const std::string name = "fault" + std::to_string(number++) + ".log";
    // Call numbers run on over the cases, which share this host, so `nth` is added to the calls
    // made so far. The first case makes three appends, so the second one fails number 3 + 2 = 5.
    host.failCall(c.failing, host.calls(c.failing) + c.nth, ENOSPC);
    std::unique_ptr<LogFile> log = open("2", 1, name);
    ASSERT_NE(log, nullptr);
    writeLog(log.get(), '2', "first");
    writeLog(log.get(), '2', "second");
    closeLog(std::move(log));
    EXPECT_EQ(contents(name), c.contents);
    EXPECT_EQ(output.standardOutput, "2 09.05.03  first\n2 09.05.03  second\n");
    EXPECT_EQ(output.standardError, "");
  }
}

}  // namespace
}  // namespace histsweep
