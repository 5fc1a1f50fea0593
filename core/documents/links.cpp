#include "core/documents/links.h"
#include "core/base/ascii.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>

#include "core/base/paths.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"
#include "core/base/url.h"
#include "core/documents/guard.h"
#include "core/documents/open_files_permit.h"
#include "core/settings/file_kinds.h"

namespace tv {

namespace {


bool is_markdown_name(std::string_view name) {
  const FileKind* kind = file_kind_of(name);
  return kind && kind->group == markdown_file_group;
}

bool is_regular_file(std::string_view path) {
  auto st = sys::stat(path);
  return st && S_ISREG(st->st_mode);
}

// The lexical normal form of an absolute link path; none for a relative one, and for one with
// a NUL byte: the guard would check the path up to the NUL, and the file opened would be
// another one ("file:///home/u/.ssh/id_rsa%00.md").
std::optional<std::string> normalized_link_path(std::string_view path) {
  if (sys::has_nul(path)) return std::nullopt;
  return normalize_absolute_path(path);
}

bool guard_refuses(const VolumeProbe& probe, std::string_view path, std::span<const std::string> open_files) {
  return check_local_path(probe, path, open_files_permit(open_files));
}

// Whether the text before the first ":" can be a URL scheme: two or more of the characters a
// scheme is made of. A single letter is a drive ("C:\notes\a.md"), no colon a relative path.
bool looks_like_url(std::string_view target) {
  const std::size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  for (char c : target.substr(0, colon)) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::vector<std::string_view> split_slashes(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (true) {
    const std::size_t slash = text.find('/', pos);
    if (slash == std::string_view::npos) {
      parts.push_back(text.substr(pos));
      return parts;
    }
    parts.push_back(text.substr(pos, slash - pos));
    pos = slash + 1;
  }
}

LinkTarget resolve_wiki_link(const VolumeProbe& probe, std::string_view target,
                             const std::optional<std::string>& folder, std::span<const std::string> open_files) {
  std::string_view name = target.substr(0, target.find('|'));
  std::optional<std::string> heading;
  if (const std::size_t hash = name.find('#'); hash != std::string_view::npos) {
    std::string_view text = name.substr(hash + 1);
    while (text.starts_with('^')) text.remove_prefix(1);  // a block reference "#^id"
    heading = std::string(trim(text));
    name = name.substr(0, hash);
  }
  name = trim(name);
  if (name.empty()) return link_refusal("link to a heading in the same note");
  if (!folder) return link_refusal("the note has no folder yet");

  std::string note(name);
  if (!is_markdown_name(note)) note += ".md";
  if (note.find('\0') != std::string::npos) return link_refusal("bad name");
  if (note.starts_with('/') || note.find(':') != std::string::npos) return link_refusal("rooted name not allowed");

  auto candidate = normalized_link_path(join_path(*folder, note));
  if (!candidate) return link_refusal("bad path");
  if (guard_refuses(probe, *candidate, open_files)) return link_refusal("network path not allowed");
  heading = nonempty_heading(std::move(heading));

  if (is_regular_file(*candidate)) return LinkFile{*candidate, heading, false};
  if (auto hit = find_wiki_note(probe, *folder, note)) return LinkFile{std::move(*hit), heading, false};

  // The note exists nowhere: it may be created, but only inside the note's own folder.
  const auto parts = split_slashes(note);
  if (has_dot_component(parts)) return link_refusal("cannot create a note outside the folder of the document");
  auto own_folder = normalized_link_path(*folder);
  if (!own_folder) return link_refusal("bad path");
  if (is_inside_folder(*candidate, *own_folder)) return LinkFile{*candidate, heading, true};
  return link_refusal("cannot create a note outside the folder of the document");
}

// The entries of one folder that are folders themselves, by name in byte order. The listing's
// entry type decides, so symbolic links to folders are not among them; a file system that gives
// no type is asked with lstat.
std::vector<std::string> subfolder_names(const std::string& folder) {
  std::vector<std::string> names;
  auto fd = sys::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!fd) return names;
  DIR* raw = ::fdopendir(fd->get());
  if (!raw) return names;
  (void)fd->release();  // the stream owns the descriptor now
  const auto close_dir = [](DIR* d) { ::closedir(d); };
  std::unique_ptr<DIR, decltype(close_dir)> dir(raw, close_dir);
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      auto st = sys::lstat(join_path(folder, name));
      is_folder = st && S_ISDIR(st->st_mode);
    }
    if (is_folder) names.emplace_back(name);
  }
  std::ranges::sort(names);
  return names;
}

}  // namespace

