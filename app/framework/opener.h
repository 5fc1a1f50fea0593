#pragma once
// The opener plugin: URLs and files in the desktop's default applications, and files shown in
// the file manager.

#include <functional>
#include <string>

#include "app/framework/app.h"

namespace tvfw {

// Hands a URI to the desktop's default application for it.
using UriLauncher = std::function<Result<void>(const std::string& uri)>;

// Asks the desktop's file manager to show the file of a URI selected; false where none answers.
using FileManagerCall = std::function<bool(const std::string& uri)>;

class OpenerPlugin final : public Plugin {
 public:
  // GIO's default applications, which get the URI as one argument of their command (no shell),
  // and the file manager's org.freedesktop.FileManager1 ShowItems on the session bus.
  OpenerPlugin();
  // `launch` in place of GIO: tests record what would have been opened; no file manager answers.
  explicit OpenerPlugin(UriLauncher launch);
  // Both in place of the desktop's.
  OpenerPlugin(UriLauncher launch, FileManagerCall show_item)
      : launch_(std::move(launch)), show_item_(std::move(show_item)) {}

  [[nodiscard]] std::string_view name() const override { return "opener"; }
  void setup(const AppHandle& app) override { app_.emplace(app); }

  Result<void> open_url(std::string url) const;
  Result<void> open_path(std::string path) const;
  // Shows the file selected in the file manager; where none offers that, opens its folder with
  // the default application for folders.
  Result<void> reveal_path(std::string path) const;

 private:
  std::optional<AppHandle> app_;
  UriLauncher launch_;
  FileManagerCall show_item_;
};

}  // namespace tvfw
