/*
 * Pins the bytes and wire names of the error codes in both directions, and the plain form of an
 * error.
 */
#include "core/base/control_error.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// The table is spelled out again here, so reordering the names or the enum fails the test.
TEST(ErrorCode, NamesFollowTheByteTable) {
  const std::vector<std::pair<int, const char*>> table{
      {0, "permissionDenied"}, {1, "unknownMethod"}, {2, "noSuchTab"},   {3, "fileNotFound"},  {4, "fileTooLarge"},
      {5, "fileNotText"},      {6, "changedOnDisk"}, {7, "unsavedText"}, {8, "editorTimeout"}, {9, "tabRequired"},
  };
  for (const auto& [byte, name] : table) {
    const auto code = static_cast<ErrorCode>(byte);
    EXPECT_EQ(error_code_name(code), name) << byte;
    EXPECT_EQ(error_code_from_name(name), code) << name;
  }
}

TEST(ErrorCode, NoneAndUnknownHaveNoName) {
  EXPECT_EQ(static_cast<int>(ErrorCode::None), 10);
  EXPECT_EQ(error_code_name(ErrorCode::None), std::nullopt);
  // The enum has a fixed underlying type, so any byte is a valid value and the range check has to
  // catch it.
  EXPECT_EQ(error_code_name(static_cast<ErrorCode>(200)), std::nullopt);
  // Differs from "noSuchTab" only in the case of its first letter.
  EXPECT_EQ(error_code_from_name("NoSuchTab"), std::nullopt);
  EXPECT_EQ(error_code_from_name(""), std::nullopt);
}

TEST(ControlError, CarriesMessageAndCodeOnly) {
  const auto error = control_error(ErrorCode::NoSuchTab, "No tab with id \"t9\".");
  EXPECT_EQ(error.message, "No tab with id \"t9\".");
  EXPECT_EQ(error.code, ErrorCode::NoSuchTab);
  EXPECT_TRUE(error.arguments.empty());
  EXPECT_EQ(error.translation_key, std::nullopt);
  EXPECT_EQ(control_error(ErrorCode::None, "x").code, ErrorCode::None);
}

}  // namespace
}  // namespace tv
