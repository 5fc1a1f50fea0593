/*
 * Checks that the background flag counts only when spelled exactly and placed after the program's
 * own path, wherever it stands among the files.
 */
#include "app/start/background_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv::app {
namespace {

TEST(BackgroundStart, OnlyTheExactArgumentAfterTheProgramCounts) {
  using Args = std::vector<std::string>;
  EXPECT_TRUE(has_background_argument(Args{"tessaravine", "--background"}));
  EXPECT_TRUE(has_background_argument(Args{"tessaravine", "a.md", "--background", "b.md"}));
  EXPECT_FALSE(has_background_argument(Args{"--background"}));  // the program's own path
  EXPECT_FALSE(has_background_argument(Args{"tessaravine", "--background=1"}));
  EXPECT_FALSE(has_background_argument(Args{"tessaravine", "--Background"}));
  // With no arguments at all there is not even a program path to skip, and the answer must still
  // be no.
  EXPECT_FALSE(has_background_argument(Args{}));
  EXPECT_FALSE(started_in_background());  // the test program is not started so
}

}  // namespace
}  // namespace tv::app
