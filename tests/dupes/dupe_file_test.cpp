/*
 * Checks how history and index file names are derived from an area, and then the bytes that the
 * pack writers leave on disk and what the readers make of them. A history is a header with a pack
 * count, followed by packs that each have their own small header and entries; the index lists the
 * offset at which each pack begins. The fixture writes through a FaultHost around the POSIX host,
 * with a fixed clock and optional failures, and reads the results back from a temporary directory.
 * Sound histories are mostly made by the writers or by HistoryBuilder, damaged ones byte by byte.
 */
#include "dupes/dupe_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "dupes/dupe_file_names.h"
#include "platform/posix_host.h"
#include "support/fault_host.h"
#include "support/history_builder.h"
#include "support/temp_dir.h"

namespace histsweep {
namespace {

using testing::HistoryBuilder;
using testing::readBytesAt;
using testing::readWholeFile;
using testing::TestEntry;

// Leaves fileName and dosFile as Area sets them, so a test that needs a DOS file name assigns both
// itself.
Area areaNamed(const std::string& name) {
  Area area;
  area.areaName = name;
  return area;
}

TEST(DupeFileNamesTest, NamesFollowTheAreaOrItsDosFileName) {
  Config config;
  config.dupeHistoryDir = "D:\\mail\\dupes\\";
  struct Case {
    std::string areaName;
    std::optional<std::string> fileName;
    bool dosFile;
    std::string history;
    std::string index;
  };
  // Names are lower-cased, but a byte such as 0xC4 stays as it is. A separator in an area name
  // becomes '_', so "../../etc/passwd" gives ".._.._etc_passwd" and stays inside the directory.
  // fileName counts only with dosFile set; without a fileName a dosFile area falls back to its
  // area name but keeps the .idx ending.
  const Case cases[] = {
      {"Local.Talk", std::nullopt, false, "D:\\mail\\dupes\\local.talk.dup",
       "D:\\mail\\dupes\\local.talk.dup.index"},
      {"local.talk", "C:\\MSGBASE\\LOCTALK", true, "D:\\mail\\dupes\\loctalk.dup",
       "D:\\mail\\dupes\\loctalk.idx"},
      {"local.talk", "LOCTALK", true, "D:\\mail\\dupes\\loctalk.dup",
       "D:\\mail\\dupes\\loctalk.idx"},
      // A dosFile name is split at its last '\' or '/', whichever comes later.
      {"su.general", "/var/spool/ftn/msgbase/SUGENERAL", true, "D:\\mail\\dupes\\sugeneral.dup",
       "D:\\mail\\dupes\\sugeneral.idx"},
      {"x", "c:/msg/Dos", true, "D:\\mail\\dupes\\dos.dup", "D:\\mail\\dupes\\dos.idx"},
      {"x", "C:\\MSG/sub\\Mixed", true, "D:\\mail\\dupes\\mixed.dup", "D:\\mail\\dupes\\mixed.idx"},
      {"x", "/srv\\ftn/Mixed", true, "D:\\mail\\dupes\\mixed.dup", "D:\\mail\\dupes\\mixed.idx"},
      {"x", "/srv/msg/Loc.Talk", true, "D:\\mail\\dupes\\loc.talk.dup",
       "D:\\mail\\dupes\\loc.talk.idx"},
      {"x", "C:\\MSGBASE\\", true, "D:\\mail\\dupes\\.dup", "D:\\mail\\dupes\\.idx"},
      {"x", "/srv/msgbase/", true, "D:\\mail\\dupes\\.dup", "D:\\mail\\dupes\\.idx"},
      {"Net.Chat", "/var/msg/NETCHAT", false, "D:\\mail\\dupes\\net.chat.dup",
       "D:\\mail\\dupes\\net.chat.dup.index"},
      {"Net.CHAT.2\xC4", std::nullopt, false, "D:\\mail\\dupes\\net.chat.2\xC4.dup",
       "D:\\mail\\dupes\\net.chat.2\xC4.dup.index"},
      {"../../etc/passwd", std::nullopt, false, "D:\\mail\\dupes\\.._.._etc_passwd.dup",
       "D:\\mail\\dupes\\.._.._etc_passwd.dup.index"},
      {"a\\b", std::nullopt, false, "D:\\mail\\dupes\\a_b.dup", "D:\\mail\\dupes\\a_b.dup.index"},
      {"Dos.Area", std::nullopt, true, "D:\\mail\\dupes\\dos.area.dup",
       "D:\\mail\\dupes\\dos.area.idx"},
      {"long", "C:\\A\\VERYLONGFILENAME", true, "D:\\mail\\dupes\\verylongfilename.dup",
       "D:\\mail\\dupes\\verylongfilename.idx"},
  };
  for (const Case& c : cases) {
    Area area = areaNamed(c.areaName);
    area.fileName = c.fileName;
    area.dosFile = c.dosFile;
    SCOPED_TRACE(c.areaName + " " + c.fileName.value_or("(no file name)"));
    EXPECT_EQ(dupeFileName(config, area), c.history);
    EXPECT_EQ(dupeIndexFileName(config, area), c.index);
  }
  // The temporary names are the final names with .tmp added, so they lie in the same directory as
  // the files they stand in for.
  const std::optional<DupeFileNames> names = dupeFileNames(config, areaNamed("Local.Talk"));
  ASSERT_TRUE(names);
  EXPECT_EQ(names->temporaryHistory, "D:\\mail\\dupes\\local.talk.dup.tmp");
  EXPECT_EQ(names->temporaryIndex, "D:\\mail\\dupes\\local.talk.dup.index.tmp");

  // Without a history directory there is no name to give, so callers have to test the optional
  // before they use it.
  Config withoutDirectory;
  EXPECT_EQ(dupeFileName(withoutDirectory, areaNamed("x")), std::nullopt);
  EXPECT_EQ(dupeFileNames(withoutDirectory, areaNamed("x")), std::nullopt);
}

// The index names of areas that share a history: the distinct ones in the order of the areas,
// the dosFile index beside a plain one under its own temporary name, whichever comes first.
TEST(DupeFileNamesTest, AnAreaSetSharingAHistoryNamesEachDistinctIndexOnce) {
  // The two plain areas differ only in case and the two DOS paths only in directory and case, so
  // all four areas come down to the history net.chat.dup.
  Area plain = areaNamed("NET.CHAT");
  Area plainToo = areaNamed("net.chat");
  Area dos = areaNamed("dos.chat");
  dos.dosFile = true;
  dos.fileName = "C:\\MSG\\NET.CHAT";
  Area dosToo = areaNamed("other");
  dosToo.dosFile = true;
  dosToo.fileName = "/srv/msg/net.chat";
  const DupeIndexNames plainIndex{"d/net.chat.dup.index", "d/net.chat.dup.index.tmp"};
  // Alone, a dosFile index takes its temporary name from the history, net.chat.dup.index.tmp.
  // Beside a plain index that name is already taken, and both would be written to one file, hence
  // net.chat.idx.tmp in the next constant.
  const DupeIndexNames dosIndexAlone{"d/net.chat.idx", "d/net.chat.dup.index.tmp"};
  const DupeIndexNames dosIndexBeside{"d/net.chat.idx", "d/net.chat.idx.tmp"};
  struct Case {
    const char* what;
    std::vector<const Area*> areas;
    std::vector<DupeIndexNames> indexes;
  };
  const Case cases[] = {
      {"one plain area", {&plain}, {plainIndex}},
      {"one dosFile area", {&dos}, {dosIndexAlone}},
      {"plain areas only", {&plain, &plainToo}, {plainIndex}},
      {"dosFile areas only", {&dos, &dosToo}, {dosIndexAlone}},
      {"plain first", {&plain, &dos}, {plainIndex, dosIndexBeside}},
      {"dosFile first", {&dos, &plainToo, &dosToo, &plain}, {dosIndexBeside, plainIndex}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dupeIndexNamesIn("d/", c.areas), c.indexes) << c.what;
  }
}

class DupeFileTest : public ::testing::Test {
 protected:
  DupeFileTest() : host(posixHost()) {
    dir.makeDirectory("dupes");
    // The directory ends in a backslash although the rest is a POSIX path. Files written under
    // that name are read back below at dupes/area.dup.
    config.dupeHistoryDir = dir.path() + "/dupes\\";
    // Four different bytes, so that the time in a pack header shows its byte order: it is stored
    // as 04 03 02 01.
    host.setNow(0x01020304);
  }
  // Reads the disk directly and not through the host, so an injected failure cannot disturb the
  // check. A file that does not exist reads as "<missing>".
  std::string history() { return readWholeFile(dir.file("dupes/area.dup")); }
  std::string index() { return readWholeFile(dir.file("dupes/area.dup.index")); }
  // Dereferences the optional name, which holds a value only because the constructor has set
  // dupeHistoryDir.
  std::string path() { return *dupeFileName(config, area); }

