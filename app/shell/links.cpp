/*
 * Turns a clicked link into a refusal, a web address or a file, and acts on it. The document's
 * folder and the open files are copied under the main lock, which is free again before the link is
 * resolved and anything is created or opened. A file is created if needed, then opened in a tab,
 * then scrolled to its heading; a failure to create or open ends the sequence with a log line.
 */
#include "app/shell/links.h"

#include <sys/stat.h>

#include <chrono>
#include <variant>

#include "app/editor/editor_requests.h"
#include "app/framework/opener.h"
#include "app/shell/open_documents.h"
#include "core/base/log.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"
#include "core/documents/links.h"
#include "core/documents/new_files.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::shell";
// Limits how long a link job waits for the page to answer a scroll request.
constexpr std::chrono::seconds scroll_timeout{5};

struct LinkNote {
  std::optional<std::string> folder;
  std::vector<std::string> open_files;
};

// An id that is missing or no longer belongs to a tab falls back to the active tab. Without that
// too, `folder` stays empty, while `open_files` still lists the paths of all tabs that have one.
LinkNote find_note(Shell& shell, const std::optional<std::string>& doc_id) {
  auto state = lock(shell.state);
  const Tab* tab = doc_id ? find_tab(state->tabs.tabs, *doc_id) : nullptr;
  if (!tab) tab = active_tab(state->tabs);
  LinkNote note;
  if (tab) note.folder = tab_folder(*tab);
  for (const Tab& each : state->tabs.tabs) {
    if (each.path) note.open_files.push_back(*each.path);
  }
  return note;
}

void open_link_file(Shell& shell, const LinkFile& file, const std::optional<std::string>& folder,
                    const std::string& target) {
  // A file that has appeared since the link was resolved is opened as it stands.
  if (file.create && !sys::stat(file.path)) {
    // Checked again here: the resolver's folder test and this step must agree on the one folder.
    if (!folder || !is_inside_folder(file.path, *folder)) {
      log::info(log_target, "Link ignored (target outside the document folder): {}", utf8_lossy(target));
      return;
    }
    if (auto made = create_file_if_missing(file.path); !made) {
      log::warn(log_target, "Cannot follow link {}: {}", utf8_lossy(target), made.error().display());
      return;
    }
  }
  auto opened = open_path_in_tab(shell, file.path, true, std::nullopt, std::nullopt);
  if (!opened) {
    log::warn(log_target, "Cannot follow link {}: {}", utf8_lossy(target), opened.error().message);
    return;
  }
  // `opened` holds the id of the tab, which directs the request to the right document.
  if (file.heading) {
    // The page scrolls when it can; a page that does not answer costs nothing more.
    (void)editor_request(shell.editor, *opened, "scrollTo", Json{{"heading", *file.heading}}, scroll_timeout);
  }
}

}  // namespace

std::vector<std::string> open_file_paths(Shell& shell) {
  auto state = lock(shell.state);
  std::vector<std::string> paths;
  for (const Tab& tab : state->tabs.tabs) {
    if (tab.path) paths.push_back(*tab.path);
  }
  return paths;
}

std::expected<void, std::string> open_with_system(Shell& shell, const std::string& url) {
  // An application set up without the opener gives an error text here, which the caller logs like
  // a failed open.
  const auto opener = shell.app.plugin<tvfw::OpenerPlugin>();
  if (!opener) return std::unexpected(std::string("No opener is set up."));
  return opener->open_url(url);
}

void follow_link(Shell& shell, const std::string& kind, const std::optional<std::string>& doc_id,
                 const std::string& target) {
  follow_link(*system_volume_probe(), shell, kind, doc_id, target);
}

void follow_link(const VolumeProbe& probe, Shell& shell, const std::string& kind,
                 const std::optional<std::string>& doc_id, const std::string& target) {
  // This one snapshot serves both the resolving and the folder check before a file is created, so
  // a change of the active tab in between cannot make them use different folders.
  const LinkNote note = find_note(shell, doc_id);
  const LinkTarget resolved = resolve_link(probe, kind, target, note.folder, note.open_files);
  if (const auto* refused = std::get_if<LinkRejected>(&resolved)) {
    log::info(log_target, "Link ignored ({}): {}", refused->message, utf8_lossy(target));
  } else if (const auto* url = std::get_if<LinkUrl>(&resolved)) {
    if (auto opened = open_with_system(shell, url->url); !opened) {
      log::warn(log_target, "Cannot open link: {}", opened.error());
    }
  } else {
    // `std::get` throws if the target is anything but a LinkFile, so a new kind of target needs
    // its own branch above.
    open_link_file(shell, std::get<LinkFile>(resolved), note.folder, target);
  }
}

}  // namespace tv::app
