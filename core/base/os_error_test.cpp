#include "core/base/os_error.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/sys_path.h"
#include "core/testing/scoped_env.h"
#include "core/testing/temp_dir.h"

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

// The exit status of a program found on PATH, or -1 when it could not run.
int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Sets the whole process locale for one scope.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    saved_ = previous ? previous : "C";
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = false;
};

TEST(OsError, TextStaysEnglishUnderAnotherLocale) {
  // A German locale of the test's own, compiled into a temporary folder from the system's locale
  // sources: no root and no locale installed beforehand, so the test runs on every machine.
  tv::testing::TempDir locales;
  ASSERT_EQ(run({"localedef", "-i", "de_DE", "-f", "UTF-8", locales.file("de_DE.UTF-8")}), 0)
      << "localedef needs the locale sources (Debian: locales)";
  tv::testing::ScopedEnv locpath("LOCPATH", locales.path());
  ScopedLocale german("de_DE.UTF-8");
  ASSERT_TRUE(german.ok());

  const struct {
    int code;
    const char* english;
  } cases[] = {
      {EACCES, "Permission denied"},
      {ENOENT, "No such file or directory"},
      {ENOSPC, "No space left on device"},
  };
  for (const auto& c : cases) {
    // The process's own strerror() follows the locale: the test is only worth something when it
    // really translates.
    ASSERT_STRNE(std::strerror(c.code), c.english) << "libc's German texts are missing (Debian: libc-l10n)";
    EXPECT_EQ(os_error_text(c.code), c.english);
  }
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
