/*
 * Checks address text on three levels: parsing, formatting and comparing single addresses, then
 * the address statement that adds own addresses to a config, and the search for one of them.
 * Parsing writes into an existing address and may leave parts of it alone, so the result depends
 * on what was there before. The statement and the search both read text that is no address as
 * 0:0/0, which is why they can match each other.
 */
#include "config/links/address.h"

#include <gtest/gtest.h>

#include "config/lookups.h"
#include "support/address_of.h"
#include "support/config_fixture.h"

namespace histsweep {
namespace {

::testing::AssertionResult sameAddress(const Address& actual, const Address& expected) {
  // compareAddresses ignores the domain, so the domain is tested separately; an address with any
  // domain left in it fails here.
  if (compareAddresses(actual, expected) == 0 && !actual.domain) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << formatAddress(actual) << " instead of " << formatAddress(expected);
}

TEST(AddressTest, ParsesOnlyWhatTheTextSupplies) {
  // Four different nonzero values show which parts were kept and which were overwritten.
  const Address before = address(9, 8, 7, 6);
  struct Case {
    std::string text;
    Address after;
  };
  // With both a colon and a slash present, net and node are read up to the first character that is
  // no digit, and a missing point becomes 0, not the earlier 6. An unreadable zone keeps the 9.
  // Without a colon or a slash all four numbers stay. Large numbers wrap: 99999999999 less 23
  // times 4294967296 is 1215752191.
  const Case cases[] = {
      {"2:250/10", address(2, 250, 10, 0)},
      {"2:250/10.7", address(2, 250, 10, 7)},
      {"2:250/10.0", address(2, 250, 10, 0)},
      {"2:250/10.7@fidonet", address(2, 250, 10, 7)},
      {"2:250/10@fidonet", address(2, 250, 10, 0)},
      {"2:250/10.", address(2, 250, 10, 0)},
      {"*:250/10", address(9, 250, 10, 0)},  // the zone is kept
      {":250/10.3", address(9, 250, 10, 3)},
      {"2:25x0/1", address(2, 25, 1, 0)},
      {"2:/1", address(2, 0, 1, 0)},
      {"2:250/x", address(2, 250, 0, 0)},
      {"-1:-1/-1.-1", address(9, -1, -1, -1)},  // a sign is no digit: the zone is kept
      {"4:-1/-1.-1", address(4, -1, -1, -1)},
      {"99999999999:1/1", address(1215752191, 1, 1, 0)},  // wraps modulo 2^32
      {"4294967296:4294967297/4294967298.4294967299", address(0, 1, 2, 3)},
      {"0:0/0", address(0, 0, 0, 0)},
      {"02:0250/010.07", address(2, 250, 10, 7)},
      {"2:250/10.7.1", address(2, 250, 10, 7)},  // the point ends at its last digit
      {"2:250/10:3", address(2, 250, 10, 0)},
      {"2:250/10/3", address(2, 250, 10, 0)},
      {"2:250:1/10", address(2, 250, 10, 0)},
      {"2:250/10.x", address(2, 250, 10, 0)},
      {"2:250/10.7@", address(2, 250, 10, 7)},
      {"/10:2", address(9, 8, 2, 0)},  // the slash stands before the colon
      {"250/10", before},              // no colon
      {"2:250", before},               // no slash
      {"2:250/10 ", before},           // a blank after a numeric zone
      {"1:2/3 4:5/6", before},
      {"2 :250/10", before},
      {"", before},
  };
  for (const Case& c : cases) {
    Address parsed = before;
    // The old domain has to go in every case, even where the text supplies nothing and the numbers
    // stay as they were.
    parsed.domain = "stale";
    parseAddress(c.text, parsed);
    EXPECT_TRUE(sameAddress(parsed, c.after)) << "text: " << c.text;
  }
  Address absent = before;
  parseAddress(std::nullopt, absent);
  EXPECT_TRUE(sameAddress(absent, before));
}

TEST(AddressTest, FormatsWithoutAZeroPoint) {
  EXPECT_EQ(formatAddress(address(2, 250, 10, 0)), "2:250/10");
  EXPECT_EQ(formatAddress(address(2, 250, 10, 7)), "2:250/10.7");
  // Components are printed as unsigned 32-bit numbers, so -1 comes out as 4294967295 and no minus
  // sign appears.
  EXPECT_EQ(formatAddress(address(2, -1, 10, 0)), "2:4294967295/10");
  EXPECT_EQ(formatAddress(address(-1, -1, -1, -1)), "4294967295:4294967295/4294967295.4294967295");
}

TEST(AddressTest, ComparisonCountsDifferingComponentsAndIgnoresTheDomain) {
  // The result is a count, not an order: one differing part gives 1, four give 4. Only the test
  // for 0 means equality, and the sign is no use for sorting.
  EXPECT_EQ(compareAddresses(address(2, 250, 10, 0), address(2, 250, 10, 1)), 1);
  EXPECT_EQ(compareAddresses(address(1, 2, 3, 4), address(5, 6, 7, 8)), 4);
  Address withDomain = address(2, 250, 10, 0);
  withDomain.domain = "fidonet";
  EXPECT_EQ(compareAddresses(withDomain, address(2, 250, 10, 0)), 0);
}

class AddressStatementTest : public ::testing::Test {
 protected:
  testing::ConfigFixture fixture;
};

TEST_F(AddressStatementTest, AddsTheFirstWordAsAnOwnAddress) {
  // The second word 2:5020/9 is ignored without a message. The word plainname is accepted too and
  // adds 0:0/0, as nothing in it can be read.
  testing::LoadRun run = fixture.loadStatements(
      "address 2:5020/1\n"
      "ADDRESS 2:5020/1.5 2:5020/9\n"
      "Address\tplainname\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded) << run.standardOutput;
  EXPECT_EQ(run.standardOutput, "");
  const auto& own = run.config->addresses;
  ASSERT_EQ(own.size(), 3u);
  EXPECT_TRUE(sameAddress(own[0], address(2, 5020, 1, 0)));
  EXPECT_TRUE(sameAddress(own[1], address(2, 5020, 1, 5)));
  EXPECT_TRUE(sameAddress(own[2], address(0, 0, 0, 0)));
}

TEST_F(AddressStatementTest, AnAddressMustFollowTheKeyword) {
  // In the third line the comment is cut off but the blank before it stays, so the statement has
  // no address and is shown as "address " with that blank.
  testing::LoadRun run = fixture.loadStatements("name x\naddress\naddress # none\n");
  EXPECT_EQ(run.outcome, LoadOutcome::faulty);
  EXPECT_EQ(run.standardOutput,
            "Line 2: There is an address missing after address!\n"
            "Error 1 (line 2): address\n"
            "Line 3: There is an address missing after address!\n"
            "Error 1 (line 3): address \n"
            "Please correct above error(s) first!\n");
}

TEST_F(AddressStatementTest, FindOwnAddressGivesTheFirstEqualOne) {
  // 2:5020/1 and 2:5020/1.0 are equal, since a missing point is 0; the search has to give the
  // earlier one.
  testing::LoadRun run =
      fixture.loadStatements("address 2:5020/1\naddress 2:5020/1.0\naddress none\n");
  ASSERT_EQ(run.outcome, LoadOutcome::loaded);
  const Config& config = *run.config;
  EXPECT_EQ(findOwnAddress(config, "2:5020/1"), &config.addresses[0]);
  EXPECT_EQ(findOwnAddress(config, "2:5020/2"), nullptr);
  // Text that is no address reads as 0:0/0.0, which the third statement added.
  EXPECT_EQ(findOwnAddress(config, "not an address"), &config.addresses[2]);
  Config empty;
  EXPECT_EQ(findOwnAddress(empty, "2:5020/1"), nullptr);
}

}  // namespace
}  // namespace histsweep
