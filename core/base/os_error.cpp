#include "core/base/os_error.h"

#include <locale.h>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace tv {

namespace {

// A C locale of our own, made once: `strerror_l` with it gives the English texts even when
// the process runs under another LANG, so logs and agents always read the same sentence.
locale_t c_locale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

std::string os_error_text(int code) {
  const locale_t locale = c_locale();
  if (locale == static_cast<locale_t>(nullptr)) {
    return fmt::format("Unknown error {}", code);
  }
  return strerror_l(code, locale);
}

IoError IoError::from_errno(int code) {
  IoError error(os_error_text(code), code);
  error.system_text_ = true;
  return error;
}

IoError IoError::last() {
  return from_errno(errno);
}

IoError IoError::custom(std::string message, std::optional<int> code) {
  return IoError(std::move(message), code);
}

std::string IoError::display() const {
  if (system_text_ && code_) {
    return fmt::format("{} (os error {})", text_, *code_);
  }
  return text_;
}

std::string format_os_error(const IoError& error) {
  return error.text();
}

}  // namespace tv
