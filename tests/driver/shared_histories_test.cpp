#include "driver/shared_histories.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/recording_output.h"
#include "dupes/dupe_file_names.h"

namespace histsweep {
namespace {

struct AreaLine {
  std::string areaName;  // as the configuration stores it, lower-cased
  std::int32_t dupeHistory = 7;
  DupeCheck dupeCheck = DupeCheck::move;
  std::optional<std::string> fileName = std::nullopt;
  bool dosFile = false;
};

void addEchoAreas(Config& config, const std::vector<AreaLine>& lines) {
  for (const AreaLine& line : lines) {
    Area& area = config.echoAreas.emplace_back();
    area.areaName = line.areaName;
    area.dupeHistory = line.dupeHistory;
    area.dupeCheck = line.dupeCheck;
    area.fileName = line.fileName;
    area.dosFile = line.dosFile;
  }
}

// The walk as a line: every turn's area name; a turn that purges adds "(limit of X)" with the
// area whose dupeHistory it purges with, and "shared" when its history has further areas.
std::string describeWalk(const std::vector<AreaLine>& lines, bool withDupeDirectory = true) {
  Config config;
  if (withDupeDirectory) config.dupeHistoryDir = "dupes\\";
  addEchoAreas(config, lines);
  const PurgeWalk walk(config);
  std::string description;
  for (const WalkTurn& turn : walk.turns()) {
    if (!description.empty()) description += " ";
    description += *turn.area->areaName;
    if (turn.purges()) {
      description += "(limit of " + *turn.history->limitArea->areaName;
      if (turn.history->shared()) description += ", shared";
      description += ")";
    }
  }
  return description;
}

TEST(PurgeWalkTest, AreasWithTheSameDupeFileNameArePurgedOnceWithTheLongestLimit) {
  struct Case {
    const char* what;
    std::vector<AreaLine> areas;
    std::string walk;
  };
  const Case cases[] = {
      {"alone", {{"a"}, {"b"}}, "a(limit of a) b(limit of b)"},
      {"the longer limit first",
       {{"net_chat", 14}, {"net/chat", 7}},
       "net_chat(limit of net_chat, shared) net/chat"},
      {"the longer limit last",
       {{"net_chat", 7}, {"net/chat", 14}},
       "net_chat(limit of net/chat, shared) net/chat"},
      {"the same name twice",
       {{"net.chat", 3}, {"net.chat", 5}},
       "net.chat(limit of net.chat, shared) net.chat"},
      {"a backslash too",
       {{"a/b", 1}, {"x"}, {"a_b", 2}, {"a\\b", 3}},
       "a/b(limit of a\\b, shared) x(limit of x) a_b a\\b"},
      {"equal limits: the first", {{"a_b", 7}, {"a/b", 7}}, "a_b(limit of a_b, shared) a/b"},
      {"two dosFile areas with one base name",
       {{"one", 3, DupeCheck::move, "c:\\msg\\CHAT", true},
        {"two", 9, DupeCheck::del, "d:\\other\\chat", true}},
       "one(limit of two, shared) two"},
      {"dosFile areas with other base names",
       {{"one", 3, DupeCheck::move, "c:\\msg\\chat", true},
        {"two", 9, DupeCheck::move, "c:\\msg\\chat2", true}},
       "one(limit of one) two(limit of two)"},
      {"dupe checking off shares nothing and lengthens nothing",
       {{"net_chat", 30, DupeCheck::off}, {"net/chat", 7}, {"net_chat", 90, DupeCheck::off}},
       "net/chat(limit of net/chat)"},
      // The limits as the purge counts them, which never wrap: 49711 days are 4,295,030,400
      // seconds, and a negative number of days is read as unsigned, over 4 billion days.
      {"a limit beyond 2^32 seconds is longer",
       {{"a_b", 49711}, {"a/b", 49710}},
       "a_b(limit of a_b, shared) a/b"},
      {"a limit beyond 2^32 seconds is longer, last",
       {{"a_b", 1}, {"a/b", 49711}},
       "a_b(limit of a/b, shared) a/b"},
      {"-1 days is the longest", {{"a_b", 50000}, {"a/b", -1}}, "a_b(limit of a/b, shared) a/b"},
      {"-49710 days is longer than any positive",
       {{"a_b", -49710}, {"a/b", 2147483647}},
       "a_b(limit of a_b, shared) a/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(describeWalk(c.areas), c.walk) << c.what;
}

TEST(PurgeWalkTest, WithoutADupeDirectoryNoHistoryIsShared) {
  EXPECT_EQ(describeWalk({{"a_b", 7}, {"a/b", 14}, {"a_b", 1, DupeCheck::off}}, false),
            "a_b(limit of a_b) a/b(limit of a/b)");
}

// One line names the areas, the file as the host writes it and the longest limit. A negative
// limit is read as an unsigned number of days, as the purge reads it: it keeps every pack, and
// the line says so rather than naming a negative age.
TEST(SharedHistoryTest, OneLineNamesTheAreasTheHostPathAndTheLongestLimit) {
  struct Case {
    std::vector<AreaLine> areas;
    const char* line;
  };
  const Case cases[] = {
      {{{"net_chat", 7}, {"other", 90}, {"net/chat", 14}, {"net\\chat", 3}},
       "The areas net_chat, net/chat, net\\chat share the dupe history spool/dupes/net_chat.dup; "
       "it is purged once, keeping the packs younger than 14 days, the longest limit of them\n"},
      {{{"net_chat", 7}, {"net/chat", -1}},
       "The areas net_chat, net/chat share the dupe history spool/dupes/net_chat.dup; it is "
       "purged once, keeping the packs younger than 4294967295 days, the longest limit of them\n"},
  };
  for (const Case& c : cases) {
    Config config;
    config.dupeHistoryDir = "spool\\dupes\\";
    addEchoAreas(config, c.areas);
    const PurgeWalk walk(config);
    testing::RecordingOutput output;
    const HistoryPurge& history = *walk.turns().front().history;
    reportSharedHistory(output, history, *dupeFileName(config, *history.first));
    EXPECT_EQ(output.events, std::string("[flush][err]") + c.line);
  }
}

}  // namespace
}  // namespace histsweep
