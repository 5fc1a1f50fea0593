#include "app/start/process_logger.h"

#include <gtest/gtest.h>

namespace tv::app {
namespace {

std::optional<std::string> line(log::Level level, std::string_view target, std::string_view message) {
  const std::string text(message);
  return ProcessLogger::line_for(log::Record{level, target, "{}", fmt::make_format_args(text)});
}

TEST(ProcessLogger, FiltersAndFormatsRecords) {
  struct Case {
    const char* what;
    log::Level level;
    std::string_view target;
    std::string_view message;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases{
      {"info of the program", log::Level::Info, "tessaravine_core::watcher", "Watching", "[INFO] Watching\n"},
      {"warn of the program", log::Level::Warn, "tessaravine_lib", "Cannot start the control channel: x",
       "[WARN] Cannot start the control channel: x\n"},
      {"error", log::Level::Error, "tessaravine_core::sync", "e", "[ERROR] e\n"},
      {"the product word alone", log::Level::Info, "tessaravine", "m", "[INFO] m\n"},
      {"anything after the product word", log::Level::Info, "tessaravinex", "m", "[INFO] m\n"},
      {"a library's warning", log::Level::Warn, "webkit::net", "w", std::nullopt},
      {"a target shorter than the word", log::Level::Error, "tessarav", "w", std::nullopt},
      {"debug of the program", log::Level::Debug, "tessaravine_lib", "d", std::nullopt},
      {"trace of the program", log::Level::Trace, "tessaravine_lib", "t", std::nullopt},
      {"a message with a line break", log::Level::Info, "tessaravine_lib", "one\ntwo", "[INFO] one\ntwo\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(line(c.level, c.target, c.message), c.expected) << c.what;
}

TEST(ProcessLogger, EnabledFollowsTheLevelOnly) {
  ProcessLogger logger;
  EXPECT_TRUE(logger.enabled(log::Level::Info, "other"));
  EXPECT_TRUE(logger.enabled(log::Level::Error, "tessaravine"));
  EXPECT_FALSE(logger.enabled(log::Level::Debug, "tessaravine_lib"));
}

TEST(ProcessLogger, WritesOneLineToStandardError) {
  install_process_logger();
  ::testing::internal::CaptureStderr();
  log::info("tessaravine_lib", "Opened {} files", 2);
  log::warn("gtk", "not ours");
  log::debug("tessaravine_lib", "not written");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[INFO] Opened 2 files\n");
  log::set_logger(nullptr, log::Level::Error);
}

}  // namespace
}  // namespace tv::app
