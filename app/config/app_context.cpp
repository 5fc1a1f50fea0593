/*
 * Assembles the context that the window framework runs with from the configuration constants, the
 * compiled-in icon and an assets object. A caller wraps its table with the adapter here and hands
 * the result over; the context then owns it. The version is checked before anything is filled in,
 * so a bad one yields an error and no half-built context.
 */
#include "app/config/app_context.h"

#include "app/config/app_config.h"
#include "app/config/app_icon.h"
#include "core/base/semver.h"

namespace tv::app {

namespace {

class TableAssets final : public tvfw::Assets {
 public:
  explicit TableAssets(AssetTable table) : table_(table) {}
  std::optional<std::string> get(std::string_view key) const override { return table_.get(key); }
  std::vector<std::string> csp_hashes(std::string_view key) const override { return table_.csp_hashes(key); }
  void setup() override { table_.setup(); }

 private:
  AssetTable table_;
};

tvfw::Icon window_icon() {
  const AppIcon& icon = app_icon();
  return tvfw::Icon{static_cast<int>(icon.width), static_cast<int>(icon.height),
                    std::span(reinterpret_cast<const std::uint8_t*>(icon.rgba.data()), icon.rgba.size())};
}

}  // namespace

std::unique_ptr<tvfw::Assets> framework_assets(AssetTable table) {
  return std::make_unique<TableAssets>(table);
}

tvfw::Result<tvfw::AppContext> generated_context(std::unique_ptr<tvfw::Assets> assets) {
  // The parsed value serves only as a check; the context keeps the version as text.
  const auto version = parse_semver(kVersion);
  if (!version) return std::unexpected(version.error());
  tvfw::AppContext context;
  context.product_name = std::string(kProductName);
  context.version = std::string(kVersion);
  context.identifier = std::string(kIdentifier);
  // This is the policy without script hashes, which are added for each page as it is served.
  context.csp = std::string(content_security_policy());
  context.plugin_config = plugin_settings();
  context.package = {std::string(kProductName),
                     std::string(kVersion),
                     std::string(kDescription),
                     std::string(kPackageName),
                     {std::string(kAuthors)}};
  // The framework's drag-region support, for the main window's own pages only.
  const std::string main_window(kMainWindowLabel);
  // A command and window pair that is not listed here is refused, so a new framework command for
  // the page needs its own entry.
  context.grants = {{"plugin:window|start_dragging", main_window, true},
                    {"plugin:window|internal_toggle_maximize", main_window, true}};
  context.icon = window_icon();
  context.assets = std::move(assets);
  context.ipc_window = main_window;
  return context;
}

}  // namespace tv::app
