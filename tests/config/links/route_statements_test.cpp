/*
 * Checks how route, routefile and routemail statements are read word by word into records that
 * share a target link, a flavour and the other options. The first address-like word is looked up
 * among the links already defined, and the later ones become patterns, unless a routing rule such
 * as hub came first and made a target needless. Records are turned into text so that a whole list
 * can be compared at once, order included. The later tests cover which list a keyword fills,
 * whether targets stay valid while links are added, and routes read from a file.
 */
#include "config/links/route_statements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/config_fixture.h"
#include "support/statement_runner.h"

namespace histsweep {
namespace {

using testing::LoadRun;
using testing::StatementRunner;
using Records = std::vector<std::string>;

// One record as "pattern flavour=F enc=E via=V target=Name", the target "none" when absent.
std::string describe(const Route& route) {
  // The casts print the enumerators as numbers, so reordering either enum breaks the expected
  // texts. By the tables below, flavour runs normal 0, hold 1, crash 2, direct 3, immediate 4, and
  // via runs host 1, hub 2, boss 3, no-route 4, with 0 when no rule was given. A route by rule
  // alone has a null target, hence the check before its name is read.
  return route.pattern + " flavour=" + std::to_string(static_cast<int>(route.flavour)) +
         " enc=" + std::to_string(route.enc ? 1 : 0) +
         " via=" + std::to_string(static_cast<int>(route.routeVia)) +
         " target=" + (route.target == nullptr ? std::string("none") : route.target->name);
}

Records describe(const std::vector<Route>& routes) {
  Records records;
  for (const Route& route : routes) records.push_back(describe(route));
  return records;
}

// What a failing statement on line 1 prints after its own messages.
std::string errorLine(int result, const std::string& line) {
  // The statement's return value is also the number in the text, so a test passes the same result
  // to both checks.
  return "Error " + std::to_string(result) + " (line 1): " + line + "\n";
}

// Fits only the first statement of a runner, since the line number is part of the text.
constexpr const char* kLinkNotFound = "Line 1: Link not found in Route statement!\n";

class RouteStatementTest : public ::testing::Test {
 protected:
  // A runner with the links that the routes of the tests go through. "Twin" has the address
  // of "Uplink" and is defined after it, so a route through 2:250/1 goes through "Uplink".
  static void addLinks(StatementRunner& runner) {
    runner.addLink("Uplink", "2:250/1");
    runner.addLink("Hub", "2:250/2");
    runner.addLink("Point", "2:250/1.5");
    runner.addLink("Twin", "2:250/1");
  }
};

TEST_F(RouteStatementTest, EachPatternGivesOneRecord) {
  struct Case {
    std::string line;
    Records routes;
  };
  const Case cases[] = {
      {"route crash 2:250/1 2:250/* 2:251/3",
       {"2:250/* flavour=2 enc=0 via=0 target=Uplink",
        "2:251/3.0 flavour=2 enc=0 via=0 target=Uplink"}},
      // A pattern with a point or a wildcard is stored as written.
      {"route 2:250/2 2:251/3.1 * ?:250/1 2:5020/1.0 2:*/7",
       {"2:251/3.1 flavour=0 enc=0 via=0 target=Hub", "* flavour=0 enc=0 via=0 target=Hub",
        "?:250/1.0 flavour=0 enc=0 via=0 target=Hub", "2:5020/1.0 flavour=0 enc=0 via=0 target=Hub",
        "2:*/7 flavour=0 enc=0 via=0 target=Hub"}},
      {"ROUTE Hold ENC 2:250/2 2:252/1", {"2:252/1.0 flavour=1 enc=1 via=0 target=Hub"}},
      {"route enc noenc 2:250/1 2:5020/*", {"2:5020/* flavour=0 enc=0 via=0 target=Uplink"}},
      {"route immediate DIRECT 2:250/1.5 2:*", {"2:* flavour=3 enc=0 via=0 target=Point"}},
      {"route normal 2:250/1 3:*", {"3:* flavour=0 enc=0 via=0 target=Uplink"}},
      {"route Immediate 2:250/1 3:*", {"3:* flavour=4 enc=0 via=0 target=Uplink"}},
      {"route 2:250/1.0 2:252/*", {"2:252/* flavour=0 enc=0 via=0 target=Uplink"}},
      {"route\tcrash\t2:250/1\t\t2:250/*", {"2:250/* flavour=2 enc=0 via=0 target=Uplink"}},
      // Words that are neither option words nor address-like are skipped.
      {"route via 2:250/1 to 2:252/* net", {"2:252/* flavour=0 enc=0 via=0 target=Uplink"}},
      // A routing rule before the first address-like word makes it a pattern.
      {"route hub 2:250/*", {"2:250/* flavour=0 enc=0 via=2 target=none"}},
      {"route HOST 1:* 2:*",
       {"1:* flavour=0 enc=0 via=1 target=none", "2:* flavour=0 enc=0 via=1 target=none"}},
      {"route boss 2", {"2.0 flavour=0 enc=0 via=3 target=none"}},
      {"route no-route 2:5020/1", {"2:5020/1.0 flavour=0 enc=0 via=4 target=none"}},
      {"route crash NoRoute 3:*", {"3:* flavour=2 enc=0 via=4 target=none"}},
      {"route hub 2:250/1 2:250/2",
       {"2:250/1.0 flavour=0 enc=0 via=2 target=none",
        "2:250/2.0 flavour=0 enc=0 via=2 target=none"}},
      // After a target, a routing rule keeps the target.
      {"route 2:250/1 hub 2:253/1", {"2:253/1.0 flavour=0 enc=0 via=2 target=Uplink"}},
      // Option words change the latest record, which the next pattern copies.
      {"route crash 2:250/1 2:250/* hold 2:251/3",
       {"2:250/* flavour=1 enc=0 via=0 target=Uplink",
        "2:251/3.0 flavour=1 enc=0 via=0 target=Uplink"}},
      {"route 2:250/1 2:250/* 2:251/* crash enc",
       {"2:250/* flavour=0 enc=0 via=0 target=Uplink",
        "2:251/* flavour=2 enc=1 via=0 target=Uplink"}},
      {"route 2:250/1 2:250/* hub 2:251/* noenc",
       {"2:250/* flavour=0 enc=0 via=2 target=Uplink",
        "2:251/* flavour=0 enc=0 via=2 target=Uplink"}},
      // No pattern, no record, and no message.
      {"route crash 2:250/1", {}},
      {"route hub", {}},
      {"route hold crash enc", {}},
      {"route some plain words", {}},
  };
  for (const Case& c : cases) {
    StatementRunner runner;
    // The links must be there before the statement runs, because the target is looked up while the
    // words are read.
    addLinks(runner);
    EXPECT_EQ(runner.run(c.line), 0) << c.line;
    EXPECT_EQ(runner.printed(), "") << c.line;
    EXPECT_EQ(describe(runner.config.routes), c.routes) << c.line;
    EXPECT_TRUE(runner.config.routeFile.empty()) << c.line;
    EXPECT_TRUE(runner.config.routeMail.empty()) << c.line;
  }
}

TEST_F(RouteStatementTest, FaultsPrintTheirMessagesAndKeepTheRecordsRead) {
  struct Case {
    std::string line;
    std::string messages;  // before the dispatcher's error line
    // 1 when the statement has no words after its keyword, 2 when a link was not found, even if a
    // later word supplied the target.
    int result;
    Records routes;
  };
  const std::string notFoundTwice = std::string(kLinkNotFound) + kLinkNotFound;
  const Case cases[] = {
      {"route", "Line 1: Parameter missing after route!\n", 1, {}},
      {"RouteMail", "Line 1: Parameter missing after RouteMail!\n", 1, {}},
      {"route 2:999/1", kLinkNotFound, 2, {}},
      // Every address-like word is tried as the target while none has been found.
      {"route 2:999/1 2:250/* 2:251/*", notFoundTwice + kLinkNotFound, 2, {}},
      {"route crash * 2:250/*", notFoundTwice, 2, {}},
      {"route hold 2:999/1 2:250/1 2:252/* 2:253/1",
       kLinkNotFound,
       2,
       {"2:252/* flavour=1 enc=0 via=0 target=Uplink",
        "2:253/1.0 flavour=1 enc=0 via=0 target=Uplink"}},
      {"route 2:999/1 hub 2:252/*",
       kLinkNotFound,
       2,
       {"2:252/* flavour=0 enc=0 via=2 target=none"}},
  };
  for (const Case& c : cases) {
    StatementRunner runner;
    addLinks(runner);
    EXPECT_EQ(runner.run(c.line), c.result) << c.line;
    EXPECT_EQ(runner.printed(), c.messages + errorLine(c.result, c.line)) << c.line;
    EXPECT_TRUE(runner.state.configFailed) << c.line;
    EXPECT_EQ(describe(runner.config.routes), c.routes) << c.line;
  }
}

TEST_F(RouteStatementTest, EachKeywordFillsItsOwnList) {
  StatementRunner runner;
  addLinks(runner);
  // The keywords are interleaved and differ in case, so the lists below show that statement order
  // is kept within each list whatever stands between.
  const char* lines[] = {
      "route 2:250/1 1:*", "routefile 2:250/2 2:*",
      "routemail hub 3:*", "ROUTEFILE crash 2:250/1 4:* 5:*",
      "route 2:250/2 6:*", "RouteMail 2:250/1.5 7:*",
  };
  for (const char* line : lines) EXPECT_EQ(runner.run(line), 0) << line;
  EXPECT_EQ(runner.printed(), "");
  // The parentheses keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ(describe(runner.config.routes), (Records{"1:* flavour=0 enc=0 via=0 target=Uplink",
                                                     "6:* flavour=0 enc=0 via=0 target=Hub"}));
  EXPECT_EQ(
      describe(runner.config.routeFile),
      (Records{"2:* flavour=0 enc=0 via=0 target=Hub", "4:* flavour=2 enc=0 via=0 target=Uplink",
               "5:* flavour=2 enc=0 via=0 target=Uplink"}));
  EXPECT_EQ(describe(runner.config.routeMail), (Records{"3:* flavour=0 enc=0 via=2 target=none",
                                                        "7:* flavour=0 enc=0 via=0 target=Point"}));

  // The look-up message is the same whichever list the statement fills.
  EXPECT_EQ(runner.run("routefile 2:999/1 8:*"), 2);
  EXPECT_EQ(runner.printed(),
            "Line 7: Link not found in Route statement!\n"
            "Line 7: Link not found in Route statement!\n"
            "Error 2 (line 7): routefile 2:999/1 8:*\n");
  EXPECT_EQ(runner.config.routeFile.size(), 3u);
}

