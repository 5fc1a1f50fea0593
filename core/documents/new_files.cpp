/*
 * Makes folders from the top down by recursion and files by a single exclusive open, taking EEXIST
 * from the kernel as the sign that something is already there.
 */
#include "core/documents/new_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "core/base/sys_path.h"

namespace tv {

namespace {

bool is_folder(std::string_view path) {
  auto info = sys::stat(path);
  return info && S_ISDIR(info->st_mode);
}

}  // namespace

IoResult<void> create_folder_chain(std::string_view folder) {
  if (folder.empty() || is_folder(folder)) return {};
  const auto slash = folder.find_last_of('/');
  // A slash at position 0 has only the root above it, which ends the recursion: "/a/b" makes "/a"
  // first, then itself. For "a/b/" the recursion makes "a/b", and the EEXIST of the last mkdir
  // then counts as success.
  if (slash != std::string_view::npos && slash > 0) {
    if (auto parent = create_folder_chain(folder.substr(0, slash)); !parent) return parent;
  }
  auto made = sys::mkdir(folder, 0777);
  // Another process may make the same folder meanwhile; only a folder counts as made then.
  if (!made && made.error().is(EEXIST) && is_folder(folder)) return {};
  return made;
}

IoResult<void> create_file_if_missing(std::string_view path) {
  auto made = create_new_file(path);
  if (!made && made.error().is(EEXIST)) return {};
  return made;
}

IoResult<void> create_new_file(std::string_view path) {
  // O_EXCL makes check and creation one step, so no other process can slip a file in between.
  auto fd = sys::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
  if (!fd) return std::unexpected(fd.error());
  return sys::close(std::move(*fd));
}

}  // namespace tv