LinkTarget link_refusal(std::string message) {
  return LinkRejected{std::move(message)};
}

std::optional<std::string> nonempty_heading(std::optional<std::string> heading) {
  if (!heading || trim(*heading).empty()) return std::nullopt;
  return heading;
}

bool has_dot_component(std::span<const std::string_view> parts) {
  return std::ranges::any_of(parts, [](std::string_view part) {
    const std::string_view trimmed = trim(part);
    return trimmed == "." || trimmed == "..";
  });
}

bool is_inside_folder(std::string_view path, std::string_view folder) {
  while (folder.ends_with('/')) folder.remove_suffix(1);
  const std::string prefix = nfc(std::string(folder) + "/");
  const std::string text = nfc(path);
  return text.size() > prefix.size() && text.starts_with(prefix);
}

LinkTarget resolve_link(std::string_view kind, std::string_view target, const std::optional<std::string>& folder,
                        std::span<const std::string> open_files) {
  return resolve_link(*system_volume_probe(), kind, target, folder, open_files);
}

LinkTarget resolve_link(const VolumeProbe& probe, std::string_view kind, std::string_view target,
                        const std::optional<std::string>& folder, std::span<const std::string> open_files) {
  target = trim(target);
  if (target.empty()) return link_refusal("empty link");
  if (kind == "file") return resolve_file_link(probe, target, folder, open_files);
  if (kind == "url") {
    if (!looks_like_url(target)) return resolve_file_link(probe, target, folder, open_files);
    auto url = parse_url(target);
    if (!url) return link_refusal("scheme not allowed");
    if (url->scheme == "http" || url->scheme == "https") return LinkUrl{url->href()};
    // A file URL names its file in full; it never resolves against the note's folder.
    if (url->scheme == "file") return resolve_file_link(probe, target, std::nullopt, open_files);
    return link_refusal("scheme not allowed");
  }
  if (kind == "wiki") return resolve_wiki_link(probe, target, folder, open_files);
  return link_refusal("unknown link kind " + std::string(kind));
}

LinkTarget resolve_file_link(const VolumeProbe& probe, std::string_view target,
                             const std::optional<std::string>& folder, std::span<const std::string> open_files) {
  std::optional<std::string> heading;
  if (const std::size_t hash = target.find('#'); hash != std::string_view::npos) {
    heading = std::string(target.substr(hash + 1));
    target = target.substr(0, hash);
    if (target.empty()) return link_refusal("link to a heading in the same note");
  }

  std::string path;
  if (target.size() >= 5 && eq_ignore_ascii_case(target.substr(0, 5), "file:")) {
    auto url = parse_url(target);
    if (!url) return link_refusal("bad path");
    auto local = file_url_path(*url);
    if (!local) return link_refusal("network path not allowed");
    path = std::move(*local);
  } else if (target.starts_with('/')) {
    path = std::string(target);
  } else if (!folder) {
    return link_refusal("relative link in a note with no folder");
  } else {
    path = join_path(*folder, target);
  }

  auto normalized = normalized_link_path(path);
  if (!normalized) return link_refusal("bad path");
  if (guard_refuses(probe, *normalized, open_files)) return link_refusal("network path not allowed");
  if (!file_kind_of(*normalized)) return link_refusal("not a supported file type");
  if (!is_regular_file(*normalized)) return link_refusal("file not found");
  return LinkFile{std::move(*normalized), nonempty_heading(std::move(heading)), false};
}

std::optional<std::string> find_wiki_note(const VolumeProbe& probe, std::string_view root, std::string_view wanted) {
  const std::size_t slash = wanted.rfind('/');
  const std::string_view leaf = slash == std::string_view::npos ? wanted : wanted.substr(slash + 1);
  const std::string wanted_key = nfc(wanted);

  std::vector<std::string> level{std::string(root)};
  for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
    std::vector<std::string> next_level;
    for (const auto& folder : level) {
      for (const auto& raw_name : subfolder_names(folder)) {
        const std::string name = utf8_lossy(raw_name);
        if (name.starts_with('.') || eq_ignore_ascii_case(name, "node_modules")) continue;
        std::string subfolder = join_path(folder, name);
        auto network = probe.is_network_volume(subfolder);
        if (!network || *network) continue;
        const std::string candidate = join_path(subfolder, leaf);
        if (is_regular_file(candidate) && nfc(candidate).ends_with(wanted_key)) return candidate;
        next_level.push_back(std::move(subfolder));
      }
    }
    level = std::move(next_level);
  }
  return std::nullopt;
}

}  // namespace tv
