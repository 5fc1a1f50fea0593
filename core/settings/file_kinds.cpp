/*
 * Finds a path's extension and looks it up in the `file_kinds` table to choose the default view
 * mode and to decide whether a requested mode fits. The lookups go through `extension_of`, which
 * works on the result of `file_name_of`, so they agree on what an extension is. The returned views
 * of names and extensions point into the caller's path and last only as long as its text.
 */
#include "core/settings/file_kinds.h"
#include "core/base/ascii.h"

#include <fmt/format.h>

#include <algorithm>

namespace tv {

namespace {


}  // namespace

std::string_view file_name_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view extension_of(std::string_view path) {
  // The folders are cut off first; otherwise "/a/folder.d/README" would give ".d/README".
  const std::string_view name = file_name_of(path);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
  return name.substr(dot);
}

const FileKind* file_kind_of(std::optional<std::string_view> path) {
  if (!path) return nullptr;
  const std::string_view extension = extension_of(*path);
  if (extension.empty()) return nullptr;
  const auto found = std::find_if(file_kinds.begin(), file_kinds.end(), [&](const FileKind& kind) {
    return eq_ignore_ascii_case(kind.extension, extension);
  });
  // Points into the constant table, so the result stays valid for the whole run and must not be
  // freed.
  return found == file_kinds.end() ? nullptr : &*found;
}

bool same_extension(std::optional<std::string_view> first, std::string_view second) {
  return first && eq_ignore_ascii_case(extension_of(*first), extension_of(second));
}

std::optional<std::string> lowercase_extension(std::optional<std::string_view> path) {
  if (!path) return std::nullopt;
  const std::string_view extension = extension_of(*path);
  if (extension.empty()) return std::nullopt;
  // A non-empty extension holds the dot and at least one more character, so this never leaves an
  // empty string.
  std::string out(extension.substr(1));
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

std::vector<std::string_view> group_extensions(int group) {
  std::vector<std::string_view> out;
  for (const auto& kind : file_kinds) {
    if (kind.group == group) out.push_back(kind.extension.substr(1));
  }
  return out;
}

std::string_view default_view_mode(std::optional<std::string_view> path) {
  const FileKind* kind = file_kind_of(path);
  return kind == nullptr ? view_mode_plain : kind->default_mode;
}

std::optional<std::string> check_view_mode(std::optional<std::string_view> path, std::string_view mode) {
  // The mode is checked before the path, so an unknown mode gets this message even for an untitled
  // tab.
  if (mode != view_mode_markdown && mode != view_mode_plain && mode != view_mode_table) {
    return fmt::format("Unknown view mode \"{}\". Use markdown, plain, or table.", mode);
  }
  // Markdown and plain suit every path, even none; only the table view depends on the file's
  // group.
  if (mode == view_mode_table) {
    const FileKind* kind = file_kind_of(path);
    if (kind == nullptr || kind->group != table_file_group) {
      return fmt::format("{} cannot show as a table. The table view is only for .csv and .tsv files.",
                         path ? file_name_of(*path) : std::string_view("An untitled tab"));
    }
  }
  return std::nullopt;
}

}  // namespace tv
