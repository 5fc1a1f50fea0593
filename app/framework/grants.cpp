// Which framework commands a page may invoke.
#include <fmt/format.h>

#include "app/framework/app.h"

namespace tvfw {

bool label_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob with one backtrack point, enough for "*" and "?".
  std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
  while (l < label.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
      ++p;
      ++l;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first takes nothing; resume remembers where its run ends so that it can grow.
      star = p++;
      resume = l;
    } else if (star != std::string_view::npos) {
      // After a mismatch the last star takes one more character: for "a*c" and "abbc", resume goes
      // from 1 to 3, where the c matches.
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Returns the refusal text, or nothing when allowed. Only the window is a pattern; the command
// must match exactly, and an empty list refuses everything.
std::optional<std::string> refuse_command(const std::vector<Grant>& grants, std::string_view command,
                                          std::string_view window_label) {
  for (const Grant& grant : grants) {
    if (grant.command == command && label_matches(grant.window_pattern, window_label)) return std::nullopt;
  }
  return fmt::format("Command {} not allowed by ACL", command);
}

}  // namespace tvfw
