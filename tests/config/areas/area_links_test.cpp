#include "config/areas/area_links.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/lookups.h"
#include "config/statement_dispatch.h"
#include "support/statement_runner.h"

namespace histsweep {
namespace {

using testing::StatementRunner;

TEST(AreaLinksTest, RecognisesLinkWords) {
  struct Case {
    const char* word;
    bool isLink;
  };
  const Case cases[] = {
      {"2:250/1", true},  {"2:250/1.3", true}, {"2:/", true},      {"2:250/*", true},
      {"250/1", false},   {"2:250", false},    {"2/250:1", false}, {"x2:250/1", false},
      {"*:250/1", false}, {"", false},         {"2/:/", true},     {"22::", false},
      {"2:", false},      {"2:250/1:", true},
  };
  for (const Case& c : cases) EXPECT_EQ(isLinkWord(c.word), c.isLink) << c.word;
}

class AttachLinkTest : public ::testing::Test {
 protected:
  AreaLink onlyLink() {
    EXPECT_EQ(runner.config.echoAreas.back().links.size(), 1u);
    return runner.config.echoAreas.back().links.at(0);
  }
  StatementRunner runner;
};

TEST_F(AttachLinkTest, PerLinkOptionsFollowTheLinkWord) {
  runner.addLink("Uplink", "2:250/1");
  EXPECT_EQ(runner.run("echoarea A a 2:250/1 -r -MN -w"), 0);
  const AreaLink& all = onlyLink();
  EXPECT_EQ(all.link, &runner.config.links[0]);
  EXPECT_FALSE(all.importOn);
  EXPECT_FALSE(all.exportOn);
  EXPECT_TRUE(all.mandatory);

  EXPECT_EQ(runner.run("echoarea B b 2:250/1 -r -tinysb"), 0);
  EXPECT_FALSE(onlyLink().importOn);
  EXPECT_TRUE(onlyLink().exportOn);
  EXPECT_TRUE(runner.config.echoAreas.back().tinySB);

  // Before any link the word is an area option, and an unknown one.
  EXPECT_EQ(runner.run("echoarea C c -r"), 1);
  EXPECT_EQ(runner.printed(),
            "Line 3: There is an option missing after \"-\"!\n"
            "Error 1 (line 3): echoarea C c -r\n");
}

TEST_F(AttachLinkTest, TheLinkDefaultsApplyUnderItsOptionGroups) {
  Link& grouped = runner.addLink("Grouped", "2:250/1");
  grouped.optGrp = {"A", "B"};
  grouped.allowExport = 0;
  Link& everywhere = runner.addLink("Everywhere", "2:250/2");
  everywhere.allowExport = 0;
  everywhere.allowImport = 0;
  everywhere.mandatory = 1;
  Link& open = runner.addLink("Open", "2:250/3");
  open.allowExport = 1;
  open.allowImport = 1;
  open.mandatory = 0;

  struct Case {
    std::string words;
    bool exportOn;
    bool importOn;
    bool mandatory;
  };
  const Case cases[] = {
      {"-g A 2:250/1", false, true, false},
      {"-g B 2:250/1", false, true, false},
      {"-g C 2:250/1", true, true, false},
      {"-g a 2:250/1", true, true, false},   // group names keep their case
      {"2:250/1 -g A", true, true, false},   // a later group does not reach back
      {"2:250/1", true, true, false},        // the area's group is "0"
      {"-g Z 2:250/2", false, false, true},  // no option groups: defaults everywhere
      {"2:250/3", true, true, false},
      {"2:250/2 -w", false, false, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(runner.run("echoarea Area path " + c.words), 0) << c.words << runner.printed();
    const AreaLink& attached = onlyLink();
    EXPECT_EQ(attached.exportOn, c.exportOn) << c.words;
    EXPECT_EQ(attached.importOn, c.importOn) << c.words;
    EXPECT_EQ(attached.mandatory, c.mandatory) << c.words;
  }
}

TEST_F(AttachLinkTest, TheFirstDefinedLinkOfAnAddressIsAttached) {
  runner.addLink("First", "2:250/1");
  runner.addLink("Second", "2:250/1.0");
  EXPECT_EQ(runner.run("echoarea A a 2:250/1 2:250/1.0@fidonet"), 0);
  const auto& links = runner.config.echoAreas.back().links;
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].link->name, "First");
  EXPECT_EQ(links[1].link->name, "First");
}

// What the reader remembers of a link word holds only while the links are as they were: the
// statements that refine the last link, and a later link, count for the areas after them.
TEST_F(AttachLinkTest, AreasAfterALinkStatementSeeTheLinkAsItIsThen) {
  struct Step {
    const char* line;
    const char* attached;  // the name of the link attached, or null: none
    bool exportOn;
    bool importOn;
    bool mandatory;
  };
  const Step steps[] = {
      {"link First", nullptr, false, false, false},
      {"aka 2:250/1", nullptr, false, false, false},
      {"echoarea A a 2:250/1", "First", true, true, false},
      {"export off", nullptr, false, false, false},
      {"echoarea B b 2:250/1", "First", false, true, false},
      {"mandatory on", nullptr, false, false, false},
      {"echoarea C c 2:250/1", "First", false, true, true},
      {"optgrp X", nullptr, false, false, false},
      {"echoarea D d 2:250/1", "First", true, true, false},
      {"echoarea E e 2:250/1 -g X 2:250/1", "First", false, true, true},  // the second word
      {"aka 2:250/2", nullptr, false, false, false},
      {"echoarea F f 2:250/1", nullptr, false, false, false},  // no link has it any more
      {"echoarea G g 2:250/2", "First", true, true, false},
      {"link Second", nullptr, false, false, false},
      {"aka 2:250/1", nullptr, false, false, false},
      {"echoarea H h 2:250/1", "Second", true, true, false},
      {"aka 2:250/2", nullptr, false, false, false},
      {"echoarea I i 2:250/2", "First", true, true, false},  // the first of two
  };
  for (const Step& step : steps) {
    const bool isArea = std::string_view(step.line).starts_with("echoarea");
    const std::size_t areas = runner.config.echoAreas.size();
    const int result = runner.run(step.line);
    if (!isArea) {
      EXPECT_EQ(result, 0) << step.line;
      continue;
    }
    ASSERT_EQ(runner.config.echoAreas.size(), areas + 1) << step.line;
    const AreaLinkList& links = runner.config.echoAreas.back().links;
    if (step.attached == nullptr) {
      EXPECT_EQ(result, 1) << step.line;
      EXPECT_TRUE(links.empty()) << step.line;
      continue;
    }
    EXPECT_EQ(result, 0) << step.line;
    ASSERT_FALSE(links.empty()) << step.line;
    const AreaLink last = links.back();
    EXPECT_EQ(last.link->name, step.attached) << step.line;
    EXPECT_EQ(last.exportOn, step.exportOn) << step.line;
    EXPECT_EQ(last.importOn, step.importOn) << step.line;
    EXPECT_EQ(last.mandatory, step.mandatory) << step.line;
  }
  runner.printed();
}

// A link word read before is found by its characters, but what the link gives the area is the
// link's as it is at that word: each setting alone, read by an area that meets the link for the
// first time and by one that finds it remembered.
TEST_F(AttachLinkTest, ALinkWordReadAgainGivesTheLinksSettings) {
  struct Case {
    std::vector<std::string> settings;  // statements refining the link
    const char* firstWords;             // the first area's words after its name and path
    const char* secondWords;
    bool exportOn;  // what the second area's entry gets
    bool importOn;
    bool mandatory;
  };
  const Case cases[] = {
      {{}, "2:250/1", "2:250/1", true, true, false},
      {{"export off"}, "2:250/1", "2:250/1", false, true, false},
      {{"import off"}, "2:250/1", "2:250/1", true, false, false},
      {{"mandatory on"}, "2:250/1", "2:250/1", true, true, true},
      {{"export off", "optgrp A,B"}, "-g A 2:250/1", "-g B 2:250/1", false, true, false},
      {{"import off", "optgrp A,B"}, "-g A 2:250/1", "-g C 2:250/1", true, true, false},
      {{"mandatory on", "optgrp A"}, "2:250/1", "-g A 2:250/1", true, true, true},
  };
  for (const Case& c : cases) {
    StatementRunner fresh;
    std::vector<std::string> lines = {"link L", "aka 2:250/1"};
    lines.insert(lines.end(), c.settings.begin(), c.settings.end());
    for (const std::string& line : lines) ASSERT_EQ(fresh.run(line), 0) << line;
    ASSERT_EQ(fresh.run(std::string("echoarea First a ") + c.firstWords), 0);
    ASSERT_EQ(fresh.run(std::string("echoarea Second b ") + c.secondWords), 0);
    // The first area reads the link as the second does when their words say the same.
    const AreaLink first = fresh.config.echoAreas[0].links.at(0);
    const AreaLink second = fresh.config.echoAreas[1].links.at(0);
    EXPECT_EQ(second.link, &fresh.config.links[0]);
    EXPECT_EQ(second.exportOn, c.exportOn) << c.secondWords;
    EXPECT_EQ(second.importOn, c.importOn) << c.secondWords;
    EXPECT_EQ(second.mandatory, c.mandatory) << c.secondWords;
    if (std::string_view(c.firstWords) == c.secondWords) {
      EXPECT_EQ(first.exportOn, second.exportOn) << c.firstWords;
      EXPECT_EQ(first.importOn, second.importOn) << c.firstWords;
      EXPECT_EQ(first.mandatory, second.mandatory) << c.firstWords;
    }
  }
}

// A tool that feeds statements one by one may change a link through a reference it took before
// reindex(): the generation stays, and the next area must still see the change.
TEST_F(AttachLinkTest, ASettingChangedThroughAnEarlierReferenceReachesTheNextArea) {
  ASSERT_EQ(runner.run("link L"), 0);
  ASSERT_EQ(runner.run("aka 2:250/1"), 0);
  Link& link = runner.config.links[0];
  runner.config.links.reindex();
  struct Step {
    void (*change)(Link&);
    const char* words;
    bool exportOn;
    bool importOn;
    bool mandatory;
  };
  const Step steps[] = {
      {[](Link&) {}, "2:250/1", true, true, false},
      {[](Link& l) { l.allowExport = 0; }, "2:250/1", false, true, false},
      {[](Link& l) { l.allowExport = 1, l.allowImport = 0; }, "2:250/1", true, false, false},
      {[](Link& l) { l.allowImport.reset(), l.mandatory = 1; }, "2:250/1", true, true, true},
      {[](Link& l) { l.optGrp = {"X"}; }, "-g Y 2:250/1", true, true, false},
      {[](Link&) {}, "-g X 2:250/1", true, true, true},
      {[](Link& l) { l.optGrp[0] = "Y"; }, "-g Y 2:250/1", true, true, true},
  };
  for (const Step& step : steps) {
    step.change(link);
    ASSERT_EQ(runner.run(std::string("echoarea A a ") + step.words), 0) << step.words;
    const AreaLink entry = onlyLink();
    EXPECT_EQ(entry.link, &link);
    EXPECT_EQ(entry.exportOn, step.exportOn) << step.words;
    EXPECT_EQ(entry.importOn, step.importOn) << step.words;
    EXPECT_EQ(entry.mandatory, step.mandatory) << step.words;
  }
}

// A plain address is read in one pass, any other link word by the general address rules; both
// must attach the link that the address text names, as findLinkByAddress finds it.
TEST_F(AttachLinkTest, EveryFormOfLinkWordAttachesTheLinkItsAddressNames) {
  for (const char* aka : {"2:250/1", "2:250/1.3", "2:250/0", "0:0/0", "2:4/1"}) {
    runner.addLink(aka, aka);
  }
  const char* const words[] = {
      "2:250/1",  "2:250/1.3",     "2:250/01",         "002:250/1.0", "2:250/1@fidonet",
      "2:250/1.", "2:250/1.3@net", "2:250/",           "2:/",         "2:250/1.3.4",
      "2:250/1:", "2::250/1",      "4294967298:250/1", "2:250/1.3x",  "2:250/1+",
  };
  for (const char* word : words) {
    const Link* expected = findLinkByAddress(runner.config, word);
    for (const std::string& after : {std::string(), std::string(" -r"), std::string("\t-w")}) {
      const std::string line = std::string("echoarea A a ") + word + after;
      const int result = runner.run(line);
      const AreaLinkList& links = runner.config.echoAreas.back().links;
      if (expected == nullptr) {
        EXPECT_EQ(result, 1) << line;
        EXPECT_TRUE(links.empty()) << line;
        continue;
      }
      EXPECT_EQ(result, 0) << line;
      ASSERT_EQ(links.size(), 1u) << line;
      EXPECT_EQ(links[0].link, expected) << line;
      EXPECT_EQ(links[0].importOn, after.empty() || after == "\t-w") << line;
      EXPECT_EQ(links[0].exportOn, after != "\t-w") << line;
    }
  }
}

// A reading state serves one reading, but one reused for a second configuration never takes the
// first one's links for the second's: the second's areas point at its own links, and the first
// may be destroyed meanwhile (AddressSanitizer would see a use after free).
TEST(AttachLinkReuseTest, AStateReusedForAnotherConfigurationAttachesThatConfigurationsLinks) {
  StatementRunner runner;
  const char* const lines[] = {"link Uplink", "aka 2:250/1", "echoarea A a 2:250/1",
                               "echoarea B b 2:250/1"};
  auto first = std::make_unique<Config>();
  for (const char* line : lines) EXPECT_EQ(handleStatement(runner.state, *first, line), 0) << line;
  auto second = std::make_unique<Config>();
  for (const char* line : lines) EXPECT_EQ(handleStatement(runner.state, *second, line), 0) << line;
  ASSERT_EQ(second->links.size(), 1u);
  for (const Area& area : second->echoAreas) {
    ASSERT_EQ(area.links.size(), 1u);
    EXPECT_EQ(area.links.at(0).link, &second->links[0]) << *area.areaName;
  }
  first.reset();
  EXPECT_EQ(handleStatement(runner.state, *second, "echoarea C c 2:250/1"), 0);
  EXPECT_EQ(second->echoAreas.back().links.at(0).link, &second->links[0]);
}

}  // namespace
}  // namespace histsweep
