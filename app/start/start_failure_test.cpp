/*
 * Checks the log record and both message texts without calling `show_start_failure`, which would
 * end the test process.
 */
#include "app/start/start_failure.h"

#include <gtest/gtest.h>

#include "core/testing/capture_logger.h"

namespace tv::app {
namespace {

TEST(StartFailure, LogsTheKindAndTheFrameworkError) {
  // Has to exist before the call below in order to receive its record.
  tv::testing::CaptureLogger logger;
  log_start_failure(WebViewFailure::Other, "x");
  const std::vector<tv::testing::CapturedRecord> expected{
      {log::Level::Error, "tessaravine_lib::start_failure", "The window could not get its web view (Other): x"}};
  // The whole list is compared, so an extra record fails the test too.
  EXPECT_EQ(logger.records(), expected);
}

TEST(StartFailure, TellsTheUserInTheirLanguage) {
  EXPECT_EQ(start_failure_text(false),
            "Tessaravine could not start. Try again. If this keeps happening, restart the computer.");
  EXPECT_EQ(start_failure_text(true),
            "Tessaravine konnte nicht starten. Versuchen Sie es noch einmal. Wenn das immer wieder passiert, "
            "starten Sie den Computer neu.");
}

}  // namespace
}  // namespace tv::app
