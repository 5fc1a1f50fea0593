#include "core/base/paths.h"
#include "core/base/ascii.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/base/sys_path.h"
#include "core/base/unicode.h"

namespace tv {

namespace {


std::atomic<bool> exclusive_renames_refused{false};

IoError already_exists() {
  return IoError::custom("file already exists", EEXIST);
}

// renameat2 with RENAME_NOREPLACE: the kernel checks and renames in one step, so no file that
// appears meanwhile can be replaced.
IoResult<void> rename_exclusive(const std::string& from, const std::string& to) {
  if (exclusive_renames_refused.load()) return std::unexpected(IoError::from_errno(EINVAL));
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return std::unexpected(IoError::last());
  }
  return {};
}

// For file systems that cannot rename exclusively: a hard link fails with EEXIST when the name
// is taken, so this road replaces nothing either.
IoResult<void> link_then_unlink(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return std::unexpected(IoError::last());
  if (::unlink(from.c_str()) != 0) return std::unexpected(IoError::last());
  return {};
}

bool same_file(const std::string& a, const std::string& b) {
  auto sa = sys::lstat(a);
  auto sb = sys::lstat(b);
  return sa && sb && sa->st_dev == sb->st_dev && sa->st_ino == sb->st_ino;
}

}  // namespace

std::string normalize_path(std::string_view path) {
  std::string result = "/";
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(pos, end - pos);
    pos = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      const std::size_t last = result.rfind('/');
      result.erase(last == 0 ? 1 : last);
      continue;
    }
    if (result.size() > 1) result.push_back('/');
    result.append(component);
  }
  return result;
}

std::optional<std::string> normalize_absolute_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  return utf8_lossy(normalize_path(path));
}

std::string path_key(std::string_view path) {
  return nfc(path);
}

bool same_path(std::string_view a, std::string_view b) {
  return a == b || path_key(a) == path_key(b);
}

bool any_eq_ignore_ascii_case(std::span<const std::string_view> names, std::string_view name) {
  for (std::string_view entry : names) {
    if (eq_ignore_ascii_case(entry, name)) return true;
  }
  return false;
}

IoResult<void> rename_no_replace(std::string_view from, std::string_view to) {
  auto a = sys::c_path(from);
  if (!a) return std::unexpected(a.error());
  auto b = sys::c_path(to);
  if (!b) return std::unexpected(b.error());

  auto moved = rename_exclusive(*a, *b);
  if (!moved) {
    const IoError& error = moved.error();
    if (error.is(EINVAL) || error.is(ENOTSUP) || error.is(ENOSYS)) {
      moved = link_then_unlink(*a, *b);
    }
  }
  if (moved) return {};
  if (!moved.error().is(EEXIST)) return moved;

  // The target name is taken. When it is only another Unicode form of this very file's name
  // (a file system that folds the forms hands back the same inode), the user renames the file
  // onto itself, and a plain rename is safe. Where names are bytes, the other form is another
  // file, and it must survive.
  if (from != to && path_key(from) == path_key(to) && same_file(*a, *b)) {
    return sys::rename(*a, *b);
  }
  return std::unexpected(already_exists());
}

bool is_already_exists(const IoError& error) {
  return error.is(EEXIST);
}

std::string fixed_new_sheet_folder(const std::optional<std::string>& configured_folder,
                                   std::string_view documents_folder) {
  if (configured_folder) return *configured_folder;
  return join_path(documents_folder, "Tessaravine");
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

std::optional<std::pair<std::string, std::string>> split_folder_name(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == path.size()) return std::nullopt;
  std::string_view folder = path.substr(0, slash);
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (folder.empty()) folder = "/";
  return std::pair{std::string(folder), std::string(path.substr(slash + 1))};
}

std::string write_target(std::string_view path) {
  auto st = sys::lstat(path);
  if (st && S_ISLNK(st->st_mode)) {
    if (auto resolved = sys::realpath(path)) return std::move(*resolved);
  }
  return std::string(path);
}

namespace testing {
void refuse_exclusive_renames(bool refuse) {
  exclusive_renames_refused.store(refuse);
}
}  // namespace testing

}  // namespace tv
