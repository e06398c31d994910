// The link lists of a loaded configuration's areas belong to the areas: whatever a tool does
// with the containers (moving, swapping, assigning, copying, keeping them after the
// configuration is gone, destroying them in other threads), every list can still be read,
// changed and destroyed. The entries' link pointers then name links that are gone: these tests
// compare them, never follow them. The sanitizer build sees any list that reads, writes or frees
// memory that is gone, and any memory that is never given back.
#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/areas/area.h"
#include "config/areas/file_area.h"
#include "config/config.h"
#include "support/config_fixture.h"

namespace histsweep {
namespace {

using testing::ConfigFixture;
using Lists = std::vector<std::vector<AreaLink>>;

constexpr int kLinks = 8;

// `areas` echo areas and as many file areas, defined in turn so that their lists lie side by
// side, the area i attached to 1 + i % 5 links, with per-link options that vary.
std::string areasConfig(int areas) {
  std::string text = "address 2:5020/1\n";
  for (int link = 0; link < kLinks; ++link) {
    text += "link Link" + std::to_string(link) + "\naka 2:250/" + std::to_string(link) + "\n";
  }
  for (int i = 0; i < areas; ++i) {
    std::string links;
    for (int k = 0; k <= i % 5; ++k) {
      const int link = (i + 3 * k) % kLinks;
      links += " 2:250/" + std::to_string(link);
      if ((i + k) % 2 == 0) links += " -r";
      if ((i + k) % 3 == 0) links += " -w";
      if ((i + k) % 7 == 0) links += " -mn";
    }
    const std::string n = std::to_string(i);
    text += "echoarea Echo." + n + " echo" + n + links + "\n";
    text += "filearea File." + n + " passthrough" + links + "\n";
  }
  return text;
}

bool same(const AreaLink& a, const AreaLink& b) {
  return a.link == b.link && a.exportOn == b.exportOn && a.importOn == b.importOn &&
         a.mandatory == b.mandatory;
}

template <typename Areas>
Lists listsOf(const Areas& areas) {
  Lists lists;
  for (const auto& area : areas) lists.emplace_back(area.links.begin(), area.links.end());
  return lists;
}

template <typename Areas>
void expectLists(const Areas& areas, const Lists& expected, const char* what) {
  ASSERT_EQ(areas.size(), expected.size()) << what;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const AreaLinkList& list = areas[i].links;
    ASSERT_EQ(list.size(), expected[i].size()) << what << " area " << i;
    for (std::size_t j = 0; j < list.size(); ++j) {
      EXPECT_TRUE(same(list[j], expected[i][j])) << what << " area " << i << " entry " << j;
    }
  }
}

// Changes every list in one of five ways, and `model` alike: replaces an entry, removes one,
// grows the list well beyond the room it was read into, clears it and appends, appends to it.
template <typename Areas>
void changeEveryList(Areas& areas, Lists& model) {
  for (std::size_t i = 0; i < areas.size(); ++i) {
    AreaLinkList& list = areas[i].links;
    std::vector<AreaLink>& entries = model[i];
    const AreaLink added{entries.back().link, true, false, true};
    switch (i % 5) {
      case 0:
        list.set(0, added);
        entries[0] = added;
        break;
      case 1:
        list.erase(0);
        entries.erase(entries.begin());
        break;
      case 2:
        for (int k = 0; k < 9; ++k) {
          list.push_back(added);
          entries.push_back(added);
        }
        break;
      case 3: {
        const std::vector<AreaLink> before = entries;
        list.clear();
        list.append(before.data(), before.data() + before.size());
        list.append(&added, &added + 1);
        entries.push_back(added);
        break;
      }
      case 4: {
        const std::vector<AreaLink> before = entries;
        list.append(before.data(), before.data() + before.size());
        entries.insert(entries.end(), before.begin(), before.end());
        break;
      }
    }
  }
}

// What a tool keeps of two loads of one configuration after both are destroyed.
struct Kept {
  std::deque<Area> echoAreas;
  std::deque<FileArea> fileAreas;
  std::unique_ptr<Config> survivor;  // when set, its containers hold the first load's areas
};

// The areas of `kept` that came from the first load.
std::deque<Area>& keptEchoAreas(Kept& kept) {
  return kept.survivor ? kept.survivor->echoAreas : kept.echoAreas;
}
std::deque<FileArea>& keptFileAreas(Kept& kept) {
  return kept.survivor ? kept.survivor->fileAreas : kept.fileAreas;
}

// Ways of keeping the first load's areas.
struct KeepCase {
  const char* name;
  void (*keep)(std::unique_ptr<Config>& first, std::unique_ptr<Config>& second, Kept& kept);
};

const KeepCase kKeepCases[] = {
    {"containers moved out",
     [](std::unique_ptr<Config>& first, std::unique_ptr<Config>&, Kept& kept) {
       kept.echoAreas = std::move(first->echoAreas);
       kept.fileAreas = std::move(first->fileAreas);
     }},
    {"containers move-constructed",
     [](std::unique_ptr<Config>& first, std::unique_ptr<Config>&, Kept& kept) {
       std::deque<Area> echoAreas(std::move(first->echoAreas));
       std::deque<FileArea> fileAreas(std::move(first->fileAreas));
       kept.echoAreas = std::move(echoAreas);
       kept.fileAreas = std::move(fileAreas);
     }},
    {"containers move-assigned over the other load's",
     [](std::unique_ptr<Config>& first, std::unique_ptr<Config>& second, Kept& kept) {
       kept.echoAreas = std::move(second->echoAreas);
       kept.fileAreas = std::move(second->fileAreas);
       kept.echoAreas = std::move(first->echoAreas);
       kept.fileAreas = std::move(first->fileAreas);
     }},
    {"containers swapped between the loads, the other kept",
     [](std::unique_ptr<Config>& first, std::unique_ptr<Config>& second, Kept& kept) {
       first->echoAreas.swap(second->echoAreas);
       std::swap(first->fileAreas, second->fileAreas);
       kept.survivor = std::move(second);
     }},
    {"containers swapped with kept ones",
     [](std::unique_ptr<Config>& first, std::unique_ptr<Config>&, Kept& kept) {
       kept.echoAreas.swap(first->echoAreas);
       std::swap(kept.fileAreas, first->fileAreas);
     }},
    {"containers copied",
     [](std::unique_ptr<Config>& first, std::unique_ptr<Config>&, Kept& kept) {
       kept.echoAreas = first->echoAreas;
       kept.fileAreas = first->fileAreas;
     }},
    {"areas copied out one by one",
     [](std::unique_ptr<Config>& first, std::unique_ptr<Config>&, Kept& kept) {
       for (const Area& area : first->echoAreas) kept.echoAreas.push_back(area);
       for (const FileArea& area : first->fileAreas) kept.fileAreas.push_back(area);
     }},
    {"areas moved out one by one",
     [](std::unique_ptr<Config>& first, std::unique_ptr<Config>&, Kept& kept) {
       for (Area& area : first->echoAreas) kept.echoAreas.push_back(std::move(area));
       for (FileArea& area : first->fileAreas) kept.fileAreas.push_back(std::move(area));
     }},
    {"areas assigned over the other load's",
     [](std::unique_ptr<Config>& first, std::unique_ptr<Config>& second, Kept& kept) {
       kept.echoAreas = second->echoAreas;
       kept.fileAreas = std::move(second->fileAreas);
       for (std::size_t i = 0; i < kept.echoAreas.size(); ++i) {
         kept.echoAreas[i] = std::move(first->echoAreas[i]);
         kept.fileAreas[i] = first->fileAreas[i];
       }
     }},
};

TEST(AreaLinkOwnershipTest, KeptListsOutliveTheirConfiguration) {
  const std::string text = areasConfig(60);
  for (const KeepCase& c : kKeepCases) {
    SCOPED_TRACE(c.name);
    ConfigFixture fixture;
    std::unique_ptr<Config> first = fixture.loadAccepted(text).config;
    std::unique_ptr<Config> second = fixture.loadAccepted(text).config;
    ASSERT_EQ(first->echoAreas.size(), 60u);
    ASSERT_EQ(first->fileAreas.size(), 60u);
    Lists echoModel = listsOf(first->echoAreas);
    Lists fileModel = listsOf(first->fileAreas);

    Kept kept;
    c.keep(first, second, kept);
    first.reset();
    second.reset();

    expectLists(keptEchoAreas(kept), echoModel, "echo");
    expectLists(keptFileAreas(kept), fileModel, "file");
    changeEveryList(keptEchoAreas(kept), echoModel);
    changeEveryList(keptFileAreas(kept), fileModel);
    expectLists(keptEchoAreas(kept), echoModel, "echo, changed");
    expectLists(keptFileAreas(kept), fileModel, "file, changed");

    // A copy and a moved area taken now hold the same entries.
    const Area copied = keptEchoAreas(kept).front();
    const FileArea moved = std::move(keptFileAreas(kept).back());
    keptEchoAreas(kept).clear();
    keptFileAreas(kept).clear();
    expectLists(std::vector<Area>{copied}, Lists{echoModel.front()}, "copied echo area");
    expectLists(std::vector<FileArea>{moved}, Lists{fileModel.back()}, "moved file area");
  }
}

TEST(AreaLinkOwnershipTest, AreasOfOneLoadDieInTwoThreadsAtOnce) {
  const std::string text = areasConfig(2000);
  ConfigFixture fixture;
  for (int round = 0; round < 4; ++round) {
    std::unique_ptr<Config> config = fixture.loadAccepted(text).config;
    const Lists echoModel = listsOf(config->echoAreas);
    const Lists fileModel = listsOf(config->fileAreas);
    std::deque<Area> echoAreas = std::move(config->echoAreas);
    std::deque<FileArea> fileAreas = std::move(config->fileAreas);
    config.reset();

    std::latch start(2);
    std::thread other([&] {
      start.arrive_and_wait();
      expectLists(echoAreas, echoModel, "echo, other thread");
      echoAreas.clear();
    });
    start.arrive_and_wait();
    expectLists(fileAreas, fileModel, "file, main thread");
    fileAreas.clear();
    other.join();
    EXPECT_TRUE(echoAreas.empty());
  }
}

}  // namespace
}  // namespace histsweep
