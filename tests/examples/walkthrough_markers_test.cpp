// The markers of the walkthrough that scripts/check-install runs as root: every block of
// commands or output of the README's "Quick start" and of docs/library.md stands after a
// marker "<!-- walkthrough: NAME -->", every NAME is one that check-install runs, each of those
// once, and the crontab line the README shows is the crontab file's. scripts/walkthrough-blocks
// reads the markers for check-install and for this test alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "examples/doc_checks.h"

namespace histsweep::testing {
namespace {

// The blocks check-install runs or compares, by their markers' names.
const std::vector<std::string> kKnownNames = {
    "install",   "setup",     "try",           "try output",         "units",
    "cron line", "logrotate", "library-cmake", "library-pkg-config", "library output"};

struct Walkthrough {
  ProgramRun run;
  std::vector<std::string> names;     // the markers' names, in the pages' order
  std::vector<std::string> blocks;    // the text of the block after each
  std::vector<std::string> problems;  // what the script found wrong
};

// Runs scripts/walkthrough-blocks on `pages` (paths) in a scratch directory.
Walkthrough readWalkthrough(const std::vector<std::string>& pages) {
  TempDir out;
  std::vector<std::string> arguments = {sourcePath("scripts/walkthrough-blocks"),
                                        out.file("blocks")};
  arguments.insert(arguments.end(), pages.begin(), pages.end());
  Walkthrough walkthrough;
  walkthrough.run = runTool("/bin/bash", arguments, out.path());
  walkthrough.names = linesOf(readWholeFile(out.file("blocks/index")));
  walkthrough.problems = linesOf(readWholeFile(out.file("blocks/problems")));
  for (std::size_t i = 1; i <= walkthrough.names.size(); ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "%02zu", i);
    walkthrough.blocks.push_back(readWholeFile(out.file("blocks/" + std::string(name))));
  }
  return walkthrough;
}

TEST(WalkthroughMarkersTest, MarkEveryBlockOfTheReadmeAndTheLibraryPage) {
  const Walkthrough walkthrough =
      readWalkthrough({sourcePath("README.md"), sourcePath("docs/library.md")});
  EXPECT_EQ(walkthrough.run.status, 0) << walkthrough.run.standardError;
  EXPECT_EQ(walkthrough.problems, std::vector<std::string>{});

  for (const std::string& name : walkthrough.names) {
    const bool notRun = name.starts_with("not run (") && name.ends_with(")");
    EXPECT_TRUE(notRun || std::count(kKnownNames.begin(), kKnownNames.end(), name) == 1)
        << "check-install knows no walkthrough block \"" << name << "\"";
  }
  for (const std::string& name : kKnownNames) {
    EXPECT_EQ(std::count(walkthrough.names.begin(), walkthrough.names.end(), name), 1)
        << "walkthrough blocks \"" << name << "\": there must be one";
  }

  // The crontab line the README shows is the one the package installs.
  std::string crontabLines;
  for (const std::string& line : linesOf(sourceText("examples/cron/histsweep.crontab"))) {
    if (!line.starts_with("#")) crontabLines += line + "\n";
  }
  const auto cron = std::find(walkthrough.names.begin(), walkthrough.names.end(), "cron line");
  ASSERT_NE(cron, walkthrough.names.end());
  EXPECT_EQ(walkthrough.blocks[cron - walkthrough.names.begin()], crontabLines);
}

// What the script finds wrong, on small pages: one case a line.
TEST(WalkthroughMarkersTest, FindsWhatIsWrongWithTheMarkers) {
  struct Case {
    const char* page;  // written as README.md, or as another page when it has no "## "
    std::vector<std::string> names;
    std::vector<std::string> problems;  // "line N: ..." of the page
  };
  const Case cases[] = {
      {"## Quick start\n<!-- walkthrough: a -->\n```sh\nls\n```\n", {"a"}, {}},
      // Outside "Quick start" the README's blocks need no marker; its marked ones still count.
      {"## Other\n```sh\nls\n```\n<!-- walkthrough: b -->\n```\nout\n```\n", {"b"}, {}},
      {"## Quick start\n```sh\nls\n```\n",
       {},
       {"line 2: a block of commands or output in \"Quick start\" without a walkthrough marker"}},
      {"## Quick start\n```console\n$ ls\n```\n",
       {},
       {"line 2: a block of commands or output in \"Quick start\" without a walkthrough marker"}},
      // A block in another language (code, a configuration) is no command or output.
      {"## Quick start\n```cpp\nint a;\n```\n", {}, {}},
      {"## Quick start\n<!-- walkthrough: a -->\n\n```sh\nls\n```\n",
       {},
       {"line 2: no block right after <!-- walkthrough: a -->",
        "line 4: a block of commands or output in \"Quick start\" without a walkthrough marker"}},
      {"## Quick start\n<!--walkthrough: a-->\n```sh\nls\n```\n",
       {},
       {"line 2: a walkthrough marker that is not <!-- walkthrough: NAME -->: <!--walkthrough: "
        "a-->",
        "line 3: a block of commands or output in \"Quick start\" without a walkthrough marker"}},
      {"## Quick start\n<!-- walkthrough: a -->\n```sh\nls\n",
       {"a"},
       {"line 3: a block that does not end"}},
      {"## Quick start\n<!-- walkthrough: a -->\n",
       {},
       {"line 2: no block right after "
        "<!-- walkthrough: a -->"}},
  };
  for (const Case& c : cases) {
    TempDir pages;
    pages.write("README.md", c.page);
    const Walkthrough walkthrough = readWalkthrough({pages.file("README.md")});
    std::vector<std::string> problems;
    for (const std::string& problem : c.problems) {
      problems.push_back(pages.file("README.md") + " " + problem);
    }
    EXPECT_EQ(walkthrough.names, c.names) << c.page;
    EXPECT_EQ(walkthrough.problems, problems) << c.page;
    EXPECT_EQ(walkthrough.run.status, problems.empty() ? 0 : 1) << c.page;
  }
}

// A page other than the README is walked whole, and a block left open on one page is not
// taken for the next page's.
TEST(WalkthroughMarkersTest, WalksEveryOtherPageWhole) {
  TempDir pages;
  pages.write("library.md", "## Anything\n```sh\nls\n```\n<!-- walkthrough: a -->\n```\nx\n");
  pages.write("README.md", "## Quick start\n<!-- walkthrough: b -->\n```sh\nls\n```\n");
  const Walkthrough walkthrough =
      readWalkthrough({pages.file("library.md"), pages.file("README.md")});
  EXPECT_EQ(walkthrough.names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(walkthrough.blocks, (std::vector<std::string>{"x\n", "ls\n"}));
  EXPECT_EQ(walkthrough.problems,
            (std::vector<std::string>{
                pages.file("library.md") +
                    " line 2: a block of commands or output in \"Anything\" without a walkthrough "
                    "marker",
                pages.file("library.md") + " line 6: a block that does not end"}));
}

}  // namespace
}  // namespace histsweep::testing
