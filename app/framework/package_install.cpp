/*
 * Unpacks an update into a temporary folder beside the install folder, checks and flushes it, then
 * exchanges the two trees with one rename and executes the new program. stage_package must succeed
 * first, and swap_and_exec takes the paths it returns. After the exchange the staged path names
 * the old tree, so a second exchange of the same two paths undoes the first. A forked helper
 * removes the old tree once the new program has started.
 */
#include "app/framework/package_install.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "core/base/os_error.h"
#include "core/base/sys_path.h"

namespace tvfw {

namespace {

std::string errno_text(std::string_view what, int error) {
  return fmt::format("{}: {}", what, tv::format_os_error(tv::IoError::from_errno(error)));
}

// "/opt/app" gives "/opt", "/app" gives "/" and "app" gives ".". Together with name_of it expects
// no trailing slash: "/opt/app/" would give the folder "/opt/app" and an empty name.
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops empty and "." parts, so "./app//bin/" gives "app" and "bin". ".." is kept for the callers
// to judge. The views point into `path`.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const auto end = path.find('/', at);
    const auto part = path.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return parts;
}

// A link target that stays inside the top folder, read from the link's own folder.
bool link_stays_inside(const std::vector<std::string_view>& link_path, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  // The folder that holds the link, below the top folder.
  std::ptrdiff_t depth = static_cast<std::ptrdiff_t>(link_path.size()) - 2;
  // The depth is tested after each step, so a target that leaves and comes back is refused too.
  // For the link "app/lib/x" the depth starts at 1: "../bin/y" goes 0, 1, 2 and passes,
  // "../../etc" goes 0, -1 and fails. A link in place of the top folder starts at -1 and may pass
  // here, but check_tree refuses it.
  for (const auto part : components(target)) {
    depth += part == ".." ? -1 : 1;
    if (depth < 0) return false;
  }
  return true;
}

// Swaps two existing names in one step, so the install path is never missing in between. Both must
// be on the same filesystem. Returns 0, or -1 with errno set.
int rename_exchange(const std::string& a, const std::string& b) {
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE));
}

// Works from an open folder descriptor and a single name, so a path above that is renamed
// meanwhile cannot lead the removal elsewhere. Each level of nesting holds one descriptor open.
Result<void> remove_tree_at(int parent, const char* name) {
  struct stat info {};
  if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(errno_text(name, errno));
  }
  // A symbolic link lands here as well and is itself unlinked, never entered. An entry that
  // vanished meanwhile counts as removed.
  if (!S_ISDIR(info.st_mode)) {
    if (::unlinkat(parent, name, 0) != 0 && errno != ENOENT) return std::unexpected(errno_text(name, errno));
    return {};
  }
  // O_NOFOLLOW makes this fail if the folder was replaced by a link after the stat above.
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text(name, errno));
  // A folder the package made read-only must still give up its entries.
  (void)::fchmod(fd, 0700);
  // On success the stream owns fd and closedir closes it; only the failure branch closes fd
  // itself.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return std::unexpected(errno_text(name, errno));
  }
  Result<void> result;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // The first error is kept while the loop goes on, so as much as possible is removed. The
    // folder itself then stays.
    if (auto removed = remove_tree_at(::dirfd(dir), entry->d_name); !removed && result) result = removed;
  }
  ::closedir(dir);
  if (!result) return result;
  if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT) return std::unexpected(errno_text(name, errno));
  return {};
}

// Frees the libarchive handle on each of the early returns in extract; DiskWriter does the same
// for the writing side.
struct ArchiveReader {
  archive* a = archive_read_new();
  ~ArchiveReader() { archive_read_free(a); }
};

struct DiskWriter {
  archive* a = archive_write_disk_new();
  ~DiskWriter() { archive_write_free(a); }
};

// libarchive gives no text when it recorded no error, and a std::string must not be built from
// null.
std::string archive_text(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "the archive cannot be read";
}