// A route holds a plain pointer to its link, so the container of links must not move its elements
// as it grows. One that does, as std::vector when it runs out of room, would leave the first route
// pointing into freed storage; the thousands of links added between the two routes are there to
// bring that out.
TEST_F(RouteStatementTest, ATargetKeepsItsLinkWhateverLinksFollow) {
  StatementRunner runner;
  ASSERT_EQ(runner.run("link Uplink"), 0);
  ASSERT_EQ(runner.run("aka 2:250/1"), 0);
  ASSERT_EQ(runner.run("route crash 2:250/1 2:*"), 0);
  constexpr int kLinks = 5000;
  for (int i = 0; i < kLinks; ++i) {
    // Link i gets the address 3:i/1, so the last one, L4999, answers to 3:4999/1. The results are
    // not checked here; a fault would show in the printed text compared below.
    runner.run("link L" + std::to_string(i));
    runner.run("aka 3:" + std::to_string(i) + "/1");
  }
  // Once 3:4999/1 is the target, 2:250/1 is only a pattern, although a link has that address.
  ASSERT_EQ(runner.run("route 3:4999/1 3:* 2:250/1"), 0);
  EXPECT_EQ(runner.printed(), "");
  const Config& config = runner.config;
  ASSERT_EQ(config.links.size(), kLinks + 1u);
  ASSERT_EQ(config.routes.size(), 3u);
  // Compares addresses rather than names, so a route that pointed at a copy of the link would
  // fail.
  EXPECT_EQ(config.routes[0].target, &config.links.front());
  EXPECT_EQ(describe(config.routes[0]), "2:* flavour=2 enc=0 via=0 target=Uplink");
  EXPECT_EQ(config.routes[1].target, &config.links.back());
  EXPECT_EQ(describe(config.routes[1]), "3:* flavour=0 enc=0 via=0 target=L4999");
  EXPECT_EQ(describe(config.routes[2]), "2:250/1.0 flavour=0 enc=0 via=0 target=L4999");
}

TEST(RouteLoadTest, RoutesGoThroughTheLinksOfTheFile) {
  testing::ConfigFixture fixture;
  LoadRun accepted = fixture.loadAccepted(
      "link Uplink\n"
      "aka 2:250/1\n"
      "route crash 2:250/1 2:250/*  # everything of the net\n");
  EXPECT_EQ(describe(accepted.config->routes),
            Records{"2:250/* flavour=2 enc=0 via=0 target=Uplink"});

  // The route comes before the link it names, so no link is found.
  LoadRun faulty = fixture.loadStatements(
      "# routing\n"
      "route 2:250/1 2:250/*\n"
      "link Uplink\n"
      "aka 2:250/1\n");
  EXPECT_EQ(faulty.outcome, LoadOutcome::faulty);
  EXPECT_EQ(faulty.standardOutput,
            "Line 2: Link not found in Route statement!\n"
            "Line 2: Link not found in Route statement!\n"
            "Error 2 (line 2): route 2:250/1 2:250/*\n"
            "Please correct above error(s) first!\n");
}

}  // namespace
}  // namespace histsweep
