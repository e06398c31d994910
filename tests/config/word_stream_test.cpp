#include "config/word_stream.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace histsweep
