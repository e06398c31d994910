#include "config/word_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace histsweep {
namespace {

TEST(WordStreamTest, SplitsWordsAndMovesPastOneDelimiter) {
  WordStream words;
  words.reset("echoarea\t Net.Chat  path -d\t\"Local chat\"");
  EXPECT_EQ(words.nextWord(), "echoarea");
  EXPECT_EQ(words.restOfLine(), "Net.Chat  path -d\t\"Local chat\"");
  EXPECT_EQ(words.nextWord(), "Net.Chat");
  EXPECT_EQ(words.nextWord(), "path");
  EXPECT_EQ(words.nextWord(), "-d");
  // The tab that ended "-d" is consumed; words split at blanks only keep later tabs.
  EXPECT_EQ(words.nextWord(kBlank), "\"Local");
  EXPECT_EQ(words.nextWord(kBlank), "chat\"");
  EXPECT_EQ(words.nextWord(), std::nullopt);
  EXPECT_EQ(words.restOfLine(), std::nullopt);
}

TEST(WordStreamTest, RestOfLineIsAbsentForBlanksOnly) {
  WordStream words;
  words.reset("name  \t ");
  EXPECT_EQ(words.nextWord(), "name");
  EXPECT_EQ(words.restOfLine(), std::nullopt);
  words.reset("name");
  EXPECT_EQ(words.nextWord(), "name");
  EXPECT_EQ(words.restOfLine(), std::nullopt);
  words.reset("name \tJoe  Bloggs ");
  EXPECT_EQ(words.nextWord(), "name");
  EXPECT_EQ(words.restOfLine(), "Joe  Bloggs ");
}

// The splitter by its definition, one character at a time: skip delimiters, take characters up
// to the next delimiter, move past that one delimiter.
std::vector<std::string> wordsByDefinition(std::string_view text, std::string_view delimiters) {
  std::vector<std::string> words;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && delimiters.find(text[i]) != std::string_view::npos) ++i;
    if (i == text.size()) return words;
    const std::size_t start = i;
    while (i < text.size() && delimiters.find(text[i]) == std::string_view::npos) ++i;
    words.emplace_back(text.substr(start, i - start));
    if (i < text.size()) ++i;
  }
}

// Lines of every length up to a few blocks of eight, words of every length, and the bytes that
// differ from a blank or a tab in one bit only (0xA0, 0x89, 0x21, 0x08) or are NUL, so that a
// splitter that compares several characters at once must find exactly the same words.
TEST(WordStreamTest, SplitsAsTheDefinitionSaysForEveryDelimiterSet) {
  const std::string alphabet("ab \t\xA0\x89\x21\x08\0,:", 11);
  const std::string_view delimiterSets[] = {
      kBlankOrTab, kBlank, ",\t", "\t", std::string_view("\0", 1), " \t,", ""};
  std::mt19937 random(42);
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 40, 'x');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    for (std::string_view delimiters : delimiterSets) {
      WordStream words;
      words.reset(text);
      std::vector<std::string> split;
      while (std::optional<std::string_view> word = words.nextWord(delimiters)) {
        split.emplace_back(*word);
      }
      ASSERT_EQ(split, wordsByDefinition(text, delimiters))
          << "round " << round << ", delimiters of size " << delimiters.size();
    }
  }
}

}  // namespace
}  // namespace histsweep
