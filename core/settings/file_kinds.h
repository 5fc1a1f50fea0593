#pragma once
// The kinds of file the program knows by extension: the view mode each opens in and the filter
// group of the open dialog; the path helpers that find a file name and an extension; and the
// check of a requested view mode.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// The three view modes, compared exactly (lowercase).
inline constexpr std::string_view view_mode_markdown = "markdown";
inline constexpr std::string_view view_mode_plain = "plain";
inline constexpr std::string_view view_mode_table = "table";

struct FileKind {
  std::string_view extension;  // with its leading dot
  std::string_view default_mode;
  int group;  // filter group of the open dialog (`file_kind_group_names`)
};

inline constexpr std::array<FileKind, 18> file_kinds{{
    {".md", view_mode_markdown, 0},
    {".markdown", view_mode_markdown, 0},
    {".mdown", view_mode_markdown, 0},
    {".mkd", view_mode_markdown, 0},
    {".mkdn", view_mode_markdown, 0},
    {".mdx", view_mode_markdown, 0},
    {".txt", view_mode_plain, 1},
    {".text", view_mode_plain, 1},
    {".log", view_mode_plain, 1},
    {".json", view_mode_plain, 2},
    {".jsonc", view_mode_plain, 2},
    {".yaml", view_mode_plain, 2},
    {".yml", view_mode_plain, 2},
    {".toml", view_mode_plain, 2},
    {".ini", view_mode_plain, 2},
    {".xml", view_mode_plain, 2},
    {".csv", view_mode_table, 3},
    {".tsv", view_mode_table, 3},
}};

// The names of the groups 0 to 3, as the open dialog shows its filters.
inline constexpr std::array<std::string_view, 4> file_kind_group_names{"Markdown", "Text and logs", "Data and config",
                                                                       "CSV and TSV"};
// The group of the Markdown extensions (wiki links name notes of these kinds).
inline constexpr int markdown_file_group = 0;
// The group whose files the table view can show.
inline constexpr int table_file_group = 3;

// The part after the last "/", or the whole text without one.
[[nodiscard]] std::string_view file_name_of(std::string_view path);

// The file name's extension with its dot: from the last "." on, when at least one character
// follows it; otherwise empty. A name whose only dot leads (".md") is its own extension.
[[nodiscard]] std::string_view extension_of(std::string_view path);

// The row whose extension equals the path's, ignoring ASCII case; nullptr for no path, no
// extension or an unknown one.
[[nodiscard]] const FileKind* file_kind_of(std::optional<std::string_view> path);

// Whether both extensions are equal ignoring ASCII case (two names without one count as
// equal); false without a first path.
[[nodiscard]] bool same_extension(std::optional<std::string_view> first, std::string_view second);

// The extension without its dot, lowercased; none without one. The page gets it as the
// document's file type.
[[nodiscard]] std::optional<std::string> lowercase_extension(std::optional<std::string_view> path);

// The extensions of one group without their dots, in table order.
[[nodiscard]] std::vector<std::string_view> group_extensions(int group);

// The default view mode of the path's kind; plain for a path of no kind.
[[nodiscard]] std::string_view default_view_mode(std::optional<std::string_view> path);

// None when the path may be shown in `mode`, else the reason for agents and the page.
[[nodiscard]] std::optional<std::string> check_view_mode(std::optional<std::string_view> path, std::string_view mode);

}  // namespace tv
