/*
 * Checks how a message is judged new or a dupe, and how new ones reach an area's history file. The
 * fixture's tests pass messages to checkDupe, which compares sender, subject and MSGID with the
 * trees in `dupes`, gives 1 for a message to keep and 0 for a dupe, and puts new ones in newDupes.
 * saveNewDupes writes that tree as one pack and updates the index; freeAreaDupes drops the trees,
 * so that the next check reads the file again. The host's clock is set by hand, which makes the
 * written bytes predictable.
 */
#include "dupes/dupe_recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "dupes/dupe_file.h"
#include "platform/output.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/history_builder.h"
#include "support/temp_dir.h"

namespace histsweep {
namespace {

using testing::readWholeFile;

TEST(GetKludgeTest, FindsTheFirstOccurrenceAfterAKludgeByte) {
  // The kludge comes back with its name, but without the \x01 before it and the return after it.
  // Only the first place where the name occurs counts: if no \x01 stands before it, the result is
  // nullopt even when a real kludge follows.
  struct Case {
    std::optional<std::string> text;
    std::optional<std::string> kludge;
  };
  const Case cases[] = {
      {"\x01MSGID: 2:5020/1 12345678\r\x01PID: x\rHello", "MSGID: 2:5020/1 12345678"},
      {"Hi\r\x01MSGID: 1:2/3 abc", "MSGID: 1:2/3 abc"},  // the last line needs no return
      {"MSGID: at the very start\r", std::nullopt},
      {"see MSGID: in the body\r\x01MSGID: 1:2/3 real\r", std::nullopt},  // only the first
      {"\x01MSGID:\r", "MSGID:"},
      {"\x01PID: only\r", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> text;
    if (c.text) text = *c.text;
    EXPECT_EQ(getKludge(text, "MSGID:"), c.kludge) << c.text.value_or("<none>");
  }
}

class DupeRecordingTest : public ::testing::Test {
 protected:
  DupeRecordingTest() : host(posixHost()) {
    dir.makeDirectory("dupes");
    config.dupeHistoryDir = dir.path() + "/dupes\\";
    area.areaName = "net.chat";
    area.dupeCheck = DupeCheck::move;
    host.setNow(1'700'000'000);
  }

  DupeRecorder recorder() { return DupeRecorder{host, config, log.get()}; }

  int check(const std::string& from, const std::string& subject, const std::string& text) {
    return checkDupe(recorder(), area, dupes, DupeMessage{from, "All", subject, text});
  }

  std::string history() { return readWholeFile(dir.file("dupes/net.chat.dup")); }

  testing::TempDir dir;
  testing::FaultHost host;
  CapturedOutput output;
  std::unique_ptr<LogFile> log;
  Config config;
  Area area;
  AreaDupes dupes;
};

TEST_F(DupeRecordingTest, TheSameMessageTwiceIsADupeAndIsSavedOnce) {
  EXPECT_EQ(check("Joe", "Hello", "\x01MSGID: 2:5020/1 1\rtext"), 1);
  EXPECT_EQ(check("Joe", "Hello", "\x01MSGID: 2:5020/1 1\rother text"), 0);
  EXPECT_EQ(check("Joe", "Hello again", "\x01MSGID: 2:5020/1 1\r"), 1);  // another subject
  EXPECT_EQ(check("Joe", "Hello", "\x01MSGID: 2:5020/1 2\r"), 1);        // another MSGID
  ASSERT_TRUE(dupes.newDupes);
  EXPECT_EQ(avlCount(*dupes.newDupes), 3u);
  ASSERT_EQ(saveNewDupes(recorder(), area, dupes), 0);

  testing::HistoryBuilder expected;
  // Entries are saved in tree order, not in order of arrival: "Hello again" came second but is
  // stored last, because the subject is compared before the MSGID.
  expected.pack(1'700'000'000, {{"Joe", "All", "Hello", "2:5020/1 1"},
                                {"Joe", "All", "Hello", "2:5020/1 2"},
                                {"Joe", "All", "Hello again", "2:5020/1 1"}});
  EXPECT_EQ(history(), expected.history());
  EXPECT_EQ(readWholeFile(dir.file("dupes/net.chat.dup.index")), expected.index());
}

TEST_F(DupeRecordingTest, MessagesThatAreNotCheckedLeaveTheTreesAlone) {
  EXPECT_EQ(check("Joe", "Hi", "no kludge at all"), 1);
  // The first MSGID: is plain text, so the message counts as having none, though a real kludge
  // follows.
  EXPECT_EQ(check("Joe", "Hi", "MSGID: in the body\r\x01MSGID: 2:5020/1 1\r"), 1);
  EXPECT_FALSE(dupes.loadedDupes);  // no history was read for them
  EXPECT_FALSE(dupes.newDupes);
  area.dupeCheck = DupeCheck::off;
  EXPECT_EQ(check("Joe", "Hi", "\x01MSGID: 2:5020/1 1\r"), 1);
  EXPECT_EQ(check("Joe", "Hi", "\x01MSGID: 2:5020/1 1\r"), 1);
  EXPECT_FALSE(dupes.newDupes);
  EXPECT_EQ(saveNewDupes(recorder(), area, dupes), 0);  // nothing to save: no file
  EXPECT_EQ(history(), "<missing>");
}

// Seven characters are cut off, six for "MSGID:" and one for the blank: "MSGID: 2:5020/1 abc"
// leaves "2:5020/1 abc", while "MSGID:x" leaves nothing, its x standing where the blank would be.
TEST_F(DupeRecordingTest, TheMsgIdIsTheKludgeWithoutItsNameAndBlank) {
  EXPECT_EQ(check("A", "S", "\x01MSGID: 2:5020/1 abc"), 1);  // at the end, no return
  EXPECT_EQ(check("A", "S", "\x01MSGID:"), 1);               // no value: empty
  // The sender has to differ here: with A this would repeat the sender, subject and empty MSGID of
  // the message before and be a dupe.
  EXPECT_EQ(check("B", "S", "\x01MSGID:x"), 1);              // no longer than 7: empty
  ASSERT_EQ(saveNewDupes(recorder(), area, dupes), 0);
  std::unique_ptr<File> file;
  ASSERT_TRUE(host.openFile(dir.file("dupes/net.chat.dup"), FileMode::read, &file).isOk());
  std::vector<std::string> ids;
  ASSERT_TRUE(readDupeFile(*file, [&](DupeEntry entry) {
                ids.push_back(std::string(entry.fromName()) + "=" + std::string(*entry.msgId()));
              }).isOk());
  EXPECT_EQ(ids, (std::vector<std::string>{"A=", "A=2:5020/1 abc", "B="}));
}

TEST_F(DupeRecordingTest, ARoundTripThroughTheHistoryFile) {
  // A stored string has a one-byte length in front, so at most 255 of these 300 characters can
  // reach the file.
  const std::string longSubject(300, 's');
  EXPECT_EQ(check("Joe", "One", "\x01MSGID: 1:1/1 1\r"), 1);
  EXPECT_EQ(check("Ann", longSubject, "\x01MSGID: 1:1/1 2\r"), 1);
  ASSERT_EQ(saveNewDupes(recorder(), area, dupes), 0);
  freeAreaDupes(dupes);
  EXPECT_FALSE(dupes.loadedDupes);

  // A new run reads the history back: the same messages are dupes now, the long subject too.
  EXPECT_EQ(check("Joe", "One", "\x01MSGID: 1:1/1 1\r"), 0);
  EXPECT_EQ(check("Ann", longSubject, "\x01MSGID: 1:1/1 2\r"), 0);
  // The full subject and its first 255 characters both match the stored entry, so subjects are
  // compared in their shortened form.
  EXPECT_EQ(check("Ann", longSubject.substr(0, 255), "\x01MSGID: 1:1/1 2\r"), 0);
  EXPECT_EQ(check("New", "Two", "\x01MSGID: 1:1/1 3\r"), 1);
  ASSERT_EQ(avlCount(*dupes.loadedDupes), 2u);
  host.setNow(1'700'086'400);
  ASSERT_EQ(saveNewDupes(recorder(), area, dupes), 0);

  // The second save appended a pack with the one new entry.
  std::unique_ptr<File> file;
  ASSERT_TRUE(host.openFile(dir.file("dupes/net.chat.dup"), FileMode::read, &file).isOk());
  DupeHeader header;
  std::uint64_t size = 0;
  ASSERT_TRUE(file->size(&size).isOk());
  ASSERT_TRUE(readDupeHeader(*file, size, "h", &header).isOk());
  EXPECT_EQ(header.packCount, 2u);
  EXPECT_EQ(readWholeFile(dir.file("dupes/net.chat.dup.index")).size(), 8u);
  // Saving again without releasing writes the same entries again, as one more pack.
  ASSERT_EQ(saveNewDupes(recorder(), area, dupes), 0);
  // `file` was opened before this save and still sees the new count, so the pack went into the
  // existing file, not into a new one that took its name.
  ASSERT_TRUE(readDupeHeader(*file, size, "h", &header).isOk());
  EXPECT_EQ(header.packCount, 3u);
  freeAreaDupes(dupes);
}

// The tosser writes a dosFile area's history under the names the purge looks for, however the
// area's path is written.
TEST_F(DupeRecordingTest, ADosFileAreaWrittenWithSlashesKeepsItsHistoryUnderTheShortName) {
  // A dosFile area takes its file names from the last part of fileName, in lower case: SUGENERAL
  // gives sugeneral.dup and sugeneral.idx, and areaName plays no part.
  area.dosFile = true;
  area.fileName = "/var/spool/ftn/msgbase/SUGENERAL";
  EXPECT_EQ(check("Joe", "Hi", "\x01MSGID: 1:1/1 1\r"), 1);
  ASSERT_EQ(saveNewDupes(recorder(), area, dupes), 0);
  freeAreaDupes(dupes);

  testing::HistoryBuilder expected;
  expected.pack(1'700'000'000, {{"Joe", "All", "Hi", "1:1/1 1"}});
  EXPECT_EQ(readWholeFile(dir.file("dupes/sugeneral.dup")), expected.history());
  EXPECT_EQ(readWholeFile(dir.file("dupes/sugeneral.idx")), expected.index());
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("dupes"))) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"sugeneral.dup", "sugeneral.idx"}));
  EXPECT_EQ(check("Joe", "Hi", "\x01MSGID: 1:1/1 1\r"), 0);  // read back from the same file
}

