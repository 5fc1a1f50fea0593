/*
 * Turns a request for a new document into an empty file on disk and a tab that shows it.
 * sheet_folder picks the folder, then make_sheet walks the numbered names until one can be
 * created, records it in new_sheets and hands it to open_path_in_tab. An error on the way ends in
 * an untitled tab. The shell lock is taken in short separate holds, because open_path_in_tab takes
 * it itself.
 */
#include "app/shell/new_sheet.h"

#include <sys/stat.h>

#include <algorithm>
#include <expected>
#include <optional>

#include "app/shell/open_documents.h"
#include "app/shell/tabs_panes.h"
#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"
#include "core/documents/document_file.h"
#include "core/documents/new_files.h"
#include "core/documents/tab.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::shell";
constexpr std::uint64_t max_sheet_number = 999;

bool is_folder(std::string_view path) {
  auto info = sys::stat(path);
  return info && S_ISDIR(info->st_mode);
}

// Falls through to the fixed folder when the location has another value, when no tab is active, or
// when the active tab has no folder or one that is not a folder on disk now.
std::string sheet_folder(Shell& shell) {
  auto state = lock(shell.state);
  const NewSheetSettings& settings = state->settings.new_sheet;
  if (settings.location == "currentFolder") {
    if (const Tab* tab = active_tab(state->tabs)) {
      if (auto folder = tab_folder(*tab); folder && is_folder(*folder)) return *folder;
    }
  }
  return fixed_new_sheet_folder(settings.folder, shell.documents_dir);
}

bool open_in_a_tab(Shell& shell, std::string_view path) {
  auto state = lock(shell.state);
  return find_tab_by_path(state->tabs.tabs, path) != nullptr;
}

std::expected<std::string, ControlError> make_sheet(Shell& shell, const std::string& folder, bool focus,
                                                    const std::function<void(const std::string&)>& before_create) {
  if (auto made = create_folder_chain(folder); !made) return std::unexpected(control_error_from_io(made.error()));
  for (std::uint64_t n = 1; n <= max_sheet_number; ++n) {
    const std::string path = join_path(folder, untitled_title(n) + ".md");
    // lstat does not follow links, so a dangling link counts as a taken name. A path held by a tab
    // whose file is gone is skipped too; otherwise open_path_in_tab would focus that old tab
    // instead of adding one.
    if (sys::lstat(path) || open_in_a_tab(shell, path)) continue;
    if (before_create) before_create(path);
    // Exclusive: a file that appeared since the look above belongs to someone else, and a new
    // sheet's file is deleted when its tab closes empty.
    if (auto made = create_new_file(path); !made) {
      if (made.error().is(EEXIST)) continue;
      return std::unexpected(control_error_from_io(made.error()));
    }
    // The lock ends with this statement, before open_path_in_tab locks the same state.
    lock(shell.state)->new_sheets.push_back(nfc(path));
    return open_path_in_tab(shell, path, focus, std::nullopt, std::nullopt);
  }
  return std::unexpected(ControlError{.message = "No free name from Untitled.md to Untitled 999.md."});
}

}  // namespace

std::string new_sheet(Shell& shell, bool focus) {
  return new_sheet(shell, focus, {});
}

std::string new_sheet(Shell& shell, bool focus, const std::function<void(const std::string& path)>& before_create) {
  const std::string folder = sheet_folder(shell);
  auto opened = make_sheet(shell, folder, focus, before_create);
  if (opened) return *opened;
  log::warn(log_target, "Cannot create a new sheet in {}: {}. The tab stays untitled.", utf8_lossy(folder),
            opened.error().message);
  return open_untitled_tab(shell, focus);
}

std::string new_document(Shell& shell) {
  const bool ask = lock(shell.state)->settings.new_sheet.location == "ask";
  if (ask) return open_untitled_tab(shell, true);
  return new_sheet(shell, true);
}

}  // namespace tv::app
