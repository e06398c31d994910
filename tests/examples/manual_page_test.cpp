// The manual page renders without a warning from any of the formatters a reader's system may
// use, has the sections a reader looks for, and lists exactly the options --help lists.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "examples/doc_checks.h"

namespace histsweep::testing {
namespace {

// The options of a listing, each as "-x, --name" or "--name".
using OptionSet = std::set<std::string>;

// The options --help lists: the lines "  -x, --name ..." and "      --name ...".
OptionSet helpOptions(const std::string& help) {
  static const std::regex line("^  (?:(-[a-zA-Z]), |    )(--[a-z-]+).*");
  OptionSet options;
  for (const std::string& text : linesOf(help)) {
    std::smatch match;
    if (!std::regex_match(text, match, line)) continue;
    options.insert(match[1].matched ? match[1].str() + ", " + match[2].str() : match[2].str());
  }
  return options;
}

// The options the rendered page's OPTIONS section lists: the lines "       -x, --name" and
// "       --name value".
OptionSet pageOptions(const std::string& page) {
  static const std::regex line("^       (-[a-zA-Z], )?(--[a-z-]+)( [a-z]+)?$");
  OptionSet options;
  bool inOptions = false;
  for (const std::string& text : linesOf(page)) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') inOptions = text == "OPTIONS";
    std::smatch match;
    if (inOptions && std::regex_match(text, match, line))
      options.insert(match[1].str() + match[2].str());
  }
  return options;
}

TEST(ManualPageTest, RendersWithoutWarnings) {
  const ProgramRun man = renderManualPage();
  EXPECT_EQ(man.status, 0) << man.standardError;
  EXPECT_EQ(man.standardError, "");

  const std::optional<std::string> groff = findTool("groff");
  ASSERT_TRUE(groff) << "groff is not installed (groff-base; scripts/install-dependencies tests)";
  const ProgramRun strict =
      runTool(*groff, {"-man", "-Tutf8", "-ww", "-z", sourcePath("man/histSweep.1")});
  EXPECT_EQ(strict.status, 0) << strict.standardError;
  EXPECT_EQ(strict.standardError, "") << "groff -ww warns about the page";
}

// mandoc is the formatter of other systems; Debian's man-db does not need it, so it is checked
// where it is installed.
TEST(ManualPageTest, PassesMandocLint) {
  const std::optional<std::string> mandoc = findTool("mandoc");
  if (!mandoc) {
    GTEST_SKIP()
        << "mandoc is not installed (optional); the manual page was checked with groff only";
  }
  const ProgramRun lint = runTool(*mandoc, {"-Tlint", "-Wwarning", sourcePath("man/histSweep.1")});
  EXPECT_EQ(lint.status, 0);
  EXPECT_EQ(lint.standardOutput + lint.standardError, "");
}

TEST(ManualPageTest, HasTheSectionsAReaderLooksFor) {
  const std::vector<std::string> lines = linesOf(renderManualPage().standardOutput);
  const std::set<std::string> headings(lines.begin(), lines.end());
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "REPORT LINE",
                              "CONFIGURATION", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES"}) {
    EXPECT_TRUE(headings.contains(section)) << "the rendered page has no section " << section;
  }
  EXPECT_NE(renderManualPage().standardOutput.find("dry-run=yes outcome=purge kept-packs=3"),
            std::string::npos)
      << "the rendered page lacks the report line";
}

TEST(ManualPageTest, ListsTheOptionsHelpLists) {
  const ProgramRun help = runTool(builtProgram(), {"--help"});
  ASSERT_EQ(help.status, 0) << help.standardError;
  const OptionSet listed = helpOptions(help.standardOutput);
  EXPECT_TRUE(listed.contains("-h, --help")) << help.standardOutput;
  EXPECT_EQ(pageOptions(renderManualPage().standardOutput), listed);

  const ProgramRun version = runTool(builtProgram(), {"--version"});
  EXPECT_EQ(version.standardOutput, bannerLine() + "\n");
}

// The two readers of option lists, on the layouts they must tell apart.
TEST(ManualPageTest, ReadsOptionListsAsTheyAreLaidOut) {
  EXPECT_EQ(helpOptions("usage: histSweep [options]\n"
                        "  -n, --dry-run   say what a purge would do\n"
                        "      --strict    fail on any message\n"
                        "  --not-indented-as-an-option\n"),
            (OptionSet{"-n, --dry-run", "--strict"}));
  EXPECT_EQ(pageOptions("NAME\n"
                        "       --outside   the options section\n"
                        "OPTIONS\n"
                        "       -c, --config file\n"
                        "       --lock-timeout seconds\n"
                        "              --deeper text, a description\n"
                        "EXIT STATUS\n"
                        "       --after\n"),
            (OptionSet{"-c, --config", "--lock-timeout"}));
}

}  // namespace
}  // namespace histsweep::testing
