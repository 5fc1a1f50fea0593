#pragma once
// The clipboard plugin: the desktop's clipboard as text, and the HTML that a copy may carry.

#include <optional>
#include <string>
#include <string_view>

#include "app/framework/app.h"

namespace tvfw {

class ClipboardPlugin final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "clipboard"; }
  void setup(const AppHandle& app) override { app_.emplace(app); }

  // Nothing when the clipboard holds no text.
  [[nodiscard]] std::optional<std::string> read_text() const;
  // The clipboard's "text/html" item as UTF-8 (see `html_target_text`); nothing when there is
  // none or it cannot be read as text.
  [[nodiscard]] std::optional<std::string> read_html() const;
  Result<void> write_text(std::string text) const;

 private:
  std::optional<AppHandle> app_;
};

// The bytes of a "text/html" item as text. Programs write it as UTF-8, or as UTF-16 with a
// byte-order mark (which one decides the byte order), often with a NUL at the end: trailing
// NULs are dropped, invalid UTF-8 is replaced (U+FFFD), and UTF-16 that does not decode gives
// nothing.
[[nodiscard]] std::optional<std::string> html_target_text(std::string_view bytes);

}  // namespace tvfw