// Checks each entry's name, type and size before writing it. `top` must come in empty: the first
// entry sets it and later ones must match. A failure leaves a partly filled staging folder, which
// stage_package removes.
Result<void> extract(std::span<const std::uint8_t> package, const std::string& staging, const PackageRules& rules,
                     std::string& top) {
  ArchiveReader reader;
  archive_read_support_filter_gzip(reader.a);
  archive_read_support_format_tar(reader.a);
  if (archive_read_open_memory(reader.a, package.data(), package.size()) != ARCHIVE_OK) {
    return std::unexpected(fmt::format("The package is no gzip'd tar: {}", archive_text(reader.a)));
  }
  DiskWriter writer;
  // Names are checked below before they are prefixed with the staging folder; the library
  // refuses on its own any write through a link and any "..".
  archive_write_disk_set_options(writer.a, ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                               ARCHIVE_EXTRACT_NO_OVERWRITE | ARCHIVE_EXTRACT_TIME);
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int next = archive_read_next_header(reader.a, &entry);
    if (next == ARCHIVE_EOF) break;
    if (next != ARCHIVE_OK) return std::unexpected(fmt::format("The package is damaged: {}", archive_text(reader.a)));
    // The entry is counted before the test, so exactly max_entries pass and the next one is
    // refused.
    if (++entries > rules.max_entries) {
      return std::unexpected(fmt::format("The package has more than {} entries.", rules.max_entries));
    }
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name != nullptr ? raw_name : "";
    const auto parts = components(name);
    // A name such as "./" has no parts left and is refused here, which also keeps parts.front()
    // below valid.
    if (name.empty() || name.front() == '/' || parts.empty()) {
      return std::unexpected(fmt::format("The package holds the absolute or empty name \"{}\".", name));
    }
    for (const auto part : parts) {
      if (part == "..") return std::unexpected(fmt::format("The package holds the name \"{}\" with \"..\".", name));
    }
    if (top.empty()) top = std::string(parts.front());
    if (parts.front() != top) return std::unexpected("The package holds more than one top folder.");
    const auto type = archive_entry_filetype(entry);
    // Tested apart from the type, because a hard link in a tar can carry the type of a regular
    // file and would pass the test below.
    if (archive_entry_hardlink(entry) != nullptr) {
      return std::unexpected(fmt::format("The package holds the hard link \"{}\".", name));
    }
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (target == nullptr || !link_stays_inside(parts, target)) {
        return std::unexpected(fmt::format("The package's link \"{}\" points outside its folder.", name));
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return std::unexpected(fmt::format("The package holds \"{}\", which is no file, folder or link.", name));
    }
    // The size in the header is only a claim, used to stop before anything is written: with a
    // limit of 100, 70 bytes unpacked and 40 announced are refused. The real count is kept in the
    // data loop.
    if (archive_entry_size(entry) > 0 &&
        bytes + static_cast<std::uint64_t>(archive_entry_size(entry)) > rules.max_bytes) {
      return std::unexpected(fmt::format("The package unpacks to more than {} bytes.", rules.max_bytes));
    }
    // No set-user, set-group or sticky bits, and no owner but the user.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    // Moves the entry below the staging folder. This makes the name absolute, so the writer's
    // options cannot include libarchive's ban on absolute paths. A link's target stays as the
    // package wrote it.
    archive_entry_set_pathname(entry, fmt::format("{}/{}", staging, name).c_str());
    if (archive_write_header(writer.a, entry) != ARCHIVE_OK) {
      return std::unexpected(fmt::format("Cannot unpack \"{}\": {}", name, archive_text(writer.a)));
    }
    if (type == AE_IFREG) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      for (;;) {
        const int read = archive_read_data_block(reader.a, &block, &size, &offset);
        if (read == ARCHIVE_EOF) break;
        if (read != ARCHIVE_OK) {
          return std::unexpected(fmt::format("The package is damaged: {}", archive_text(reader.a)));
        }
        // Counted before the write, so the block that crosses the limit never reaches the disk.
        bytes += size;
        if (bytes > rules.max_bytes) {
          return std::unexpected(fmt::format("The package unpacks to more than {} bytes.", rules.max_bytes));
        }
        // The offset goes along with the block, so that the parts of a sparse file land in their
        // places.
        if (archive_write_data_block(writer.a, block, size, offset) != ARCHIVE_OK) {
          return std::unexpected(fmt::format("Cannot unpack \"{}\": {}", name, archive_text(writer.a)));
        }
      }
    }
    if (archive_write_finish_entry(writer.a) != ARCHIVE_OK) {
      return std::unexpected(fmt::format("Cannot unpack \"{}\": {}", name, archive_text(writer.a)));
    }
  }
  // The library puts off setting the times of folders until the close. Closing here, not just in
  // the destructor, lets a failure be reported.
  if (archive_write_close(writer.a) != ARCHIVE_OK) {
    return std::unexpected(fmt::format("Cannot finish unpacking: {}", archive_text(writer.a)));
  }
  if (top.empty()) return std::unexpected("The package is empty.");
  return {};
}

