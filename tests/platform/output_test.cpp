/*
 * Checks that printed text is formatted as printf does and collected in one string for each
 * stream.
 */
#include "platform/output.h"

#include <gtest/gtest.h>

namespace histsweep {
namespace {

TEST(OutputTest, KeepsEachStreamApart) {
  CapturedOutput output;
  output.print("Line %d: %s\n", 7, "message");
  output.printError("to %s\n", "error");
  output.print("%u\n", 4294967295u);
  EXPECT_EQ(output.standardOutput, "Line 7: message\n4294967295\n");
  EXPECT_EQ(output.standardError, "to error\n");
}

TEST(OutputTest, FormatsTextOfAnyLength) {
  CapturedOutput output;
  // Long enough to show a formatter that cuts its result at the size of a fixed buffer.
  const std::string line(100000, 'x');
  output.print("Unrecognized line(%d): %s\n", 1, line.c_str());
  EXPECT_EQ(output.standardOutput, "Unrecognized line(1): " + line + "\n");
}

}  // namespace
}  // namespace histsweep
