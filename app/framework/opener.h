#pragma once
// The opener plugin: URLs and files in the desktop's default applications, and files shown in
// the file manager.

#include <functional>
#include <string>

#include "app/framework/app.h"

namespace tvfw {

// Hands a URI to the desktop's default application for it.
using UriLauncher = std::function<Result<void>(const std::string& uri)>;

class OpenerPlugin final : public Plugin {
 public:
  // GIO's default applications, which get the URI as one argument of their command (no shell).
  OpenerPlugin();
  // `launch` in place of GIO: tests record what would have been opened.
  explicit OpenerPlugin(UriLauncher launch) : launch_(std::move(launch)) {}

  [[nodiscard]] std::string_view name() const override { return "opener"; }
  void setup(const AppHandle& app) override { app_.emplace(app); }

  Result<void> open_url(std::string url) const;
  Result<void> open_path(std::string path) const;
  // Shows the file selected in the file manager; where none offers that, opens its folder.
  Result<void> reveal_path(std::string path) const;

 private:
  std::optional<AppHandle> app_;
  UriLauncher launch_;
};

}  // namespace tvfw
