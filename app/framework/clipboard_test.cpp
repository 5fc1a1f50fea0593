#include "app/framework/clipboard.h"

#include <gtest/gtest.h>

namespace tvfw {
namespace {

using namespace std::string_literals;

TEST(HtmlTargetText, ReadsUtf8OrUtf16ByItsMarkAndDropsTrailingNuls) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"<b>f\xC3\xBC</b>", "<b>f\xC3\xBC</b>"},
      {"<b>x</b>\0\0"s, "<b>x</b>"},
      {"<b>\0x</b>"s, "<b>\0x</b>"s},  // only the NULs at the end go
      {"<b>\xFF</b>", "<b>\xEF\xBF\xBD</b>"},  // not UTF-8: replaced, so that it can travel as text
      {"\xFF\xFE<\0b\0>\0\xFC\0\0\0"s, "<b>\xC3\xBC"},  // UTF-16 little-endian with its mark
      {"\xFE\xFF\0<\0b\0>\0\xFC"s, "<b>\xC3\xBC"},      // big-endian
      {"\xFF\xFE\x3D\xD8<\0"s, std::nullopt},          // an unpaired surrogate
      {"\xFF\xFE<\0b"s, std::nullopt},                 // a byte left over
      {"\xFF\xFE"s, ""},
      {"", ""},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(html_target_text(bytes), text) << bytes;
}

}  // namespace
}  // namespace tvfw
