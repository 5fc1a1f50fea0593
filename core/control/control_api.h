#pragma once
// What the control server asks of the application: run a method, and tell whether an agent
// permission is on. The application implements it over its shell; tests use fakes.

#include <expected>
#include <string_view>

#include "core/base/control_error.h"
#include "core/control/control_protocol.h"

namespace tv {

class ControlApi {
 public:
  virtual ~ControlApi() = default;

  // Runs `method` with its parameters (always an object). The result becomes the reply's
  // "result"; an error becomes its "error".
  [[nodiscard]] virtual std::expected<Json, ControlError> handle(ControlMethod method, const Json& params) = 0;
  // Whether the agent permission `key` is on.
  [[nodiscard]] virtual bool is_allowed(std::string_view key) = 0;

  // Both are called from several connection threads at once.
};

}  // namespace tv