  testing::TempDir dir;
  testing::FaultHost host;
  Config config;
  Area area = areaNamed("area");
};

TEST_F(DupeFileTest, ANewFileHoldsOnePackAndItsIndexTheOffsetTwelve) {
  DupeEntry first("abc", "", "x", std::nullopt);
  DupeEntry second("abd", "", "", "1@2");
  const DupeEntry* entries[] = {&first, &second};
  ASSERT_EQ(createDupeFile(host, config, area, path(), entries), 0);
  // The header is 12 bytes: its own size 12 at offset 0, the pack header size 9 at offset 4 and
  // the pack count 1 at offset 8. The pack header gives 2 entries and the time. The entries take
  // 1+3+1+1+1+1 = 8 and 1+3+1+1+1+3 = 10 bytes, and the absent MSGID of the first is a zero length
  // byte.
  EXPECT_EQ(history(), std::string("\x0C\x00\x00\x02\x09\x00\x00\x00\x01\x00\x00\x00"
                                   "\x02\x00\x00\x00\x04\x04\x03\x02\x01"
                                   "\x03"
                                   "abc"
                                   "\x00"
                                   "\x01"
                                   "x"
                                   "\x00"
                                   "\x03"
                                   "abd"
                                   "\x00"
                                   "\x00"
                                   "\x03"
                                   "1@2",
                                   12 + 9 + 8 + 10));
  EXPECT_EQ(index(), std::string("\x0C\x00\x00\x00", 4));
}

TEST_F(DupeFileTest, AppendingAPackCountsItAndIndexesTheOldEnd) {
  DupeEntry first("abc", "", "x", std::nullopt);
  const DupeEntry* entries[] = {&first};
  ASSERT_EQ(createDupeFile(host, config, area, path(), entries), 0);
  // Taken before the append, since the new pack begins here and the index must name this offset:
  // 12 + 9 + 8 = 29.
  const std::size_t oldEnd = history().size();
  host.setNow(0x0A0B0C0D);
  DupeEntry second("zz", "to", "s", "id");
  const DupeEntry* more[] = {&second};
  ASSERT_EQ(appendDupePack(host, config, area, path(), more), 0);
  const std::string bytes = history();
  // The append rewrites the count in the existing header, from 1 to 2, besides adding bytes at the
  // end.
  EXPECT_EQ(bytes.substr(8, 4), std::string("\x02\x00\x00\x00", 4));
  EXPECT_EQ(bytes.substr(oldEnd), std::string("\x01\x00\x00\x00\x04\x0D\x0C\x0B\x0A"
                                              "\x02"
                                              "zz"
                                              "\x02"
                                              "to"
                                              "\x01"
                                              "s"
                                              "\x02"
                                              "id",
                                              9 + 11));
  EXPECT_EQ(index(), testing::indexBytes({12, static_cast<std::uint32_t>(oldEnd)}));
}

TEST_F(DupeFileTest, AppendingKeepsALongerHeaderWhole) {
  // Makes a header of 16 bytes, four more than the writers here produce. The append may change
  // only the count at offset 8 and has to leave the extra bytes 12 to 15 alone.
  HistoryBuilder builder(16);
  builder.pack(5, {TestEntry{"a", "b", "c", "d"}});
  dir.write("dupes/area.dup", builder.history());
  DupeEntry entry("e", "f", "g", std::nullopt);
  const DupeEntry* entries[] = {&entry};
  ASSERT_EQ(appendDupePack(host, config, area, path(), entries), 0);
  const std::string bytes = history();
  EXPECT_EQ(bytes.substr(12, 4), "\xEE\xEE\xEE\xEE");
  EXPECT_EQ(bytes.substr(8, 4), std::string("\x02\x00\x00\x00", 4));
}

TEST_F(DupeFileTest, WritersReportFilesTheyCannotOpenOrWrite) {
  DupeEntry entry("a", "b", "c", "d");
  const DupeEntry* entries[] = {&entry};
  // Appending does not create a missing history: the call gives 1 and leaves no file behind.
  EXPECT_EQ(appendDupePack(host, config, area, path(), entries), 1);  // no file to append to
  EXPECT_EQ(history(), "<missing>");

  host.failCall(testing::HostCall::fileWrite, 1, ENOSPC);
  EXPECT_EQ(createDupeFile(host, config, area, path(), entries), 1);

  // The path passed here is still a good one, yet a configuration without a history directory is
  // enough to make the writer fail.
  Config noDirectory;
  EXPECT_EQ(createDupeFile(host, noDirectory, area, path(), entries), 1);
}

// A history grown to `size` bytes by a hole after its one pack: the file system keeps it sparse.
TEST_F(DupeFileTest, APackBeginningAt4GiBOrBeyondIsWrittenAndIndexedByItsLow32Bits) {
  using Writer = int (*)(Host&, const Config&, const Area&, const std::string&, DupeEntries);
  struct Case {
    const char* writer;
    Writer write;
    std::uint64_t size;
    int result;
  };
  // An offset of kIndexOffsetLimit - 1 still fits an index entry and gives 0. From the limit on
  // the writers give 1, although the pack has been written, so a result of 1 does not mean that
  // the history is unchanged.
  const Case cases[] = {
      {"appendDupePack", appendDupePack, kIndexOffsetLimit - 1, 0},
      {"appendDupePack", appendDupePack, kIndexOffsetLimit, 1},
      {"appendDupePack", appendDupePack, kIndexOffsetLimit + 12, 1},
      {"addDupePack", addDupePack, kIndexOffsetLimit - 1, 0},
      {"addDupePack", addDupePack, kIndexOffsetLimit, 1},
      {"addDupePack", addDupePack, kIndexOffsetLimit + 12, 1},
  };
  HistoryBuilder builder;
  builder.pack(5, {TestEntry{"a", "b", "c", "d"}});
  DupeEntry entry("e", "f", "g", "h");
  const DupeEntry* const stored[] = {&entry};
  const DupeEntries entries(stored);
  // The time is the one set by the fixture. The explicit 9 keeps the zero bytes of the pack
  // header, which would otherwise end the string after its first byte.
  const std::string pack = std::string("\x01\x00\x00\x00\x04\x04\x03\x02\x01", 9) +
                           testing::entryBytes(TestEntry{"e", "f", "g", "h"});
  for (const Case& c : cases) {
    // Both files are written anew for each case, because the previous one has grown the history
    // and added to the index.
    dir.write("dupes/area.dup", builder.history());
    dir.write("dupes/area.dup.index", builder.index());
    std::filesystem::resize_file(dir.file("dupes/area.dup"), c.size);

    EXPECT_EQ(c.write(host, config, area, path(), entries), c.result) << c.writer << " " << c.size;
    // The history is the truth: the pack is there and counted whatever the index can hold.
    EXPECT_EQ(std::filesystem::file_size(dir.file("dupes/area.dup")), c.size + pack.size());
    // Asks for one byte more than the pack has; getting just the pack back shows that nothing
    // follows it.
    EXPECT_EQ(readBytesAt(dir.file("dupes/area.dup"), c.size, pack.size() + 1), pack) << c.size;
    EXPECT_EQ(readBytesAt(dir.file("dupes/area.dup"), 8, 4), std::string("\x02\x00\x00\x00", 4));
    // The index keeps the remainder: the limit itself is stored as 0, and the limit plus 12 as 12,
    // the same value as the entry of the first pack.
    EXPECT_EQ(index(),
              testing::indexBytes({12, static_cast<std::uint32_t>(c.size % kIndexOffsetLimit)}))
        << c.size;
  }
}

TEST_F(DupeFileTest, ReadsEveryEntryBackAndStopsAtTheEndOfTheFile) {
  HistoryBuilder builder;
  builder.pack(1, {TestEntry{"a", "b", "c", std::nullopt}, TestEntry{"d", "", "f", "id"}})
      .pack(2, {TestEntry{"g", "h", "i", "j"}})
      .packCount(7);  // promises more than there is
  // Adds a third pack whose header promises two entries. The first is whole; the second has a
  // length byte of 5 with only two characters after it.
  std::string bytes = builder.history();
  bytes += std::string("\x02\x00\x00\x00\x04\x00\x00\x00\x00", 9) +
           testing::entryBytes(TestEntry{"k", "l", "m", "n"}) +
           "\x05"
           "ab";  // cut short
  dir.write("dupes/area.dup", bytes);

  std::unique_ptr<File> file;
  ASSERT_TRUE(host.openFile(path(), FileMode::read, &file).isOk());
  std::vector<std::string> read;
  // Reading goes on to the end of the file whatever the pack count says, and the broken last entry
  // is dropped without an error. The first line ends in an empty MSGID and not in "<absent>",
  // since the stored form cannot tell the two apart.
  ASSERT_TRUE(readDupeFile(*file, [&](DupeEntry entry) {
                read.push_back(std::string(entry.fromName()) + "|" + std::string(entry.toName()) +
                               "|" + std::string(entry.subject()) + "|" +
                               std::string(entry.msgId().value_or("<absent>")));
              }).isOk());
  EXPECT_EQ(read, (std::vector<std::string>{"a|b|c|", "d||f|id", "g|h|i|j", "k|l|m|n"}));
}

TEST_F(DupeFileTest, AFileThatCannotBeUnderstoodYieldsNoEntries) {
  // In turn: an empty file, a single byte, a header size of 8, a pack header size of 5, and a
  // header size of 64 in a file of 12 bytes. The reader takes each as a history without entries
  // and still reports success; the next test shows readDupeHeader calling such headers corrupt.
  for (const std::string& bytes :
       {std::string(), std::string("\x0C", 1), std::string("\x08\x00\x00\x02\x09\x00\x00\x00", 8),
        std::string("\x0C\x00\x00\x02\x05\x00\x00\x00\x01\x00\x00\x00", 12),
        std::string("\x40\x00\x00\x02\x09\x00\x00\x00\x01\x00\x00\x00", 12)}) {
    dir.write("dupes/area.dup", bytes);
    std::unique_ptr<File> file;
    ASSERT_TRUE(host.openFile(path(), FileMode::read, &file).isOk());
    int entries = 0;
    EXPECT_TRUE(readDupeFile(*file, [&](DupeEntry) { ++entries; }).isOk());
    EXPECT_EQ(entries, 0) << bytes.size();
  }
}

TEST_F(DupeFileTest, HeadersThatCannotBeUnderstoodAreNamed) {
  struct Case {
    std::string bytes;
    std::string message;
  };
  // The second case is itself only 11 bytes long, yet the message is about its header size, so the
  // size field is judged even when the file is shorter than a full header. The third misses by one
  // byte, 13 against 12, and the fourth has a pack header size one below the smallest allowed.
  const Case cases[] = {
      {"", "f: shorter than a dupe history header"},
      {std::string("\x0B\x00\x00\x02\x09\x00\x00\x00\x00\x00\x00", 11),
       "f: header size 11 is below 12"},
      {std::string("\x0D\x00\x00\x02\x09\x00\x00\x00\x00\x00\x00\x00", 12),
       "f: header size 13 is beyond the end of the file"},
      {std::string("\x0C\x00\x00\x02\x08\x00\x00\x00\x00\x00\x00\x00", 12),
       "f: pack header size 8 is below 9"},
  };
  for (const Case& c : cases) {
    dir.write("f", c.bytes);
    std::unique_ptr<File> file;
    ASSERT_TRUE(host.openFile(dir.file("f"), FileMode::read, &file).isOk());
    DupeHeader header;
    // The file size and the name are passed in by the caller; the name serves as the prefix of the
    // message, which is why the messages start with "f" and not with the full path.
    Status status = readDupeHeader(*file, c.bytes.size(), "f", &header);
    EXPECT_EQ(status.kind(), Status::Kind::corrupt);
    EXPECT_EQ(status.message(), c.message);
  }
}

}  // namespace
}  // namespace histsweep
