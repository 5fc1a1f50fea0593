#pragma once
// Ending the process on a broken invariant.

#include <string_view>

namespace tv {

// Writes the message as one line to standard error and ends the process at once with status
// 101. No destructor runs (static destructors racing other threads would crash at exit).
[[noreturn]] void fatal_error(std::string_view message);

}  // namespace tv
