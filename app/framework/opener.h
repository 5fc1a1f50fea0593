#pragma once
// The opener plugin: URLs and files in the desktop's default applications, and files shown in
// the file manager.

#include <string>

#include "app/framework/app.h"

namespace tvfw {

class OpenerPlugin final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "opener"; }
  void setup(const AppHandle& app) override { app_.emplace(app); }

  Result<void> open_url(std::string url) const;
  Result<void> open_path(std::string path) const;
  // Shows the file selected in the file manager; where none offers that, opens its folder.
  Result<void> reveal_path(std::string path) const;

 private:
  std::optional<AppHandle> app_;
};

}  // namespace tvfw
