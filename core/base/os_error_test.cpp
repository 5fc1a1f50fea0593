#include "core/base/os_error.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <cerrno>
#include <clocale>

#include "core/base/sys_path.h"

namespace tv {
namespace {

TEST(OsError, DisplayCarriesTheNumberAndFormatDropsIt) {
  const auto error = IoError::from_errno(ENOENT);
  EXPECT_EQ(error.display(), "No such file or directory (os error 2)");
  EXPECT_EQ(format_os_error(error), "No such file or directory");
  const auto own = IoError::custom("stream did not contain valid UTF-8");
  EXPECT_EQ(own.display(), "stream did not contain valid UTF-8");
  EXPECT_EQ(format_os_error(own), "stream did not contain valid UTF-8");
}

TEST(OsError, TextStaysEnglishUnderAnotherLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  // Any installed non-English locale would translate strerror(); ours must not follow it.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
  EXPECT_EQ(os_error_text(EACCES), "Permission denied");
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(SysPath, RefusesANulByteBeforeAnySystemCall) {
  const std::string path("/tmp/a\0b", 8);
  auto opened = sys::open(path, O_RDONLY);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().os_code(), EINVAL);
  EXPECT_EQ(format_os_error(opened.error()), "file name contained an unexpected NUL byte");
  EXPECT_FALSE(sys::stat(path));
  EXPECT_FALSE(sys::rename("/tmp/x", path));
}

TEST(SysPath, OpensCloseOnExec) {
  auto fd = sys::open("/proc/self/cmdline", O_RDONLY);
  ASSERT_TRUE(fd);
  EXPECT_TRUE(fcntl(fd->get(), F_GETFD) & FD_CLOEXEC);
}

}  // namespace
}  // namespace tv