TEST_F(DupeRecordingTest, TheLogTellsOfReadingAndOfAnUnreadableHistory) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // The zone is set first because the log shows local time: in UTC the clock's 1'700'000'000 is
  // 22:13:20 on 14 November 2023.
  log = openLog(host, output, dir.file("log"), "tosser", "2", 0);
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(check("Joe", "Hi", "\x01MSGID: 1:1/1 1\r"), 1);  // no history yet
  ASSERT_EQ(saveNewDupes(recorder(), area, dupes), 0);
  freeAreaDupes(dupes);
  EXPECT_EQ(check("Joe", "Hi", "\x01MSGID: 1:1/1 1\r"), 0);
  closeLog(std::move(log));
  // The first check finds no history file, which is logged as an error but still lets the message
  // through; the second logs only the reading.
  EXPECT_EQ(readWholeFile(dir.file("log")),
            "----------  Tue 14 Nov 23, tosser\n"
            "2 22.13.20  Reading dupes of net.chat.\n"
            "2 22.13.20  Error reading dupes.\n"
            "2 22.13.20  Reading dupes of net.chat.\n"
            "\n");
}

TEST_F(DupeRecordingTest, AHistoryThatCannotBeWrittenIsReported) {
  // There has to be an entry to save, since without new dupes saveNewDupes gives 0 and writes no
  // file.
  EXPECT_EQ(check("Joe", "Hi", "\x01MSGID: 1:1/1 1\r"), 1);
  host.failCall(testing::HostCall::openFile, 2, EACCES);  // the first open read the history
  EXPECT_EQ(saveNewDupes(recorder(), area, dupes), 1);
  EXPECT_EQ(avlCount(*dupes.newDupes), 1u);  // the entries stay to be saved later
  Config noDirectory;
  EXPECT_EQ(saveNewDupes(DupeRecorder{host, noDirectory, nullptr}, area, dupes), 1);
}

}  // namespace
}  // namespace histsweep
