/*
 * The fallback rule is checked on plain values, the home lookup by changing HOME for the whole
 * test process.
 */
#include "core/base/xdg_dirs.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tv {
namespace {

TEST(XdgDirs, FollowsTheBaseDirectoryRule) {
  struct Case {
    std::optional<std::string_view> value;
    std::optional<std::string> home;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"/x/config", "/home/u", "/x/config"},
      {std::nullopt, "/home/u", "/home/u/.config"},
      {"", "/home/u", "/home/u/.config"},
      {"relative/config", "/home/u", "/home/u/.config"},
      {std::nullopt, "/home/u/", "/home/u/.config"},
      {std::nullopt, "/", "/.config"},
      {std::nullopt, std::nullopt, std::nullopt},
      {"/x/config", std::nullopt, "/x/config"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xdg_dir_from(c.value, c.home, "/.config"), c.expected)
        << (c.value ? std::string(*c.value) : "(unset)") << " with home " << c.home.value_or("(none)");
  }
}

TEST(XdgDirs, RelativeHomeFallsBackToThePasswordDatabase) {
  const char* saved = std::getenv("HOME");
  // Copied now, because setenv may invalidate the pointer that getenv returned.
  const std::string kept = saved ? saved : "";
  setenv("HOME", "not/absolute", 1);
  const auto home = home_dir();
  // HOME is restored before anything is asserted: a failing ASSERT_TRUE leaves the test at once
  // and would pass the relative HOME on to later tests.
  if (saved)
    setenv("HOME", kept.c_str(), 1);
  else
    unsetenv("HOME");
  ASSERT_TRUE(home.has_value());
  EXPECT_EQ(home->front(), '/');
}

}  // namespace
}  // namespace tv