// Looks at what is on the disk, not at what the archive announced. lstat does not follow links, so
// a link cannot stand in for the top folder, the program or the marker.
Result<void> check_tree(const std::string& staging, const std::string& tree, const PackageRules& rules) {
  DIR* dir = ::opendir(staging.c_str());
  if (dir == nullptr) return std::unexpected(errno_text(staging, errno));
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++count;
  }
  ::closedir(dir);
  const auto top = tv::sys::lstat(tree);
  if (count != 1 || !top || !S_ISDIR(top->st_mode)) return std::unexpected("The package holds no single top folder.");
  const auto program = tv::sys::lstat(fmt::format("{}/{}", tree, rules.program_name));
  // Only the owner's execute bit counts: mode 0755 passes, 0644 does not.
  if (!program || !S_ISREG(program->st_mode) || (program->st_mode & S_IXUSR) == 0) {
    return std::unexpected(fmt::format("The package has no executable {}.", rules.program_name));
  }
  const auto marker = tv::sys::lstat(fmt::format("{}/{}", tree, rules.marker_name));
  if (!marker || !S_ISREG(marker->st_mode)) {
    return std::unexpected(fmt::format("The package has no {}.", rules.marker_name));
  }
  return {};
}

Result<void> sync_folder(const std::string& path) {
  auto fd = tv::sys::open(path, O_RDONLY | O_DIRECTORY);
  if (!fd) return std::unexpected(fmt::format("{}: {}", path, tv::format_os_error(fd.error())));
  // Flushes the whole filesystem that holds the folder, so one call covers all unpacked files. It
  // has to come before the exchange, or a crash could leave the install path with files whose
  // contents were not yet written.
  if (::syncfs(fd->get()) != 0) return std::unexpected(errno_text(path, errno));
  return {};
}

// The old tree goes once the new program runs: a detached helper waits on a pipe whose writing
// end closes at the exec (close-on-exec) and removes the tree then; a failed exec writes a byte
// instead, and the helper leaves. It keeps no other descriptor, so it holds no lock of ours.
std::optional<int> start_remover(const std::string& staging) {
  int ends[2] = {-1, -1};
  // Failing to get a pipe or a child does not stop the update: the caller goes on without a
  // helper, and the old tree stays in the staging folder.
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t middle = ::fork();
  if (middle < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return std::nullopt;
  }
  if (middle == 0) {
    // The middle process exits at once and is reaped below, so the helper is no child of this
    // process and the new program inherits no zombie.
    if (::fork() != 0) ::_exit(0);
    // With keep at 5, descriptors 0 to 4 and 6 upwards are closed. That includes the helper's own
    // copy of the writing end; while it stayed open, the read below would never see the end of the
    // pipe.
    const int keep = ends[0];
    if (keep > 0) (void)::close_range(0, static_cast<unsigned>(keep - 1), 0);
    (void)::close_range(static_cast<unsigned>(keep + 1), ~0U, 0);
    char byte = 0;
    ssize_t got = -1;
    do {
      got = ::read(keep, &byte, 1);
    } while (got < 0 && errno == EINTR);
    // Zero bytes mean that the writing end closed without a message. That also happens if this
    // process dies after the exchange, when the install folder already holds the new tree.
    if (got == 0) {
      const std::string parent = folder_of(staging);
      const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (parent_fd >= 0) (void)remove_tree_at(parent_fd, name_of(staging).c_str());
    }
    ::_exit(0);
  }
  ::close(ends[0]);
  int status = 0;
  // Reaps the middle process, trying again when a signal interrupts the wait.
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The caller must keep this end open until the exec or until it has written its byte, since
  // closing it alone starts the removal.
  return ends[1];
}

}  // namespace

Result<void> remove_tree(const std::string& path) {
  const std::string parent = folder_of(path);
  auto parent_fd = tv::sys::open(parent, O_RDONLY | O_DIRECTORY);
  if (!parent_fd) {
    if (parent_fd.error().is(ENOENT)) return {};
    return std::unexpected(fmt::format("{}: {}", parent, tv::format_os_error(parent_fd.error())));
  }
  return remove_tree_at(parent_fd->get(), name_of(path).c_str());
}

