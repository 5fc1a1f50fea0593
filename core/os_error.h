#pragma once
// The error value of operating-system calls and file input and output.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

// An error of a system call or of file input and output: either an operating-system error
// number with its system text, or a text of our own (a refused path, a damaged file).
class IoError {
 public:
  // The error `code` (an errno value) with the system's English text.
  static IoError from_errno(int code);
  // The current `errno`.
  static IoError last();
  // A text of our own; `code` when the error still corresponds to an errno value.
  static IoError custom(std::string message, std::optional<int> code = std::nullopt);

  // The operating-system error number, when there is one.
  [[nodiscard]] std::optional<int> os_code() const { return code_; }
  [[nodiscard]] bool is(int code) const { return code_ == code; }
  // The text without the error number.
  [[nodiscard]] const std::string& text() const { return text_; }
  // The display form: the text, followed by " (os error N)" for an operating-system error.
  [[nodiscard]] std::string display() const;

  friend bool operator==(const IoError&, const IoError&) = default;

 private:
  IoError(std::string text, std::optional<int> code) : text_(std::move(text)), code_(code) {}
  std::string text_;
  std::optional<int> code_;
  // Whether the text is the system's own for `code_` (then `display` appends the number).
  bool system_text_ = false;
};

template <class T>
using IoResult = std::expected<T, IoError>;

// The error's display text without the trailing " (os error N)": what users and agents read.
[[nodiscard]] std::string format_os_error(const IoError& error);

// The system's English text for an errno value, whatever the process locale is.
[[nodiscard]] std::string os_error_text(int code);

}  // namespace tv
