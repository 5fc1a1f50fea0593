#pragma once
// Path helpers without state: lexical normalisation, comparison in Unicode normalisation form
// C, reserved device names, and a rename that never replaces another file.
//
// The same file name can reach us composed (é) or decomposed (e + U+0301), depending on whether
// it came from a dialog, a drop, the command line or the file watcher. Every test whether two
// paths name the same file goes through `same_path` or `path_key`, so the forms meet.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/os_error.h"

namespace tv {

// Device names that a file name may not take (checked without regard to ASCII case).
inline constexpr std::array<std::string_view, 22> RESERVED_FILE_NAMES{
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

// Absolute, without "." and ".." components, repeated or trailing "/". Purely lexical: no
// file is touched and symbolic links are not resolved. A relative path is read as if it began
// with "/"; ".." above the root stays at the root.
[[nodiscard]] std::string normalize_path(std::string_view path);

// None for an empty or relative path; otherwise `normalize_path` of it, with byte sequences
// that are not UTF-8 replaced by U+FFFD.
[[nodiscard]] std::optional<std::string> normalize_absolute_path(std::string_view path);

// The text under which maps keyed by path store a path: its NFC form. A path that is not valid
// UTF-8 is its own key, byte for byte: on Linux two such names are two different files.
[[nodiscard]] std::string path_key(std::string_view path);

// Whether two paths name the same file: equal byte for byte, or equal in NFC. No case folding.
[[nodiscard]] bool same_path(std::string_view a, std::string_view b);

// Whether some entry equals `name` with ASCII letters compared case-insensitively (other
// bytes must match exactly).
[[nodiscard]] bool any_eq_ignore_ascii_case(std::span<const std::string_view> names, std::string_view name);

// Renames `from` to `to` and never replaces an existing file: a taken target fails with an
// "already exists" error (code EEXIST). Renaming a file to another Unicode form of its own name
// works.
[[nodiscard]] IoResult<void> rename_no_replace(std::string_view from, std::string_view to);

// Whether the error is the "already exists" failure of `rename_no_replace`.
[[nodiscard]] bool is_already_exists(const IoError& error);

// The folder for new sheets when the settings ask for the fixed folder: the configured folder
// when there is one, otherwise the folder "Tessaravine" in the documents folder.
[[nodiscard]] std::string fixed_new_sheet_folder(const std::optional<std::string>& configured_folder,
                                                 std::string_view documents_folder);

// `folder` and `name` joined by one "/".
[[nodiscard]] std::string join_path(std::string_view folder, std::string_view name);

// The folder (everything before the last component) and the file name of an absolute path;
// none when either is missing ("/", "name", "/folder/").
[[nodiscard]] std::optional<std::pair<std::string, std::string>> split_folder_name(std::string_view path);

// The file that a write to `path` changes: for a symbolic link its fully resolved target, so
// that the link stays a link (a file kept in a repository of dotfiles, say); otherwise, and when
// the link cannot be resolved, the path itself.
[[nodiscard]] std::string write_target(std::string_view path);

namespace testing {
// While set, exclusive renames fail with EINVAL, as on a file system that cannot do them.
void refuse_exclusive_renames(bool refuse);
}  // namespace testing

}  // namespace tv
