// tessaravine_asset_pack: the build step that compiles the page and the window icon into the
// program.
//   tessaravine_asset_pack assets DIST OUT.cpp FUNCTION
//   tessaravine_asset_pack icon PNG SIZE OUT.cpp FUNCTION
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "app/asset_pack/asset_pack.h"

namespace {

int fail(std::string_view message) {
  fmt::print(stderr, "tessaravine_asset_pack: {}\n", message);
  return 1;
}

// Writes only when the text changed, so an unchanged page compiles nothing again.
int write_if_changed(const std::filesystem::path& out, const std::string& text) {
  if (const auto old = tv::asset_pack::read_file(out); old && *old == text) return 0;
  const auto temp = std::filesystem::path(out.string() + ".tmp");
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file << text;
    file.flush();
    if (!file) return fail(fmt::format("cannot write {}", temp.string()));
  }
  std::error_code ec;
  std::filesystem::rename(temp, out, ec);
  if (ec) return fail(fmt::format("cannot rename {} to {}: {}", temp.string(), out.string(), ec.message()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "assets") {
    const auto files = tv::asset_pack::collect_files(args[1]);
    if (!files) return fail(files.error());
    const auto source = tv::asset_pack::table_source(*files, args[3]);
    if (!source) return fail(fmt::format("{}: {}", args[1], source.error()));
    return write_if_changed(args[2], *source);
  }
  if (args.size() == 5 && args[0] == "icon") {
    std::uint32_t size = 0;
    const auto [end, ec] = std::from_chars(args[2].data(), args[2].data() + args[2].size(), size);
    if (ec != std::errc() || end != args[2].data() + args[2].size()) return fail("SIZE must be a number of pixels");
    const auto source = tv::asset_pack::icon_source(args[1], size, args[4]);
    if (!source) return fail(source.error());
    return write_if_changed(args[3], *source);
  }
  return fail("usage: tessaravine_asset_pack assets DIST OUT.cpp FUNCTION | icon PNG SIZE OUT.cpp FUNCTION");
}
