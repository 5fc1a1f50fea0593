#pragma once
// The application's window icon, compiled into the program from app/icons/icon.png.

#include <cstdint>
#include <string_view>

namespace tv::app {

struct AppIcon {
  std::uint32_t width;
  std::uint32_t height;
  std::string_view rgba;  // width × height pixels of 8-bit red, green, blue and alpha, row by row
};

[[nodiscard]] const AppIcon& app_icon();

}  // namespace tv::app
