#pragma once
// The error value of operating-system calls and file input and output.

#include <any>
#include <expected>
#include <memory>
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
  // A text of our own with a value that callers can recognise by its type (`detail<T>`), so
  // that code which only passes errors on needs no special case for it.
  template <class T>
  static IoError with_detail(std::string message, T detail) {
    IoError error(std::move(message), std::nullopt);
    error.detail_ = std::make_shared<const std::any>(std::move(detail));
    return error;
  }

  // The operating-system error number, when there is one.
  [[nodiscard]] std::optional<int> os_code() const { return code_; }
  [[nodiscard]] bool is(int code) const { return code_ == code; }
  // The text without the error number.
  [[nodiscard]] const std::string& text() const { return text_; }
  // The display form: the text, followed by " (os error N)" for an operating-system error.
  [[nodiscard]] std::string display() const;

  // The value given to `with_detail`, when it is a `T`.
  template <class T>
  [[nodiscard]] const T* detail() const {
    return detail_ ? std::any_cast<T>(detail_.get()) : nullptr;
  }

  // Two errors are equal when they read the same; a detail is part of the text it was made with.
  friend bool operator==(const IoError& a, const IoError& b) {
    return a.text_ == b.text_ && a.code_ == b.code_ && a.system_text_ == b.system_text_;
  }

 private:
  IoError(std::string text, std::optional<int> code) : text_(std::move(text)), code_(code) {}
  std::string text_;
  std::optional<int> code_;
  // Whether the text is the system's own for `code_` (then `display` appends the number).
  bool system_text_ = false;
  // Shared, so that copies of an error stay cheap.
  std::shared_ptr<const std::any> detail_;
};

template <class T>
using IoResult = std::expected<T, IoError>;

// The error's display text without the trailing " (os error N)": what users and agents read.
[[nodiscard]] std::string format_os_error(const IoError& error);

// The system's English text for an errno value, whatever the process locale is.
[[nodiscard]] std::string os_error_text(int code);

}  // namespace tv
