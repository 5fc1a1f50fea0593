// tessaravine_test_page_server: the program's page server for the page's browser tests, so that
// they load the page the program embeds, with the headers the program sends.
//
// Reads one request target a line on standard input ("/index.html", "/assets/x.js?v=2") and
// answers each with one JSON line {"status", "contentType", "policy", "length"} followed by
// `length` bytes of body. The answer comes from the embedded table through the same page server
// call and configuration as the program's asset scheme.
#include <cstdio>
#include <iostream>
#include <string>

#include <fmt/format.h>

#include "app/config/app_context.h"
#include "app/config/asset_table.h"
#include "app/framework/assets.h"
#include "app/framework/scheme.h"

namespace {

tvfw::Json answer_header(const std::optional<tvfw::ServedAsset>& served) {
  tvfw::Json header = tvfw::Json::object();
  header["status"] = served ? 200 : 404;
  header["contentType"] = tvfw::content_type_header(served ? served->media_type : "text/plain");
  header["policy"] = served && served->csp ? tvfw::Json(*served->csp) : tvfw::Json(nullptr);
  header["length"] = served ? served->body.size() : 0;
  return header;
}

}  // namespace

int main() {
  auto context =
      tv::app::generated_context(tv::app::framework_assets(tv::app::AssetTable(tv::app::embedded_asset_data())));
  if (!context) {
    fmt::print(stderr, "tessaravine_test_page_server: {}\n", context.error());
    return 1;
  }
  std::string target;
  while (std::getline(std::cin, target)) {
    const auto request =
        tvfw::request_target(fmt::format("{}://{}{}", context->asset_scheme, context->asset_host, target));
    const auto served = tvfw::serve_asset(*context->assets, request.path, context->csp);
    const std::string header = answer_header(served).dump() + "\n";
    std::fwrite(header.data(), 1, header.size(), stdout);
    if (served) std::fwrite(served->body.data(), 1, served->body.size(), stdout);
    std::fflush(stdout);
  }
  return 0;
}
