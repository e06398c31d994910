/*
 * Builds entries from strings or raw bytes and checks their byte layout, the cut at 255 bytes and
 * the order that compareDupeEntries gives. The layout is sender, addressee, subject and MSGID in
 * that order, each a length byte followed by that many bytes. An absent MSGID is stored as the
 * same zero byte as an empty one, so the two can be told apart in an entry built from strings but
 * no longer after fromStored.
 */
#include "dupes/dupe_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace histsweep {
namespace {

// The size has to come from storedSize(): an empty string leaves a zero byte in the middle, where
// a terminated read would stop.
std::string storedBytes(const DupeEntry& entry) {
  return std::string(reinterpret_cast<const char*>(entry.stored()), entry.storedSize());
}

TEST(DupeEntryTest, KeepsItsStringsInTheirStoredForm) {
  DupeEntry entry("abc", "", "x", std::nullopt);
  // Four length bytes and 3 + 0 + 1 + 0 characters make 8. The literals are split because the
  // escape for 3 would otherwise take in a, b and c as further hex digits.
  EXPECT_EQ(storedBytes(entry), std::string("\x03"
                                            "abc"
                                            "\x00"
                                            "\x01"
                                            "x"
                                            "\x00",
                                            8));
  EXPECT_EQ(entry.fromName(), "abc");
  EXPECT_EQ(entry.toName(), "");
  EXPECT_EQ(entry.subject(), "x");
  EXPECT_EQ(entry.msgId(), std::nullopt);

  DupeEntry withId("Joe", "All", "Hello", "2:5020/1 12345678");
  EXPECT_EQ(withId.msgId(), "2:5020/1 12345678");
  DupeEntry emptyId("Joe", "All", "Hello", "");
  ASSERT_TRUE(emptyId.msgId().has_value());  // an empty MSGID is present, not absent
  EXPECT_EQ(*emptyId.msgId(), "");
}

TEST(DupeEntryTest, StringsLongerThanALengthByteAreCut) {
  const std::string long300(300, 'L');
  DupeEntry entry(long300, long300, long300, long300);
  EXPECT_EQ(entry.fromName(), std::string(255, 'L'));
  EXPECT_EQ(entry.subject().size(), 255u);
  EXPECT_EQ(entry.msgId()->size(), 255u);
  // Each of the four strings takes its length byte and 255 characters, 1024 bytes in all.
  EXPECT_EQ(entry.storedSize(), 4u * 256u);
  // The cut identity is the stored one: it equals an entry built from the first 255 bytes.
  DupeEntry cut(long300.substr(0, 255), long300.substr(0, 255), long300.substr(0, 255),
                long300.substr(0, 255));
  EXPECT_EQ(compareDupeEntries(entry, cut), 0);
}

TEST(DupeEntryTest, ReadsBackFromTheStoredForm) {
  const std::string stored(
      "\x01"
      "a"
      "\x00"
      "\x02"
      "su"
      "\x00",
      7);
  DupeEntry entry =
      DupeEntry::fromStored(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size());
  EXPECT_EQ(entry.fromName(), "a");
  EXPECT_EQ(entry.subject(), "su");
  ASSERT_TRUE(entry.msgId().has_value());  // read back, an absent MSGID is an empty one
  EXPECT_EQ(*entry.msgId(), "");
}

TEST(DupeEntryTest, OrdersBySenderAddresseeSubjectThenMsgId) {
  struct Case {
    DupeEntry a;
    DupeEntry b;
    int order;
  };
  // An absent MSGID on either side matches any MSGID once the other three strings are equal, while
  // an empty one is compared as a string and sorts before "2".
  Case cases[] = {
      {DupeEntry("a", "x", "x", "1"), DupeEntry("b", "a", "a", "0"), -1},
      {DupeEntry("a", "b", "x", "1"), DupeEntry("a", "a", "z", "0"), 1},
      {DupeEntry("a", "b", "c", "1"), DupeEntry("a", "b", "d", "0"), -1},
      {DupeEntry("a", "b", "c", "1"), DupeEntry("a", "b", "c", "2"), -1},
      {DupeEntry("a", "b", "c", "1"), DupeEntry("a", "b", "c", "1"), 0},
      {DupeEntry("a", "b", "c", std::nullopt), DupeEntry("a", "b", "c", "2"), 0},
      {DupeEntry("a", "b", "c", "1"), DupeEntry("a", "b", "c", std::nullopt), 0},
      {DupeEntry("a", "b", "c", ""), DupeEntry("a", "b", "c", "2"), -1},
      {DupeEntry("ab", "", "", ""), DupeEntry("abc", "", "", ""), -1},  // a prefix first
      {DupeEntry("\xE4", "", "", ""), DupeEntry("z", "", "", ""), 1},   // bytes are unsigned
      {DupeEntry("Z", "", "", ""), DupeEntry("a", "", "", ""), -1},     // case matters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareDupeEntries(c.a, c.b), c.order)
        << c.a.fromName() << "/" << c.a.toName() << " vs " << c.b.fromName();
    // Swapping the arguments must turn the sign around exactly, which also keeps the 0 cases
    // symmetric.
    EXPECT_EQ(compareDupeEntries(c.b, c.a), -c.order);
  }
}

}  // namespace
}  // namespace histsweep
