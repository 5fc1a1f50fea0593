/*
 * Checks how the user's folders are derived from environment variables. ScopedEnv objects pin HOME
 * and the XDG variables before the functions are called, so the expected paths do not depend on
 * the machine. The exception is a HOME that cannot be used: the home folder then comes from the
 * system, so that test checks only its shape and builds the expected config path from it.
 */
#include "core/user_folders.h"

#include <gtest/gtest.h>

#include "core/settings_file.h"
#include "core/testing/scoped_env.h"

namespace tv {
namespace {

using testing::ScopedEnv;

TEST(UserFolders, VariablesThatAreNotAbsoluteFallBackUnderHome) {
  const ScopedEnv home("HOME", "/home/u");
  struct Case {
    std::optional<std::string> value;
    std::string config;
  };
  const std::vector<Case> cases{
      {"/cfg", "/cfg"},
      {std::nullopt, "/home/u/.config"},
      {"", "/home/u/.config"},
      {"relative/cfg", "/home/u/.config"},
  };
  for (const auto& c : cases) {
    const ScopedEnv config("XDG_CONFIG_HOME", c.value);
    EXPECT_EQ(config_home(), c.config) << c.value.value_or("(unset)");
  }
  const ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  const ScopedEnv cache("XDG_CACHE_HOME", "/c");
  EXPECT_EQ(data_home(), "/home/u/.local/share");
  EXPECT_EQ(cache_home(), "/c");
}

TEST(UserFolders, HomeComesFromThePasswordDatabaseWithoutAnAbsoluteHome) {
  const ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("here")}) {
    const ScopedEnv home("HOME", value);
    const auto folder = home_folder();
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->starts_with('/')) << *folder;
    // A home of / must give /.config, without a doubled slash.
    EXPECT_EQ(config_home(), *folder + (folder->ends_with('/') ? "" : "/") + ".config");
  }
}

TEST(UserFolders, DataFolderOfEachInstance) {
  const ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(data_folder(std::nullopt), "/cfg/Tessaravine");
  EXPECT_EQ(data_folder("work"), "/cfg/Tessaravine-work");
  EXPECT_EQ(settings_file_path("/cfg/Tessaravine"), "/cfg/Tessaravine/settings.json");
}

}  // namespace
}  // namespace tv
