// For the end-to-end tests: opens one file through the app link as tvine's commands do, then
// resolves the tab by its path, and prints what each gave as one JSON line. The link starts the
// app from TESSARAVINE_APP_DIR when it is not running.

#include <cstdio>
#include <string>

#include "core/base/strict_json.h"
#include "tvine/link/app_link.h"
#include "tvine/link/link_calls.h"

int main(int argc, char** argv) {
  using namespace tv::cli;
  if (argc != 2) {
    std::fputs("usage: tvine_link_probe <file>\n", stderr);
    return 2;
  }
  AppLink link = make_app_link();
  tv::Json report = tv::Json::object();
  const auto opened = link_open(link, OpenRequest{.files = {argv[1]}});
  if (!opened) {
    report["openError"] = opened.error().message;
  } else {
    report["open"] = *opened;
    const auto resolved = resolve_tab(link, std::nullopt, std::string(argv[1]), false);
    if (resolved) {
      report["resolved"] = *resolved;
    } else {
      report["resolveError"] = resolved.error().message;
    }
  }
  std::printf("%s\n", report.dump().c_str());
  return opened ? 0 : 1;
}
