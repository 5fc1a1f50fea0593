#pragma once
// Test support: a folder tree as text (every name with its type, permissions and bytes or link
// target, sorted), so that "byte-identical" is one comparison.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/testing/files.h"

namespace tv::app::testing {

inline std::string tree_digest(const std::string& root) {
  std::vector<std::string> lines;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const auto& path = it->path();
    struct stat info {};
    ::lstat(path.c_str(), &info);
    const std::string name = path.lexically_relative(root).string();
    if (S_ISLNK(info.st_mode)) {
      lines.push_back(fmt::format("{} link {}", name, std::filesystem::read_symlink(path).string()));
    } else if (S_ISDIR(info.st_mode)) {
      lines.push_back(fmt::format("{} folder {:o}", name, info.st_mode & 07777));
    } else {
      lines.push_back(fmt::format("{} file {:o} {}", name, info.st_mode & 07777,
                                  tv::testing::read_file(path.string()).value_or("?")));
    }
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

}  // namespace tv::app::testing
