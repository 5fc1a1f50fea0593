/*
 * Turns typed arguments into the JSON params of the app's control methods and sends them through
 * `call_app`, whose answer or error goes back to the caller. Paths are made absolute before they
 * are sent, and a path that cannot be converted ends the call before its request goes out. Tab
 * resolution sits on top: it asks `resolveTab`, falls back to the tab list when the app does not
 * know that method, and can open a file that has no tab. Failures made here about a missing tab or
 * file also set the shared error code, and resolution leaves the app's answer in the `AppLink` for
 * later use.
 */
#include "tvine/link/link_calls.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "core/base/paths.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"

namespace tv::cli {

namespace {

std::optional<std::string> working_folder() {
  // glibc sizes the buffer itself; fails when the folder was removed.
  std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
  if (!folder) return std::nullopt;
  return std::string(folder.get());
}

// A default-constructed Json is null, so params start from here: a call without arguments then
// sends {} and not null.
Json object() {
  return Json::object();
}

void set_no_tab_code() {
  set_error_code("noSuchTab");
}

std::expected<std::string, CliError> no_tab_for(std::string_view absolute) {
  set_no_tab_code();
  return std::unexpected(failure(fmt::format("No tab is open for {}.", absolute)));
}

std::expected<std::string, CliError> no_tab() {
  set_no_tab_code();
  return std::unexpected(failure("No tab is open."));
}

// A missing key, a value of another type and a non-object all give nullopt, because
// `get<std::string>` would throw on a mismatch. The result is a copy, so the caller may move or
// destroy `value` afterwards.
std::optional<std::string> string_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  const auto found = value.find(key);
  if (found == value.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::expected<std::string, CliError> absolute_path(std::string_view path) {
  std::string joined;
  if (!path.empty() && path.front() == '/') {
    joined = path;
  } else if (const auto folder = working_folder()) {
    // An empty path also comes here and yields the working folder itself, so callers that treat ""
    // as "not given" must test for it first.
    joined = join_path(*folder, path);
  } else {
    joined = path;
  }
  // The joined text is checked, not just the argument: a plain "a.md" is refused too when the
  // working folder's own name holds broken bytes.
  if (!is_valid_utf8(joined)) {
    return std::unexpected(failure(fmt::format("The path {} is not valid UTF-8, so tvine cannot send it to Tessaravine.",
                                               utf8_lossy(joined))));
  }
  if (joined.starts_with('/')) return normalize_path(joined);
  return joined;
}

Json position_json(std::int64_t line, std::int64_t column) {
  return Json{{"line", line}, {"column", column}};
}

// Every path is converted before the call, so one bad path means that none of the files is opened.
// `paths` and `create` are sent each time; the other members appear only when set.
LinkResult link_open(AppLink& link, const OpenRequest& request) {
  Json paths = Json::array();
  for (const auto& file : request.files) {
    auto absolute = absolute_path(file);
    if (!absolute) return std::unexpected(absolute.error());
    paths.push_back(std::move(*absolute));
  }
  Json params = object();
  params["paths"] = std::move(paths);
  params["create"] = request.create;
  // `focus` has three states: unset leaves the key out, while an explicit false is sent as false.
  // `front` has two, and false is expressed by leaving it out.
  if (request.focus) params["focus"] = *request.focus;
  if (request.front) params["front"] = true;
  if (request.mode) params["mode"] = *request.mode;
  if (request.place) params["place"] = *request.place;
  return call_app(link, "open", params);
}

LinkResult link_new_sheet(AppLink& link, const std::optional<std::string>& file, std::optional<bool> focus,
                          bool front) {
  Json params = object();
  if (file) {
    auto absolute = absolute_path(*file);
    if (!absolute) return std::unexpected(absolute.error());
    params["path"] = std::move(*absolute);
  }
  if (focus) params["focus"] = *focus;
  if (front) params["front"] = true;
  return call_app(link, "new", params);
}

LinkResult link_list_tabs(AppLink& link) {
  return call_app(link, "listTabs", object());
}

LinkResult link_focus_tab(AppLink& link, std::string_view tab_id) {
  return call_app(link, "focusTab", Json{{"tabId", tab_id}});
}

LinkResult link_close_tab(AppLink& link, std::string_view tab_id) {
  return call_app(link, "closeTab", Json{{"tabId", tab_id}});
}

// Two requests in a fixed order, of which the caller sees only the answer to the save.
LinkResult link_save(AppLink& link, std::string_view tab_id) {
  // The page's latest text first; the save goes ahead whatever the flush did.
  (void)link_editor(link, tab_id, "flush");
  return call_app(link, "save", Json{{"tabId", tab_id}});
}

LinkResult link_set_view_mode(AppLink& link, std::string_view tab_id, std::string_view mode) {
  return call_app(link, "setViewMode", Json{{"tabId", tab_id}, {"mode", mode}});
}

LinkResult link_rename(AppLink& link, std::string_view tab_id, std::string_view name) {
  return call_app(link, "rename", Json{{"tabId", tab_id}, {"name", name}});
}

LinkResult link_window(AppLink& link, std::string_view action) {
  return call_app(link, "window", Json{{"action", action}});
}

LinkResult link_set_theme(AppLink& link, const std::optional<std::string>& mode,
                          const std::optional<std::string>& name) {
  Json params = object();
  if (mode) params["mode"] = *mode;
  if (name) params["name"] = *name;
  return call_app(link, "setTheme", params);
}

LinkResult link_set_content_width(AppLink& link, std::optional<double> width) {
  Json params = object();
  // JSON has no number for infinity or NaN, so these become null just like an unset width. The key
  // itself is sent in each case.
  params["width"] = width && std::isfinite(*width) ? Json(*width) : Json(nullptr);
  return call_app(link, "setContentWidth", params);
}

LinkResult link_get_settings(AppLink& link) {
  return call_app(link, "getSettings", object());
}

// Takes the settings by value because the folder is rewritten in place. With the working folder
// /w, "s/../sheets" goes out as "/w/sheets"; a value of an unexpected type is passed on unchanged
// for the app to judge.
LinkResult link_update_settings(AppLink& link, Json settings) {
  if (settings.is_object()) {
    if (auto sheet = settings.find("newSheet"); sheet != settings.end() && sheet->is_object()) {
      if (auto folder = sheet->find("folder"); folder != sheet->end() && folder->is_string()) {
        // `text` refers to the string inside `settings`. `absolute_path` has built its own string
        // before that one is overwritten, so the reference is not used after the change.
        const auto& text = folder->get_ref<const std::string&>();
        if (!text.empty()) {
          auto absolute = absolute_path(text);
          if (!absolute) return std::unexpected(absolute.error());
          *folder = std::move(*absolute);
        }
      }
    }
  }
  return call_app(link, "updateSettings", settings);
}

LinkResult link_editor(AppLink& link, std::string_view tab_id, std::string_view op, std::optional<Json> args) {
  Json params = object();
  params["tabId"] = tab_id;
  params["op"] = op;
  // `args` is sent as {} when the caller gives none, so the params keep the same three keys for
  // every op.
  params["args"] = args ? std::move(*args) : object();
  return call_app(link, "editor", params);
}

LinkResult link_select(AppLink& link, std::string_view tab_id, const Place& anchor, const std::optional<Place>& head) {
  Json args = object();
  args["anchor"] = position_json(anchor.line, anchor.column);
  if (head) args["head"] = position_json(head->line, head->column);
  return link_editor(link, tab_id, "setSelection", std::move(args));
}

LinkResult link_scroll_to(AppLink& link, std::string_view tab_id, const std::optional<std::string>& heading,
                          std::int64_t line) {
  Json args = object();
  if (heading) {
    args["heading"] = *heading;
  } else {
    args["line"] = line;
  }
  return link_editor(link, tab_id, "scrollTo", std::move(args));
}

LinkResult link_insert(AppLink& link, std::string_view tab_id, std::string_view text, Json at) {
  Json args = object();
  args["text"] = text;
  args["at"] = std::move(at);
  return link_editor(link, tab_id, "insert", std::move(args));
}

LinkResult link_replace(AppLink& link, std::string_view tab_id, std::string_view old_text, std::string_view new_text,
                        bool all) {
  Json args = object();
  args["oldText"] = old_text;
  args["newText"] = new_text;
  args["replaceAll"] = all;
  return link_editor(link, tab_id, "replace", std::move(args));
}

// Builds the params itself because `link_editor` writes a `tabId` each time, and here the key has
// to be absent when no id is given.
LinkResult link_set_text(AppLink& link, const std::optional<std::string>& tab_id, std::string_view text) {
  Json params = object();
  params["op"] = "setText";
  params["args"] = Json{{"text", text}};
  if (tab_id) params["tabId"] = *tab_id;
  return call_app(link, "editor", params);
}

// Separates three answers: an id, a successful answer without an id, and an app that lacks the
// method. Any other error is returned as it came.
std::expected<ResolveOutcome, CliError> resolve_tab_call(AppLink& link, const Json& params) {
  auto answer = call_app(link, "resolveTab", params);
  if (!answer) {
    if (last_error_code() == "unknownMethod") {
      // The unknown method is handled here, so its code is cleared; otherwise it would still be
      // set after the fallback succeeds.
      set_error_code(std::nullopt);
      return ResolveOutcome{ResolveOutcome::Kind::Fallback, {}};
    }
    return std::unexpected(answer.error());
  }
  // The id is copied out before the whole answer is moved into the link.
  auto tab_id = string_member(*answer, "tabId");
  link.last_resolve_answer = std::move(*answer);
  if (!tab_id) return ResolveOutcome{ResolveOutcome::Kind::NoTab, {}};
  return ResolveOutcome{ResolveOutcome::Kind::Tab, std::move(*tab_id)};
}

// Decides in the order id, path, focused tab, with an empty id or path counting as not given.
// `open_if_needed` matters only with a path, since without one there is no file to open.
std::expected<std::string, CliError> resolve_tab(AppLink& link, const std::optional<std::string>& tab_id,
                                                 const std::optional<std::string>& path, bool open_if_needed) {
  if (tab_id && !tab_id->empty()) return *tab_id;
  const bool by_path = path && !path->empty();
  std::string absolute;
  Json params = object();
  if (by_path) {
    auto made = absolute_path(*path);
    if (!made) return std::unexpected(made.error());
    absolute = std::move(*made);
    params["path"] = absolute;
  }
  auto outcome = resolve_tab_call(link, params);
  if (!outcome) return std::unexpected(outcome.error());

  switch (outcome->kind) {
    case ResolveOutcome::Kind::Tab:
      if (!by_path) {
        // Only a tab chosen by focus leaves a notice; one found by path keeps its answer in
        // `last_resolve_answer`. The reset is needed because an optional that was moved from still
        // holds a value.
        link.focused_tab_notice = std::move(link.last_resolve_answer);
        link.last_resolve_answer.reset();
      }
      return std::move(outcome->tab_id);
    case ResolveOutcome::Kind::NoTab:
      if (!by_path) return no_tab();
      if (open_if_needed) return open_path_as_tab(link, *path);
      return no_tab_for(absolute);
    case ResolveOutcome::Kind::Fallback: break;
  }

  // An app older than `resolveTab`: look in the list of tabs.
  auto tabs = link_list_tabs(link);
  if (!tabs) return std::unexpected(tabs.error());
  if (by_path) {
    if (auto found = find_tab_by_path(*tabs, absolute)) return std::move(*found);
    if (open_if_needed) return open_path_as_tab(link, *path);
    return no_tab_for(absolute);
  }
  if (auto active = string_member(*tabs, "activeTabId"); active && !active->empty()) return std::move(*active);
  return no_tab();
}

// Opens the file and finds its tab in the answer. Anything but a regular file, a folder included,
// is refused with `fileNotFound` before the app is asked.
std::expected<std::string, CliError> open_path_as_tab(AppLink& link, std::string_view path) {
  auto absolute = absolute_path(path);
  if (!absolute) return std::unexpected(absolute.error());
  if (auto st = sys::stat(*absolute); !st || !S_ISREG(st->st_mode)) {
    set_error_code("fileNotFound");
    return std::unexpected(
        failure(fmt::format("No tab is open for {}, and the file {} does not exist.", path, *absolute)));
  }
  auto answer = link_open(link, OpenRequest{.files = {*absolute}});
  if (!answer) return std::unexpected(answer.error());
  if (auto found = find_tab_by_path(*answer, *absolute)) return std::move(*found);
  // No tab in the answer has the requested path, so the first one listed is taken if it carries an
  // id.
  if (answer->is_object()) {
    if (auto tabs = answer->find("tabs"); tabs != answer->end() && tabs->is_array() && !tabs->empty()) {
      if (auto first = string_member(tabs->front(), "tabId")) return std::move(*first);
    }
  }
  return std::unexpected(failure(fmt::format("Tessaravine did not open {}.", *absolute)));
}

std::optional<std::string> find_tab_by_path(const Json& answer, std::string_view path) {
  if (!answer.is_object()) return std::nullopt;
  const auto tabs = answer.find("tabs");
  if (tabs == answer.end() || !tabs->is_array()) return std::nullopt;
  for (const auto& tab : *tabs) {
    const auto tab_path = string_member(tab, "path");
    // An empty path has to be skipped: `absolute_path` would turn it into the working folder, and
    // it could then match a search for that folder.
    if (!tab_path || tab_path->empty()) continue;
    const auto absolute = absolute_path(*tab_path);
    if (!absolute || !same_path(*absolute, path)) continue;
    // The first match ends the search even if it has no string `tabId`; the result is then
    // nullopt.
    return string_member(tab, "tabId");
  }
  return std::nullopt;
}

// `tab` is tried as an id first. When the app finds no such tab or does not know `resolveTab`, the
// same text is read as a path.
LinkResult resolve_place(AppLink& link, std::string_view side, std::string_view tab) {
  auto outcome = resolve_tab_call(link, Json{{"tabId", tab}});
  if (!outcome) return std::unexpected(outcome.error());
  Json place = object();
  place["side"] = side;
  if (outcome->kind == ResolveOutcome::Kind::Tab) {
    place["tabId"] = std::move(outcome->tab_id);
  } else {
    auto absolute = absolute_path(tab);
    if (!absolute) return std::unexpected(absolute.error());
    place["path"] = std::move(*absolute);
  }
  return place;
}

}  // namespace tv::cli
