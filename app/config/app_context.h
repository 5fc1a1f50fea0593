#pragma once
// The application context that the window framework is built with: the built-in configuration
// and the page's assets.

#include <memory>

#include "app/config/asset_table.h"
#include "app/framework/app.h"

namespace tv::app {

// The context around `assets`; an error when a built-in value does not parse.
[[nodiscard]] tvfw::Result<tvfw::AppContext> generated_context(std::unique_ptr<tvfw::Assets> assets);

// The embedded asset table as the framework's assets object.
[[nodiscard]] std::unique_ptr<tvfw::Assets> framework_assets(AssetTable table);

}  // namespace tv::app
