#pragma once
// The clipboard plugin: the desktop's clipboard as text.

#include <optional>
#include <string>

#include "app/framework/app.h"

namespace tvfw {

class ClipboardPlugin final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "clipboard"; }
  void setup(const AppHandle& app) override { app_.emplace(app); }

  // Nothing when the clipboard holds no text.
  [[nodiscard]] std::optional<std::string> read_text() const;
  Result<void> write_text(std::string text) const;

 private:
  std::optional<AppHandle> app_;
};

}  // namespace tvfw
