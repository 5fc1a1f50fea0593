/*
 * Checks three things: the text a record becomes, the level gate and the bytes that reach standard
 * error. The first two tests call the logger directly and touch no global state. The last two
 * install it for the whole process and log through the log functions, so they redirect descriptor
 * 2 for their duration and finish with set_logger(nullptr, ...).
 */
#include "app/start/process_logger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace tv::app {
namespace {

// The message is copied into a named string because the format arguments refer to it; it must stay
// alive until line_for has built its own string.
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
  // The target test is a plain prefix match, so "tessaravinex" passes while the eight letters of
  // "tessarav" do not. Line breaks are not escaped: one record can fill two lines.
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

// The target is ignored here, so "other" at info is enabled although line_for would drop its
// record.
TEST(ProcessLogger, EnabledFollowsTheLevelOnly) {
  ProcessLogger logger;
  EXPECT_TRUE(logger.enabled(log::Level::Info, "other"));
  EXPECT_TRUE(logger.enabled(log::Level::Error, "tessaravine"));
  EXPECT_FALSE(logger.enabled(log::Level::Debug, "tessaravine_lib"));
}

TEST(ProcessLogger, WritesOneLineToStandardError) {
  install_process_logger();
  ::testing::internal::CaptureStderr();
  // Of these three records one is written: gtk's warning passes the level but fails the prefix,
  // and the debug record fails the level.
  log::info("tessaravine_lib", "Opened {} files", 2);
  log::warn("gtk", "not ours");
  log::debug("tessaravine_lib", "not written");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[INFO] Opened 2 files\n");
  log::set_logger(nullptr, log::Level::Error);
}

// Lines longer than the pipe's buffer cannot go in with one atomic write: the kernel lets a
// second writer in whenever the first waits for the reader.
TEST(ProcessLogger, LongLinesOfTwoThreadsStayWholeOnAPipe) {
  // With "[INFO] " and the line break a line has 100,008 bytes, far beyond the 4096 that a pipe
  // takes atomically.
  constexpr std::size_t line_length = 100'000;
  constexpr int lines_per_thread = 20;
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const int saved_stderr = ::dup(STDERR_FILENO);
  ASSERT_GE(saved_stderr, 0);
  // Descriptor 2 becomes the write end. The original ends[1] is closed next, since the reader sees
  // the end of the data only when no write end is left open.
  ASSERT_GE(::dup2(ends[1], STDERR_FILENO), 0);
  ::close(ends[1]);
  std::string written;
  // The reader must run before the writers start: a full pipe would block them for ever.
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) written.append(buffer, static_cast<std::size_t>(n));
  });

  install_process_logger();
  auto writer = [](char letter) {
    const std::string text(line_length, letter);
    for (int i = 0; i < lines_per_thread; ++i) log::info("tessaravine_lib", "{}", text);
  };
  std::thread first(writer, 'a');
  std::thread second(writer, 'b');
  first.join();
  second.join();
  log::set_logger(nullptr, log::Level::Error);
  ::dup2(saved_stderr, STDERR_FILENO);  // the pipe's last write end closes: the reader ends
  ::close(saved_stderr);
  reader.join();
  ::close(ends[0]);

  const std::string whole_a = "[INFO] " + std::string(line_length, 'a');
  const std::string whole_b = "[INFO] " + std::string(line_length, 'b');
  int whole = 0;
  int mixed = 0;
  std::string_view rest = written;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    (line == whole_a || line == whole_b ? whole : mixed)++;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  EXPECT_EQ(mixed, 0);
  // The count is needed besides the check for mixed lines, because dropped lines would leave no
  // mixed ones: two threads with 20 lines each must give 40.
  EXPECT_EQ(whole, 2 * lines_per_thread);
}

}  // namespace
}  // namespace tv::app
