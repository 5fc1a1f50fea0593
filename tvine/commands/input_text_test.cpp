/*
 * Runs the text reader on real descriptors (files, a pipe, a pseudo-terminal, /dev/zero) and the
 * setting converter on a table of keys, values and the exact JSON they must give. Where standard
 * input is meant, a test passes a descriptor of its own, so the stdin of the test run is left
 * alone. Errors are compared as whole values, which also pins the wording of the messages.
 */
#include "tvine/commands/input_text.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/base/unique_fd.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::cli {
namespace {

using tv::testing::TempDir;
using tv::testing::write_file;

TEST(ReadInputText, FileAndStdinArriveAsLfUtf8WithoutTheMark) {
  TempDir dir;
  // Holds the mark, CR LF, a lone CR, LF, two invalid bytes, and a CR as the very last byte with
  // nothing behind it to look at. FF can't occur in UTF-8, and C3 opens a two-byte sequence that
  // the space breaks off, so each becomes its own U+FFFD (EF BF BD).
  const std::string bytes = "\xEF\xBB\xBF# T\r\none\rtwo\n\xFF\xC3 end\r";
  const std::string expected = "# T\none\ntwo\n\xEF\xBF\xBD\xEF\xBF\xBD end\n";
  write_file(dir.path() + "/in.md", bytes);
  EXPECT_EQ(read_input_text(dir.path() + "/in.md", "the new text"), expected);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  UniqueFd reader(pipe_fds[0]);
  // The few bytes fit in the pipe's buffer, so this doesn't block although nobody reads yet. The
  // writing end has to be closed before the read below, or the reader would wait for more instead
  // of seeing the end.
  ASSERT_EQ(::write(pipe_fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(pipe_fds[1]);
  EXPECT_EQ(read_input_text("-", "the new text", reader.get()), expected);

  write_file(dir.path() + "/empty", "");
  EXPECT_EQ(read_input_text(dir.path() + "/empty", "the new text"), "");
}

TEST(ReadInputText, ATerminalIsAUsageErrorNamingTheText) {
  int controller = -1;
  int terminal = -1;
  ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  UniqueFd keep_controller(controller);
  UniqueFd keep_terminal(terminal);
  // No path and "-" must take the same branch.
  for (const std::optional<std::string>& path : {std::optional<std::string>(), std::optional<std::string>("-")}) {
    const auto read = read_input_text(path, "the text to insert", terminal);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), usage_error("Give the text to insert in a file (--file <path>) or on stdin."));
  }
}

TEST(ReadInputText, UnreadableFilesFailWithTheAbsolutePath) {
  TempDir dir;
  struct Case {
    std::string path;
    std::string message;
  };
  // The first fails when it is opened; a directory opens for reading, and only the read fails.
  const Case cases[] = {
      {dir.path() + "/missing.md", dir.path() + "/missing.md: No such file or directory"},
      {dir.path(), dir.path() + ": Is a directory"},
  };
  for (const auto& c : cases) {
    const auto read = read_input_text(c.path, "the old text");
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error(), failure(c.message));
  }
}

TEST(ReadInputText, StopsOneBytePastTheCap) {
  TempDir dir;
  const std::string path = dir.path() + "/big.txt";
  {
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    // Sets the size without writing data; the file reads back as 50 MiB of zero bytes.
    ASSERT_EQ(::ftruncate(file.get(), static_cast<off_t>(max_input_bytes)), 0);
  }
  const auto at_cap = read_input_text(path, "the new text");
  ASSERT_TRUE(at_cap);
  // Zero bytes are valid UTF-8 and hold no CR, so the clean-up leaves the length as it was.
  EXPECT_EQ(at_cap->size(), max_input_bytes);

  // 52428801 bytes, the smallest size that must be refused.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(max_input_bytes + 1)), 0);
  EXPECT_EQ(read_input_text(path, "the new text").error(), failure("The new text is longer than 50 MiB."));

  // Endless: only a reader that stops at the cap returns.
  UniqueFd zero(::open("/dev/zero", O_RDONLY | O_CLOEXEC));
  // /dev/zero is a character device but no terminal, so it passes the isatty check and reaches the
  // capped read.
  EXPECT_EQ(read_input_text(std::nullopt, "the settings", zero.get()).error(),
            failure("The settings is longer than 50 MiB."));
}

TEST(ParseSettingAssignment, ConvertsTheValueByKeyAndWord) {
  struct Case {
    std::string key;
    std::string value;
    std::string expected;
  };
  // Rows that look alike differ by one rule: "off" becomes false, 0 or a list entry depending on
  // the key, a comma splits only for list keys, and " 1.5" stays text because of its leading
  // space.
  const Case cases[] = {
      {"spellcheck", "OFF", R"({"spellcheck":false})"},
      {"showLogo", "True", R"({"showLogo":true})"},
      {"flashSeconds", "Off", R"({"flashSeconds":0})"},
      {"flashSeconds", "3", R"({"flashSeconds":3.0})"},
      {"lineNumbers", "off", R"({"lineNumbers":false})"},
      {"zoom", "1.5", R"({"zoom":1.5})"},
      {"zoom", "1,5", R"({"zoom":"1,5"})"},
      {"zoom", "inf", R"({"zoom":"inf"})"},
      {"zoom", " 1.5", R"({"zoom":" 1.5"})"},
      {"contentWidth", "null", R"({"contentWidth":null})"},
      {"keymap.closeTab", "null", R"({"keymap":{"closeTab":null}})"},
      {"keymap.closeTab", "ctrl+alt+w", R"({"keymap":{"closeTab":"ctrl+alt+w"}})"},
      {"colors.links", "Blue", R"({"colors":{"links":"Blue"}})"},
      {"theme.mode", "dark", R"({"theme":{"mode":"dark"}})"},
      {"spellcheck.languages", " en-US, de-DE,,", R"({"spellcheck":{"languages":["en-US","de-DE"]}})"},
      {"spellcheck.words", ",,", R"({"spellcheck":{"words":[]}})"},
      {"spellcheck.words", "off", R"({"spellcheck":{"words":["off"]}})"},
      {"a.", "x", R"({"a":{"":"x"}})"},
  };
  for (const auto& c : cases) {
    const auto settings = parse_setting_assignment(c.key, c.value);
    ASSERT_TRUE(settings) << c.key;
    // Compares the dumped text and not the values, so 3.0 and 3 count as different.
    EXPECT_EQ(settings->dump(), c.expected) << c.key << " " << c.value;
  }
  // Three pieces are one too many; the empty key is refused although it counts as one piece.
  for (const std::string key : {"a.b.c", ""}) {
    EXPECT_EQ(parse_setting_assignment(key, "x").error(),
              usage_error("Unknown setting key " + key + ". Use a key such as zoom, colors.links, or keymap.save."));
  }
}

}  // namespace
}  // namespace tv::cli
