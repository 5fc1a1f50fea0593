/*
 * Exercises the rule that picks the instance name. A table feeds `instance_name_from` made-up
 * argument lists and variable values, so those results do not depend on how the test itself was
 * started. A second test reads the arguments of the running process, which a table cannot supply.
 */
#include "core/base/instance.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// A nullopt `env` stands for an unset variable, and a nullopt `expected` for no name at all. An
// argument that matches but keeps no characters still decides: the variable's "other" is not used
// then.
struct InstanceCase {
  const char* what;
  std::vector<std::string> args;
  std::optional<std::string> env;
  std::optional<std::string> expected;
};

TEST(InstanceName, FollowsTheArgumentThenTheVariable) {
  const std::string forty(40, 'a');
  const std::vector<InstanceCase> cases{
      {"nothing given", {"/usr/bin/tessaravine"}, std::nullopt, std::nullopt},
      {"argument", {"tv", "--instance=work"}, std::nullopt, "work"},
      {"empty argument decides", {"tv", "--instance="}, "other", std::nullopt},
      {"argument of dropped characters only", {"tv", "--instance= \xC3\xA4\xC3\xB6 "}, "other", std::nullopt},
      {"blank and dot dropped", {"tv", "--instance=my work 1.2"}, std::nullopt, "mywork12"},
      {"non-ASCII letter dropped", {"tv", "--instance=a\xC3\xA9z"}, std::nullopt, "az"},
      {"forty allowed characters keep 32", {"tv", "--instance=" + forty}, std::nullopt, std::string(32, 'a')},
      {"dropped characters do not count",
       {"tv", "--instance=" + std::string(10, ' ') + forty},
       std::nullopt,
       std::string(32, 'a')},
      {"first argument wins", {"tv", "--instance=one", "--instance=two"}, std::nullopt, "one"},
      {"without = does not match", {"tv", "--instance", "x"}, "env", "env"},
      {"variable with blanks around", {"tv"}, "  work  ", "work"},
      {"variable of dropped characters", {"tv"}, " . ", std::nullopt},
      {"variable not UTF-8", {"tv"}, "ab\xFF", std::nullopt},
      {"argument not UTF-8 is skipped", {"tv", "--instance=\xFF", "--instance=b"}, std::nullopt, "b"},
      {"allowed punctuation", {"tv", "--instance=A_b-9"}, std::nullopt, "A_b-9"},
  };
  for (const auto& c : cases) {
    // The view points into the case's own string, which outlives the call.
    const auto env = c.env ? std::optional<std::string_view>(*c.env) : std::nullopt;
    EXPECT_EQ(instance_name_from(c.args, env), c.expected) << c.what;
  }
}

TEST(InstanceName, ReadsTheProcessArguments) {
  const auto args = process_arguments();
  ASSERT_FALSE(args.empty());
  // The front entry is the program's own path, so only a part of it is compared.
  EXPECT_NE(args.front().find("tessaravine_core_tests"), std::string::npos);
}

}  // namespace
}  // namespace tv
