#pragma once
// What a link in a note means. The page reports a followed link by its kind ("url", "file" or
// "wiki") and its target text; this decides whether it is a web address, a file (with the
// heading to scroll to), a wiki-style note name found in the folder tree (or a new note that may
// be created there), or a link that is not followed, with the reason in English.
//
// Link targets are text from documents, and documents come from anywhere. So every file path
// handed back has passed the local-path guard with the open-files permit, or was found by the
// wiki search, which enters no folder on a network volume and follows no symbolic link to a
// folder. Nothing here changes anything on disk; creating a new note is the caller's step.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/documents/network_volume.h"

namespace tv {

struct LinkFile {
  std::string path;  // absolute and normalised
  std::optional<std::string> heading;
  // A wiki link to a note that does not exist yet and may be created at `path`.
  bool create = false;
  friend bool operator==(const LinkFile&, const LinkFile&) = default;
};

struct LinkUrl {
  std::string url;  // as the URL parser writes it back (scheme and host in lower case)
  friend bool operator==(const LinkUrl&, const LinkUrl&) = default;
};

struct LinkRejected {
  std::string message;  // why the link is not followed, an English phrase for the log
  friend bool operator==(const LinkRejected&, const LinkRejected&) = default;
};

using LinkTarget = std::variant<LinkFile, LinkUrl, LinkRejected>;

// Resolves a followed link. `folder` is the folder of the note's file (none for an untitled
// note); `open_files` are the paths of all tabs that have a file, for the guard's permit.
[[nodiscard]] LinkTarget resolve_link(std::string_view kind, std::string_view target,
                                      const std::optional<std::string>& folder,
                                      std::span<const std::string> open_files);
// The same with the volume test of `probe`.
[[nodiscard]] LinkTarget resolve_link(const VolumeProbe& probe, std::string_view kind, std::string_view target,
                                      const std::optional<std::string>& folder,
                                      std::span<const std::string> open_files);

// A file link or a "file:" URL, with an optional "#heading".
[[nodiscard]] LinkTarget resolve_file_link(const VolumeProbe& probe, std::string_view target,
                                           const std::optional<std::string>& folder,
                                           std::span<const std::string> open_files);

// Looks for the note `wanted` (a name such as "ideas.md" or "sub/ideas.md") in the subfolders of
// `root`, breadth first, three levels deep, in byte order of the folder names. Skips hidden
// folders, "node_modules", symbolic links to folders and folders on network volumes. Files
// directly in `root` are not looked at.
[[nodiscard]] std::optional<std::string> find_wiki_note(const VolumeProbe& probe, std::string_view root,
                                                        std::string_view wanted);

[[nodiscard]] LinkTarget link_refusal(std::string message);

// The heading when it is not empty after trimming white space; the kept heading is not trimmed.
[[nodiscard]] std::optional<std::string> nonempty_heading(std::optional<std::string> heading);

// Whether some part, trimmed of white space, is "." or "..".
[[nodiscard]] bool has_dot_component(std::span<const std::string_view> parts);

// Whether `path` lies below `folder` (compared in NFC), and is not the folder itself.
[[nodiscard]] bool is_inside_folder(std::string_view path, std::string_view folder);

}  // namespace tv
