#pragma once
// The typed control calls of the commands and the MCP tools, which never build a request by
// hand, and the shared tab resolution: a tab id, a path or nothing becomes the id of an open tab.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/strict_json.h"
#include "tvine/cli/command_line.h"
#include "tvine/link/app_link.h"

namespace tv::cli {

using LinkResult = std::expected<Json, CliError>;

// `path` joined to the working folder and normalised lexically (symbolic links stay). With no
// working folder a relative path stays as it is. A result that is not valid UTF-8 is refused:
// sent with U+FFFD in place of its bytes it would name another file.
[[nodiscard]] std::expected<std::string, CliError> absolute_path(std::string_view path);

[[nodiscard]] Json position_json(std::int64_t line, std::int64_t column);

struct OpenRequest {
  std::vector<std::string> files;
  bool create = false;
  std::optional<bool> focus;
  bool front = false;
  std::optional<std::string> mode;
  std::optional<Json> place;
};

[[nodiscard]] LinkResult link_open(AppLink& link, const OpenRequest& request);
[[nodiscard]] LinkResult link_new_sheet(AppLink& link, const std::optional<std::string>& file,
                                        std::optional<bool> focus, bool front);
[[nodiscard]] LinkResult link_list_tabs(AppLink& link);
[[nodiscard]] LinkResult link_focus_tab(AppLink& link, std::string_view tab_id);
[[nodiscard]] LinkResult link_close_tab(AppLink& link, std::string_view tab_id);
// A best-effort flush of the page's text first, then the save.
[[nodiscard]] LinkResult link_save(AppLink& link, std::string_view tab_id);
[[nodiscard]] LinkResult link_set_view_mode(AppLink& link, std::string_view tab_id, std::string_view mode);
[[nodiscard]] LinkResult link_rename(AppLink& link, std::string_view tab_id, std::string_view name);
[[nodiscard]] LinkResult link_window(AppLink& link, std::string_view action);
[[nodiscard]] LinkResult link_set_theme(AppLink& link, const std::optional<std::string>& mode,
                                        const std::optional<std::string>& name);
// A width that is not finite means the full width (null).
[[nodiscard]] LinkResult link_set_content_width(AppLink& link, std::optional<double> width);
[[nodiscard]] LinkResult link_get_settings(AppLink& link);
// A string `newSheet.folder` is made absolute first; "" goes out unchanged, for made absolute it
// would become the working folder.
[[nodiscard]] LinkResult link_update_settings(AppLink& link, Json settings);
[[nodiscard]] LinkResult link_editor(AppLink& link, std::string_view tab_id, std::string_view op,
                                     std::optional<Json> args = std::nullopt);
[[nodiscard]] LinkResult link_select(AppLink& link, std::string_view tab_id, const Place& anchor,
                                     const std::optional<Place>& head);
// A heading when one is given, else the line.
[[nodiscard]] LinkResult link_scroll_to(AppLink& link, std::string_view tab_id,
                                        const std::optional<std::string>& heading, std::int64_t line);
// `at`: "start", "end", "cursor" or a position object.
[[nodiscard]] LinkResult link_insert(AppLink& link, std::string_view tab_id, std::string_view text, Json at);
[[nodiscard]] LinkResult link_replace(AppLink& link, std::string_view tab_id, std::string_view old_text,
                                      std::string_view new_text, bool all);
// Without a tab id the app answers `tabRequired`.
[[nodiscard]] LinkResult link_set_text(AppLink& link, const std::optional<std::string>& tab_id, std::string_view text);

// What `resolveTab` said.
struct ResolveOutcome {
  enum class Kind { Tab, NoTab, Fallback } kind;
  std::string tab_id;  // for Tab
};
// Calls `resolveTab`; an app that does not know it (`unknownMethod`) gives the fallback.
[[nodiscard]] std::expected<ResolveOutcome, CliError> resolve_tab_call(AppLink& link, const Json& params);
// A tab id as given (no call), else the tab of `path`, else the focused tab; with
// `open_if_needed` a file no tab shows yet is opened in the background.
[[nodiscard]] std::expected<std::string, CliError> resolve_tab(AppLink& link, const std::optional<std::string>& tab_id,
                                                               const std::optional<std::string>& path,
                                                               bool open_if_needed);
[[nodiscard]] std::expected<std::string, CliError> open_path_as_tab(AppLink& link, std::string_view path);
// The first tab of a `listTabs` or `open` answer whose path, made absolute, equals `path` byte
// for byte or in Unicode normalisation form C.
[[nodiscard]] std::optional<std::string> find_tab_by_path(const Json& answer, std::string_view path);
// The place object of `open` beside the tab named by `tab`.
[[nodiscard]] LinkResult resolve_place(AppLink& link, std::string_view side, std::string_view tab);

}  // namespace tv::cli
