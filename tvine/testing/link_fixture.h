#pragma once
// Test support for the app link: a private runtime folder (TMPDIR), a control server of the
// test's own at the default instance's socket, a folder for a fake app program, and short
// limits.

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/base/strict_json.h"
#include "core/control/control_channel.h"
#include "core/testing/control_test_server.h"
#include "core/testing/scoped_env.h"
#include "core/testing/temp_dir.h"
#include "tvine/link/app_link.h"

namespace tv::cli::testing {

// The reply line to a request line: `result` under the request's id.
inline std::string reply_with(const std::string& line, const Json& result) {
  Json reply = Json::object();
  reply["id"] = Json::parse(line)["id"];
  reply["result"] = result;
  return reply.dump() + "\n";
}

inline std::string error_reply(const std::string& line, std::string_view message,
                               std::optional<std::string_view> code) {
  Json error = Json::object();
  error["message"] = message;
  if (code) error["code"] = *code;
  Json reply = Json::object();
  reply["id"] = Json::parse(line)["id"];
  reply["error"] = std::move(error);
  return reply.dump() + "\n";
}

// The method and params of a recorded request line, as one compact JSON text.
inline std::string call_of(const std::string& line) {
  const Json request = Json::parse(line);
  return request["method"].get<std::string>() + " " + request["params"].dump();
}

inline LinkLimits short_limits() {
  using std::chrono::milliseconds;
  return LinkLimits{.connect = milliseconds(100),
                    .start_wait = milliseconds(5000),
                    .start_connect = milliseconds(100),
                    .start_poll = milliseconds(20),
                    .answer = milliseconds(5000)};
}

class LinkFixture : public ::testing::Test {
 protected:
  LinkFixture() {
    ::mkdir(control_runtime_dir().c_str(), 0700);
    socket_path_ = control_socket_path(std::nullopt);
  }

  [[nodiscard]] AppLink make_link() const {
    AppLink link;
    link.app_folder = apps_.path();
    link.limits = short_limits();
    return link;
  }

  tv::testing::TempDir runtime_;
  tv::testing::TempDir apps_;
  tv::testing::ScopedEnv tmpdir_{"TMPDIR", runtime_.path()};
  tv::testing::ScopedEnv instance_{"TESSARAVINE_INSTANCE", std::nullopt};
  tv::testing::ScopedEnv app_dir_{"TESSARAVINE_APP_DIR", std::nullopt};
  tv::testing::ScopedEnv display_{"DISPLAY", ":tvine-test"};
  std::string socket_path_;
};

}  // namespace tv::cli::testing