Result<StagedPackage> stage_package(std::span<const std::uint8_t> package, const std::string& install_dir,
                                    const PackageRules& rules) {
  // Links are resolved so that the staging folder sits beside the real folder: if /opt/app leads
  // to /data/app, it is made in /data. The exchange needs both on one filesystem.
  auto real_install = tv::sys::realpath(install_dir);
  if (!real_install) {
    return std::unexpected(fmt::format("{}: {}", install_dir, tv::format_os_error(real_install.error())));
  }
  std::string pattern = fmt::format("{}/.tessaravine-update-XXXXXX", folder_of(*real_install));
  // mkdtemp replaces the X's in `pattern` with the name it made and creates the folder for this
  // user only.
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(errno_text(pattern, errno));
  StagedPackage staged{.staging = pattern, .tree = {}};
  std::string top;
  auto made = extract(package, staged.staging, rules, top);
  if (made) {
    staged.tree = fmt::format("{}/{}", staged.staging, top);
    made = check_tree(staged.staging, staged.tree, rules);
  }
  // Each step runs only if the one before succeeded, and the first error reaches the cleanup
  // below.
  if (made) made = sync_folder(staged.staging);
  if (!made) {
    (void)remove_tree(staged.staging);
    return std::unexpected(made.error());
  }
  return staged;
}

Result<void> swap_and_exec(const StagedPackage& staged, const std::string& install_dir, const PackageRules& rules,
                           const std::vector<std::string>& args, const SwapSteps& steps) {
  // Deletes whatever the staging folder holds, so it may be called only while the old tree is at
  // the install path: before the exchange, or after it has been undone.
  const auto fail = [&](std::string text) -> Result<void> {
    (void)remove_tree(staged.staging);
    return std::unexpected(std::move(text));
  };
  auto real_install = tv::sys::realpath(install_dir);
  if (!real_install) return fail(fmt::format("{}: {}", install_dir, tv::format_os_error(real_install.error())));
  if (rename_exchange(staged.tree, *real_install) != 0) {
    return fail(errno_text(fmt::format("Cannot swap in the new folder {}", *real_install), errno));
  }
  // Both names now hold the other tree; flushed so that a crash finds one whole tree at each.
  (void)tv::sys::fsync_dir(folder_of(*real_install));
  (void)tv::sys::fsync_dir(staged.staging);
  // Started only after the exchange, because from then on the staging folder holds the old tree.
  // Started earlier, it would delete the new one if this process died.
  const std::optional<int> remover = start_remover(staged.staging);
  if (steps.after_swap) steps.after_swap();

  // The install path now leads to the new tree, so this names the new program.
  const std::string program = fmt::format("{}/{}", *real_install, rules.program_name);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  // The pointers refer to `program` and `args`, which outlive the call; execv does not change the
  // strings.
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  // Reached only when execv failed. errno is saved at once because the calls below overwrite it.
  const int exec_error = errno;

  // The byte has to be sent before the descriptor closes and before the trees change back; a bare
  // close looks like a successful start, and the helper would delete the staging folder.
  if (remover) {
    const char stop = 'x';
    (void)!::write(*remover, &stop, 1);
    ::close(*remover);
  }
  // The old tree goes back in its place; the new one, now in the staging folder, goes.
  if (rename_exchange(staged.tree, *real_install) != 0) {
    // Does not go through fail: the staging folder still holds the old tree here and must be kept.
    return std::unexpected(errno_text(fmt::format("Cannot start {}, nor put the old folder back", program), errno));
  }
  (void)tv::sys::fsync_dir(folder_of(*real_install));
  return fail(errno_text(fmt::format("Cannot start {}", program), exec_error));
}

// The kernel ends each argument with a NUL, so "app\0--x\0\0" gives "--x" and an empty argument.
// Returns an empty list when the file cannot be read.
std::vector<std::string> own_arguments() {
  std::vector<std::string> args;
  auto fd = tv::sys::open("/proc/self/cmdline", O_RDONLY);
  if (!fd) return args;
  auto text = tv::sys::read_all(fd->get());
  if (!text) return args;
  std::size_t at = 0;
  bool first = true;
  while (at < text->size()) {
    const auto end = text->find('\0', at);
    std::string arg = text->substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!first) args.push_back(std::move(arg));
    first = false;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return args;
}

}  // namespace tvfw
