/*
 * Checks how a remap statement becomes a rule of an optional name, an old address and a new one,
 * and which statements are refused. The good statements go through one runner, so the rule list
 * grows with the table and the newest rule is the one looked at. The bad ones get a fresh runner
 * apiece, which keeps the line number at 1 and starts from an empty list. The last test goes
 * through a whole configuration file instead.
 */
#include "config/links/remap_statement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/config_fixture.h"
#include "support/statement_runner.h"

namespace histsweep {
namespace {

using testing::LoadRun;
using testing::StatementRunner;

TEST(RemapStatementTest, EachStatementAppendsOneRule) {
  struct Case {
    std::string value;
    std::optional<std::string> name;
    std::string oldAddress;
    std::string newAddress;
  };
  // Commas and tabs separate the fields and a run of them counts as one, so ",,Sysop,,2:250/99,
  // 2:250/10" still gives three fields. Blanks before a field are dropped, but those inside or
  // after a name stay. Text after the new address and a blank is ignored.
  const Case cases[] = {
      {"Sysop,*,2:250/10", "Sysop", "0:0/0", "2:250/10"},
      {"*,2:250/99,2:250/10", std::nullopt, "2:250/99", "2:250/10"},
      {"John Smith,2:250/99.1,2:250/10.2 and more", "John Smith", "2:250/99.1", "2:250/10.2"},
      {"Sysop\t2:250/99\t2:250/10", "Sysop", "2:250/99", "2:250/10"},
      {"Sysop,2:250/99\t \t2:250/10", "Sysop", "2:250/99", "2:250/10"},
      {",,Sysop,,2:250/99,  2:250/10", "Sysop", "2:250/99", "2:250/10"},
      {"*,2:250/99.1@fidonet,2:250/10@fidonet", std::nullopt, "2:250/99.1", "2:250/10"},
      // Only a field that is exactly "*" stands for any name or address.
      {"**,*,2:250/10", "**", "0:0/0", "2:250/10"},
      {"Sysop ,*,2:250/10", "Sysop ", "0:0/0", "2:250/10"},
      // Text that is no address leaves the address zero.
      {"Sysop,nowhere,2:250/10", "Sysop", "0:0/0", "2:250/10"},
      {"Sysop,*,nowhere", "Sysop", "0:0/0", "0:0/0"},
  };
  StatementRunner runner;
  for (const Case& c : cases) {
    EXPECT_EQ(runner.run("remap " + c.value), 0) << c.value;
    EXPECT_EQ(runner.printed(), "") << c.value;
    // The loop variable refers to the array element itself, so its distance from the start gives
    // the row: the third row expects 2 + 1 = 3 rules. Being an ASSERT, it also stops the test
    // before back() is called on an empty list.
    ASSERT_EQ(runner.config.remaps.size(), static_cast<std::size_t>(&c - cases + 1)) << c.value;
    const Remap& remap = runner.config.remaps.back();
    EXPECT_EQ(remap.name, c.name) << c.value;
    EXPECT_EQ(formatAddress(remap.oldAddress), c.oldAddress) << c.value;
    EXPECT_EQ(formatAddress(remap.newAddress), c.newAddress) << c.value;
    EXPECT_EQ(remap.oldAddress.domain, std::nullopt) << c.value;
    EXPECT_EQ(remap.newAddress.domain, std::nullopt) << c.value;
  }
  // The rules stay in statement order.
  EXPECT_EQ(runner.config.remaps.front().name, "Sysop");
  EXPECT_EQ(formatAddress(runner.config.remaps[1].oldAddress), "2:250/99");
}

TEST(RemapStatementTest, AFaultyStatementAddsNoRule) {
  struct Case {
    std::string line;
    std::string message;
  };
  // The message repeats the keyword as typed. In the last rows an old address with zone 0 counts
  // as *: 0:250/99 is refused beside a * name although its net and node are set, and so is
  // nowhere, which reads as zero.
  const Case cases[] = {
      {"remap", "Line 1: There are all parameters missing after remap!\n"},
      {"REMAP", "Line 1: There are all parameters missing after REMAP!\n"},
      {"remap ,,,", "Line 1: Missing Name or * after remap!\n"},
      {"remap ,\t,", "Line 1: Missing Name or * after remap!\n"},
      {"remap Sysop", "Line 1: Address or * missing after remap!\n"},
      {"remap Sysop,", "Line 1: Address or * missing after remap!\n"},
      {"remap Sysop,,\t,", "Line 1: Address or * missing after remap!\n"},
      {"Remap Sysop,*", "Line 1: Address missing after Remap!\n"},
      {"remap Sysop,*,", "Line 1: Address missing after remap!\n"},
      {"remap Sysop,*\t  \t", "Line 1: Address missing after remap!\n"},
      // A blank does not end the old address, so both addresses make one field.
      {"remap Sysop,2:250/99 2:250/10", "Line 1: Address missing after remap!\n"},
      {"remap *,*,2:250/10", "Line 1: At least one of the Parameters must not be *\n"},
      {"remap *,0:250/99,2:250/10", "Line 1: At least one of the Parameters must not be *\n"},
      {"remap *,nowhere,2:250/10", "Line 1: At least one of the Parameters must not be *\n"},
  };
  for (const Case& c : cases) {
    StatementRunner runner;
    EXPECT_EQ(runner.run(c.line), 1) << c.line;
    EXPECT_EQ(runner.printed(), c.message + "Error 1 (line 1): " + c.line + "\n") << c.line;
    EXPECT_TRUE(runner.state.configFailed) << c.line;
    EXPECT_TRUE(runner.config.remaps.empty()) << c.line;
  }
}

TEST(RemapStatementTest, ARuleFromTheConfigurationFile) {
  testing::ConfigFixture fixture;
  // The two blanks inside the name survive, while the blanks before the # do not reach the new
  // address.
  LoadRun run = fixture.loadAccepted("remap Joe  Random,2:250/99,2:250/10.3  # moved\n");
  ASSERT_EQ(run.config->remaps.size(), 1u);
  const Remap& remap = run.config->remaps[0];
  EXPECT_EQ(remap.name, "Joe  Random");
  EXPECT_EQ(formatAddress(remap.oldAddress), "2:250/99");
  EXPECT_EQ(formatAddress(remap.newAddress), "2:250/10.3");
}

}  // namespace
}  // namespace histsweep
